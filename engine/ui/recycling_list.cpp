/*
 * Shows a long list or grid through a small set of nodes. Place does the work: it sizes the
 * content for all rows, returns nodes that left the range to pool_, then fills the gaps from the
 * pool or createItem. Scrolling, a changed view size and Refresh all lead to it. The content node
 * owns the items; active_ and pool_ only point to them.
 */
#include "engine/ui/recycling_list.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"

namespace eng::ui {

RecyclingList::RecyclingList(std::string name) : ScrollView(std::move(name)) {
  vertical = true;
  horizontal = false;
}

int RecyclingList::Rows() const {
  int cols = std::max(1, columns);
  // Rounds up so a part-filled last row counts: 7 items in 3 columns make 3 rows.
  return itemCount <= 0 ? 0 : (itemCount + cols - 1) / cols;
}

void RecyclingList::Refresh() {
  // Comes first because it sets the content height that MaxOffset reads.
  Place(true);
  // The list may have shrunk under the current position.
  Vec2 m = MaxOffset();
  if (Offset().y > m.y) ScrollTo(m.y);
}

void RecyclingList::ScrollToIndex(int index) {
  int cols = std::max(1, columns);
  int row = std::max(0, index) / cols;
  float pitch = itemHeight + spacing;
  // Sets the height before scrolling, since ScrollTo clamps against it and itemCount may have
  // changed.
  content->size.y = paddingTop + Rows() * pitch - (Rows() > 0 ? spacing : 0) + paddingBottom;
  ScrollTo(paddingTop + row * pitch);
}

Node* RecyclingList::VisibleItem(int index) const {
  for (const auto& [i, node] : active_) {
    if (i == index) return node;
  }
  return nullptr;
}

void RecyclingList::Update(float dt) {
  Vec2 view = RectSize();
  // laidView_ starts at -1 on both axes, so the first Update places the items.
  if (std::fabs(view.x - laidView_.x) > 0.01f || std::fabs(view.y - laidView_.y) > 0.01f) Place(false);
  ScrollView::Update(dt);
}

void RecyclingList::Place(bool rebindAll) {
  if (!content) return;
  const int cols = std::max(1, columns);
  const int rows = Rows();
  const float pitch = std::max(1.0f, itemHeight + spacing);
  content->size.y = paddingTop + rows * pitch - (rows > 0 ? spacing : 0) + paddingBottom;
  LayoutContent();
  Vec2 view = RectSize();
  laidView_ = view;

  // Rows in view, plus one on each side.
  float top = Offset().y - paddingTop;
  // With pitch 100, a view 300 high and top at 250, rows 1 to 6 are kept.
  int firstRow = int(std::floor(top / pitch)) - 1;
  int lastRow = int(std::floor((top + view.y) / pitch)) + 1;
  firstRow = std::max(firstRow, 0);
  lastRow = std::min(lastRow, rows - 1);
  int first = firstRow * cols;
  int last = std::min(itemCount - 1, (lastRow + 1) * cols - 1);

  for (size_t k = 0; k < active_.size();) {
    int i = active_[k].first;
    if (i < first || i > last) {
      active_[k].second->SetActive(false);
      pool_.push_back(active_[k].second);
      // The last entry fills the gap, so k stays put and that entry is checked next.
      active_[k] = active_.back();
      active_.pop_back();
    } else {
      ++k;
    }
  }
  // An empty list ends here, after its old nodes went to the pool.
  if (last < first) return;

  const float contentWidth = content->RectSize().x;
  const float colWidth = contentWidth / float(cols);
  for (int i = first; i <= last; ++i) {
    Node* node = VisibleItem(i);
    bool fresh = node == nullptr;
    if (fresh) {
      if (!pool_.empty()) {
        node = pool_.back();
        pool_.pop_back();
      } else {
        if (!createItem) {
          if (!loggedNoFactory_) LogError("RecyclingList '" + Name() + "' has no createItem");
          loggedNoFactory_ = true;
          return;
        }
        std::unique_ptr<Node> made = createItem();
        if (!made) return;
        node = content->AddChild(std::move(made));
      }
      active_.emplace_back(i, node);
    }
    int r = i / cols, c = i % cols;
    node->anchorMin = node->anchorMax = {0, 1};
    node->size = {itemWidth > 0 ? itemWidth : colWidth - columnSpacing, itemHeight};
    // Measured from the content's top left corner, with y negative downwards.
    node->position = {colWidth * (c + 0.5f), -(paddingTop + r * pitch + itemHeight * 0.5f)};
    if (fresh) node->SetActive(true);
    // A node that stayed in range keeps its binding unless Refresh asks for a rebind.
    if ((fresh || rebindAll) && bindItem) bindItem(node, i);
  }
}

}  // namespace eng::ui
