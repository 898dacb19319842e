#pragma once
// A vertical scroll view over `itemCount` items that keeps nodes only for the rows in view plus one
// row on each side, rebinding them to other indices as the list scrolls. With `columns` > 1 it is
// a grid filled row by row.
#include <functional>
#include <memory>
#include <vector>

#include "engine/ui/scroll_view.h"

namespace eng::ui {

class RecyclingList : public ScrollView {
 public:
  explicit RecyclingList(std::string name = "RecyclingList");

  int itemCount = 0;
  float itemHeight = 100;
  float itemWidth = 0;       // 0: the column's width less columnSpacing
  float spacing = 0;         // between rows
  float columnSpacing = 0;   // between columns
  int columns = 1;
  float paddingTop = 0, paddingBottom = 0;
  std::function<std::unique_ptr<Node>()> createItem;
  std::function<void(Node*, int index)> bindItem;

  // Re-reads itemCount and rebinds every item in view (after the data changed).
  void Refresh();
  // Scrolls at once so the row of item `index` stands at the start of the view (clamped).
  void ScrollToIndex(int index);
  // The node bound to `index` while it is in view, or null.
  Node* VisibleItem(int index) const;
  // Nodes made so far (in view and pooled).
  size_t ItemNodeCount() const { return active_.size() + pool_.size(); }

  void Update(float dt) override;

 protected:
  void OnScrolled() override { Place(false); }

 private:
  void Place(bool rebindAll);
  int Rows() const;
  std::vector<std::pair<int, Node*>> active_;  // index and node, in view
  std::vector<Node*> pool_;                    // inactive, ready for reuse
  Vec2 laidView_{-1, -1};
  bool loggedNoFactory_ = false;
};

}  // namespace eng::ui
