#pragma once
// The rules of the bingo board, free of drawing and of the store: the missions of a level, the
// lines they form, the rewards and which lines are complete for given block counts.
//
//   auto done = BingoMissions::CompleteMissions(level, [](int n) { return counts[n]; });
//   auto lines = BingoMissions::CompleteLines(done);
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "player/RewardModel.h"

class BingoMissions {
 public:
  static constexpr int kMissionCount = 9;
  static constexpr int kLineCount = 6;
  // Missions of each line: rows 0 ... 2, then the right, middle and left columns.
  static constexpr std::array<std::array<int, 3>, kLineCount> kLines{
      {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {2, 5, 8}, {1, 4, 7}, {0, 3, 6}}};

  // The block number, the count to make and the line rewards of a level. Level 1 has its own
  // missions; every other level (also one below 1 from damaged data) uses the row of level mod 5.
  static std::vector<int32_t> GetMissionNumbers(int level);
  static std::vector<int32_t> GetMissionCounts(int level);
  static std::vector<RewardModel> GetMissionRewards(int level);
  // Coins of the perfect board: 10·level + 90, held within int range.
  static int PerfectReward(int level);

  using CountOf = std::function<int(int number)>;
  // Indices of the missions whose count of blocks made reaches the target, in order.
  static std::vector<int> CompleteMissions(int level, const CountOf& countOf);
  // Lines 0 ... 5 whose three missions are all in `completeMissions`, in order.
  static std::vector<int> CompleteLines(const std::vector<int>& completeMissions);
  // True when some complete line is not collected yet.
  static bool IsCollectable(int level, const CountOf& countOf, const std::function<bool(int line)>& collected);
};
