#pragma once
// One item of the stage list's grid: the level a button shows.
struct StageButtonModel {
  int level = 0;  // 1 … LEVEL_MAX
};
