/*
 * Fills a recycling grid with stage buttons and works out which items are in view. The constructor
 * sets the grid's measures and hands the base list two callbacks, one to create a button and one
 * to bind it to an entry of Data.
 */
#include "stage/StageScroll.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/log.h"
#include "stage/StageButton.h"

StageScroll::StageScroll() : eng::ui::RecyclingList("StageScroll") {
  columns = kColumns;
  itemHeight = StageButton::kSize.y;
  itemWidth = StageButton::kSize.x;
  spacing = 14;
  paddingTop = 12;
  paddingBottom = 12;
  createItem = [] { return std::make_unique<StageButton>(); };
  bindItem = [this](eng::Node* node, int index) { BindItem(node, index); };
}

void StageScroll::AddRange(const std::vector<StageButtonModel>& items) {
  Data.insert(Data.end(), items.begin(), items.end());
  // itemCount must match Data before Refresh, because BindItem rejects indices beyond Data.
  itemCount = static_cast<int>(Data.size());
  Refresh();
}

void StageScroll::BindItem(eng::Node* node, int index) {
  auto* button = dynamic_cast<StageButton*>(node);
  if (!button || index < 0 || index >= static_cast<int>(Data.size())) {
    eng::LogError("StageScroll: no button for item " + std::to_string(index));
    return;
  }
  button->SetButton(Data[static_cast<size_t>(index)].level);
}

StageButton* StageScroll::ButtonAt(int index) const { return dynamic_cast<StageButton*>(VisibleItem(index)); }

std::pair<int, int> StageScroll::VisibleRange() const {
  if (Data.empty()) return {-1, -1};
  // For an item height of 100 the pitch is 114. Unscrolled, top is -12, so a view 500 high ends at
  // 488 and ceil(488 / 114) - 1 gives row 4, which starts at 456.
  const float pitch = itemHeight + spacing;
  const float top = Offset().y - paddingTop;
  const int rows = (itemCount + kColumns - 1) / kColumns;
  // A row counts when any of its height lies inside the view.
  int firstRow = std::max(0, static_cast<int>(std::floor((top + spacing) / pitch)));
  int lastRow = std::min(rows - 1, static_cast<int>(std::ceil((top + RectSize().y) / pitch)) - 1);
  lastRow = std::max(lastRow, firstRow);
  // The last row may be partly filled: 12 items make 3 rows, and the row's end 14 is cut to 11.
  return {firstRow * kColumns, std::min(itemCount - 1, lastRow * kColumns + kColumns - 1)};
}
