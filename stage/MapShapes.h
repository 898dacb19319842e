#pragma once
// The 64 shaped boards of the stage mode: for each map, the cells of the 5 × 6 board that are not
// part of its shape (index x + 5·y). The stage round, the level editor, the level generator and the
// art generator all read this one table. Standard library only, so the tools build it without the
// engine.
#include <span>

class MapShapes {
 public:
  static constexpr int kCount = 64;  // shaped maps are 1 … kCount; 0 is the full board

  // The blocked cell indices of `map`, in increasing order; empty for map 0 and any map outside
  // 1 … kCount.
  static std::span<const int> FixedCells(int map);
  static bool IsFixed(int map, int index);
};
