/*
 * Computes the bingo rules from fixed tables and the values passed in, keeping no state. A level
 * selects a table row, CompleteMissions compares that row's targets with the caller's counts,
 * CompleteLines turns the finished missions into lines, and IsCollectable chains the two and
 * subtracts the lines already taken.
 */
#include "player/BingoMissions.h"

#include <algorithm>
#include <limits>

namespace {
constexpr RewardModel Coins(int v) { return {RewardType::Coin, v}; }
constexpr RewardModel Hammer() { return {RewardType::Hammer, 1}; }
constexpr RewardModel RocketH() { return {RewardType::RocketH, 1}; }
constexpr RewardModel RocketV() { return {RewardType::RocketV, 1}; }
constexpr RewardModel Freeze() { return {RewardType::Freeze, 1}; }

using Row9 = std::array<int32_t, 9>;
constexpr Row9 kFirstNumbers{64, 256, 32, 1024, 8, 16, 128, 512, 4};
// Paired by position with the numbers above: mission 0 asks for 60 blocks of 64, mission 3 for 5
// blocks of 1024.
constexpr Row9 kFirstCounts{60, 20, 50, 5, 100, 50, 40, 10, 100};
// Indexed by level mod 5.
constexpr std::array<Row9, 5> kNumbers{{
    {512, 128, 64, 256, 4096, 1024, 32, 2048, 16},
    {64, 256, 32, 1024, 4096, 16, 128, 512, 2048},
    {16, 32, 128, 2048, 1024, 512, 256, 4096, 64},
    {1024, 2048, 256, 32, 16, 128, 64, 4096, 512},
    {256, 1024, 128, 32, 64, 4096, 512, 16, 2048},
}};
// Same rows and positions as kNumbers, so the two must be edited together: row 0, mission 4 asks
// for a single 4096.
constexpr std::array<Row9, 5> kCounts{{
    {10, 40, 60, 20, 1, 5, 80, 3, 100},
    {60, 20, 80, 5, 1, 100, 40, 10, 3},
    {50, 150, 40, 5, 3, 10, 20, 1, 40},
    {20, 3, 20, 80, 100, 40, 60, 1, 10},
    {20, 5, 40, 80, 100, 1, 10, 100, 3},
}};
// The six entries follow the line order of kLines: three rows, then the right, middle and left
// columns. Level 1 has no rewards of its own and uses row 1.
const std::array<std::array<RewardModel, 6>, 5> kRewards{{
    {Coins(100), Hammer(), RocketV(), RocketH(), Freeze(), Coins(50)},
    {Freeze(), Hammer(), Coins(50), RocketV(), Coins(100), RocketH()},
    {Hammer(), RocketV(), Coins(50), RocketH(), Freeze(), Coins(100)},
    {RocketV(), Freeze(), Coins(100), Hammer(), RocketH(), Coins(50)},
    {Hammer(), Coins(100), RocketH(), Freeze(), Coins(50), RocketV()},
}};

// Level mod 5 as a row index, never negative.
size_t RowOf(int level) { return static_cast<size_t>(((level % 5) + 5) % 5); }
}  // namespace

std::vector<int32_t> BingoMissions::GetMissionNumbers(int level) {
  const Row9& row = level == 1 ? kFirstNumbers : kNumbers[RowOf(level)];
  return {row.begin(), row.end()};
}

std::vector<int32_t> BingoMissions::GetMissionCounts(int level) {
  const Row9& row = level == 1 ? kFirstCounts : kCounts[RowOf(level)];
  return {row.begin(), row.end()};
}

std::vector<RewardModel> BingoMissions::GetMissionRewards(int level) {
  const auto& row = kRewards[RowOf(level)];
  return {row.begin(), row.end()};
}

int BingoMissions::PerfectReward(int level) {
  // Worked out in 64 bits, as ten times a large level would overflow an int before the clamp could
  // act. Level 1 gives 100, and level -20 gives -110, which becomes 0.
  const int64_t coins = 10 * static_cast<int64_t>(level) + 90;
  return static_cast<int>(std::clamp<int64_t>(coins, 0, std::numeric_limits<int>::max()));
}

std::vector<int> BingoMissions::CompleteMissions(int level, const CountOf& countOf) {
  const std::vector<int32_t> numbers = GetMissionNumbers(level);
  const std::vector<int32_t> counts = GetMissionCounts(level);
  std::vector<int> done;
  for (int j = 0; j < kMissionCount; ++j) {
    if (countOf && countOf(numbers[j]) >= counts[j]) done.push_back(j);
  }
  return done;
}

std::vector<int> BingoMissions::CompleteLines(const std::vector<int>& completeMissions) {
  auto has = [&](int j) { return std::find(completeMissions.begin(), completeMissions.end(), j) != completeMissions.end(); };
  std::vector<int> lines;
  for (int i = 0; i < kLineCount; ++i) {
    if (has(kLines[i][0]) && has(kLines[i][1]) && has(kLines[i][2])) lines.push_back(i);
  }
  return lines;
}

bool BingoMissions::IsCollectable(int level, const CountOf& countOf, const std::function<bool(int line)>& collected) {
  const std::vector<int> lines = CompleteLines(CompleteMissions(level, countOf));
  int taken = 0;
  for (int line : lines) {
    if (collected && collected(line)) ++taken;
  }
  // With no complete line this is 0 < 0, hence false. Without a `collected` function nothing
  // counts as taken, so one complete line is enough for true.
  return taken < static_cast<int>(lines.size());
}
