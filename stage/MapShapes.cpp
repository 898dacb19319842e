/*
 * Answers which cells of a stage board are closed off, from one constant table with a row per
 * shaped map. IsFixed searches the row that FixedCells hands out, so both treat an unknown map
 * alike: nothing is blocked. The spans point into the table itself and copy nothing, so a caller
 * may hold on to one while the program runs.
 */
#include "stage/MapShapes.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Blocked cells per map, map 1 first. A blocked cell above empty cells cuts its lane short: blocks
// come to rest on it and the cells below it stay out of reach.
const std::array<std::vector<int>, MapShapes::kCount> kShapes = {{
    {0},  // 1
    {4},  // 2
    {0, 5},  // 3
    {4, 9},  // 4
    {0, 1, 5},  // 5
    {3, 4, 9},  // 6
    {2},  // 7
    {1, 2, 3, 7},  // 8
    {2, 7},  // 9
    {17},  // 10
    {7},  // 11
    {0, 4},  // 12
    {0, 4, 5, 9},  // 13
    {0, 1, 3, 4, 5, 9},  // 14
    {1},  // 15
    {3},  // 16
    {10},  // 17
    {14},  // 18
    {10, 14},  // 19
    {15},  // 20
    {19},  // 21
    {15, 19},  // 22
    {1, 3},  // 23
    {0, 1, 4, 9},  // 24
    {0, 1},  // 25
    {3, 4},  // 26
    {0, 1, 3, 4},  // 27
    {0, 1, 6},  // 28
    {3, 4, 8},  // 29
    {0, 1, 3, 4, 6, 8},  // 30
    {5},  // 31
    {9},  // 32
    {5, 9},  // 33
    {1, 6},  // 34
    {3, 8},  // 35
    {1, 3, 6, 8},  // 36
    {0, 4, 9},  // 37
    {0, 3, 4},  // 38
    {0, 4, 5},  // 39
    {0, 3, 5, 8},  // 40
    {1, 4, 6, 9},  // 41
    {0, 1, 4, 5},  // 42
    {0, 3, 4, 9},  // 43
    {0, 3, 4, 5, 9},  // 44
    {0, 1, 4, 5, 9},  // 45
    {4, 14},  // 46
    {0, 10},  // 47
    {4, 5},  // 48
    {0, 9},  // 49
    {1, 3, 8},  // 50
    {1, 3, 6},  // 51
    {0, 1, 4, 6},  // 52
    {0, 3, 4, 8},  // 53
    {0, 1, 3},  // 54
    {1, 3, 4},  // 55
    {2, 4, 7, 9},  // 56
    {0, 2, 7},  // 57
    {2, 4, 7},  // 58
    {0, 2, 4, 7},  // 59
    {1, 4, 9},  // 60
    {0, 3, 5},  // 61
    {0, 1, 3, 4, 5, 8},  // 62
    {0, 1, 3, 4, 6, 9},  // 63
    {0, 2, 5, 7},  // 64
}};

}  // namespace

std::span<const int> MapShapes::FixedCells(int map) {
  if (map < 1 || map > kCount) return {};
  // Maps count from 1 and rows from 0, so map 3 reads row 2, {0, 5}. The range check has to come
  // first: map 0 would give -1, a huge index once cast.
  const std::vector<int>& cells = kShapes[static_cast<size_t>(map - 1)];
  return {cells.data(), cells.size()};
}

bool MapShapes::IsFixed(int map, int index) {
  std::span<const int> cells = FixedCells(map);
  // A linear scan: on map 3 index 5 is found, 6 is not.
  return std::find(cells.begin(), cells.end(), index) != cells.end();
}
