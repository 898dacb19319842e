#pragma once
// The stage list's grid: a recycling list of StageButtons over `Data`, one item per level. Only
// the rows in view have buttons; scrolling rebinds them to other levels.
#include <vector>

#include "engine/ui/recycling_list.h"
#include "stage/StageButtonModel.h"

class StageButton;

class StageScroll : public eng::ui::RecyclingList {
 public:
  static constexpr int kColumns = 5;

  StageScroll();

  std::vector<StageButtonModel> Data;

  // Appends items and tells the view that the list changed.
  void AddRange(const std::vector<StageButtonModel>& items);
  // The button bound to the item at `index` while it is in view, or null.
  StageButton* ButtonAt(int index) const;
  // The first and last item index whose button is at least partly inside the view (-1, -1 when
  // the list is empty).
  std::pair<int, int> VisibleRange() const;

 private:
  void BindItem(eng::Node* node, int index);
};
