// The rules simulation of a stage round, which the level generator and the solver bot play, and
// the solver's check on a fixed sample of the shipped levels.
#include "stage/StageSimulation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "stage/StageSolver.h"

namespace {

using Sim = StageSimulation;

// Rows given top row first, as they look on screen: '.' empty, '#' blocked, a number a block,
// a trailing '*' marks a target block.
Sim::Board BoardOf(const std::vector<std::vector<std::string>>& rows) {
  Sim::Board b;
  for (size_t r = 0; r < rows.size(); ++r) {
    const int y = static_cast<int>(rows.size() - 1 - r);
    for (size_t x = 0; x < rows[r].size(); ++x) {
      const std::string& c = rows[r][x];
      const size_t i = static_cast<size_t>(y * 5 + static_cast<int>(x));
      if (c == "#") b.fixed[i] = true;
      else if (c != ".") {
        b.number[i] = std::stoi(c);
        b.targetBlock[i] = c.back() == '*';
      }
    }
  }
  return b;
}

TEST(StageSimulation, BlockedCellsStopLandingAndSettling) {
  // Lane 2 is blocked in row 1: blocks come to rest on it and settling never fills it.
  Sim::Board b = BoardOf({{".", ".", ".", ".", "."},
                          {".", ".", ".", ".", "."},
                          {".", ".", ".", ".", "."},
                          {".", "8", ".", ".", "."},
                          {".", "4", "#", ".", "."},
                          {".", "2", ".", ".", "."}});
  EXPECT_EQ(b.LandingCell(2), 2 * 5 + 2);
  EXPECT_EQ(b.LandingCell(1), 3 * 5 + 1);
  EXPECT_EQ(Sim::Land(b, 2, 4, 0).merges, 0);  // rests at (2, 2), beside the 8
  EXPECT_EQ(Sim::Land(b, 0, 4, 0).merges, 0);  // (0, 0), beside the 2
  // (0, 1) touches the 4 below and the 4 to its right: one merge of three, x4.
  Sim::Landing l = Sim::Land(b, 0, 4, 0);
  EXPECT_EQ(l.merges, 1);
  EXPECT_EQ(l.settles, 1);
  EXPECT_EQ(l.score, 16);
  EXPECT_EQ(b.number[0], 16);          // the centre settled to the floor
  EXPECT_EQ(b.number[5 + 1], 8);       // the 8 slid into the absorbed 4's cell
  EXPECT_EQ(b.number[5 + 0], 0);
  EXPECT_EQ(b.number[5 + 2], 0);       // the blocked cell stays empty…
  EXPECT_EQ(b.number[2 * 5 + 2], 4);   // …and the 4 above it stays put
}

TEST(StageSimulation, TargetsGoWhenTheyMergeAndTheTopRowLoses) {
  // A target 4 absorbed as a neighbour, then a target 8 absorbed by the grown block.
  Sim::Board b = BoardOf({{".", ".", ".", ".", "."},
                          {".", ".", ".", ".", "."},
                          {".", ".", ".", ".", "."},
                          {".", ".", ".", ".", "."},
                          {".", ".", ".", ".", "."},
                          {"4*", ".", "8*", "32", "."}});
  Sim::Landing l = Sim::Land(b, 1, 4, 0);
  EXPECT_EQ(l.targetsRemoved, 2);
  EXPECT_EQ(l.merges, 2);
  EXPECT_EQ(l.score, 8 + 16);
  EXPECT_EQ(b.number[1], 16);
  EXPECT_FALSE(l.lost);
  EXPECT_FALSE(b.targetBlock[0] || b.targetBlock[1] || b.targetBlock[2]);

  // A make-number count takes the exact number only: three 16s make 64, not 32.
  Sim::Board jump = BoardOf({{".", ".", ".", ".", "."},
                             {".", ".", ".", ".", "."},
                             {".", ".", ".", ".", "."},
                             {".", ".", ".", ".", "."},
                             {".", ".", ".", ".", "."},
                             {"16", ".", "16", ".", "."}});
  EXPECT_EQ(Sim::Land(jump, 1, 16, 32).madeTarget, 0);
  EXPECT_EQ(jump.number[1], 64);

  Sim::Board full = BoardOf({{".", ".", ".", ".", "."},
                             {"2", ".", ".", ".", "."},
                             {"4", ".", ".", ".", "."},
                             {"2", ".", ".", ".", "."},
                             {"4", ".", ".", ".", "."},
                             {"2", ".", ".", ".", "."}});
  EXPECT_TRUE(Sim::Land(full, 0, 8, 0).lost);  // rests in the top row
  EXPECT_TRUE(Sim::Land(full, 0, 8, 0).lost);  // the lane is now full
}

TEST(StageSimulation, MergesStopAtTheLargestBlock) {
  // A level may start with the largest block (2^30): merging more of them keeps that number, as
  // the board of the stage scene does, and the score saturates instead of wrapping.
  const std::string top = std::to_string(1 << 30);
  Sim::Board b = BoardOf({{".", ".", ".", ".", "."},
                          {".", ".", ".", ".", "."},
                          {".", ".", ".", ".", "."},
                          {".", ".", ".", ".", "."},
                          {".", ".", ".", ".", "."},
                          {top, ".", top, ".", "."}});
  Sim::Landing l = Sim::Land(b, 1, 1 << 30, 0);
  EXPECT_EQ(l.merges, 1);
  EXPECT_EQ(b.number[1], 1 << 30);
  EXPECT_EQ(l.score, 1 << 30);
  Sim::Landing again = Sim::Land(b, 1, 1 << 30, 0);
  EXPECT_EQ(b.number[1], 1 << 30);
  EXPECT_GT(again.score, 0);
}

TEST(StageSimulation, MissionsQueueAndTheFirstTutorial) {
  // Level 1: five landings in one lane make 32; the round is judged after the fifth.
  LevelModel first;
  first.level = 1;
  first.mission = MissionType::MakeNumber;
  first.targetNumber = 32;
  first.targetCount = 1;
  first.blockRange = {2, 4};
  first.nextNumbers = {2, 2, 4, 8, 16};
  Sim won(first, 1);
  for (int k = 0; k < 4; ++k) {
    ASSERT_TRUE(won.Fire(2));
    EXPECT_EQ(won.GetOutcome(), Sim::Outcome::Playing);
  }
  won.Fire(2);
  EXPECT_EQ(won.GetOutcome(), Sim::Outcome::Won);
  EXPECT_EQ(won.MadeCount(), 1);
  Sim spread(first, 1);
  for (int lane : {0, 4, 0, 4, 2}) spread.Fire(lane);
  EXPECT_EQ(spread.GetOutcome(), Sim::Outcome::Lost);

  // A score round whose clock runs out before the target.
  LevelModel score;
  score.level = 40;
  score.mission = MissionType::Score;
  score.targetNumber = 100000;
  score.targetCount = 3;
  score.blockRange = {2, 4};
  Sim clock(score, 7);
  while (clock.GetOutcome() == Sim::Outcome::Playing) clock.Fire(clock.Landings() % 5);
  EXPECT_EQ(clock.GetOutcome(), Sim::Outcome::Lost);
  EXPECT_EQ(clock.TimeLeft(), 0.0f);
  EXPECT_LE(clock.Landings(), 7);

  // A target cell counts once the number stands in it: the 8 made on it settles into it.
  LevelModel fillLevel;
  fillLevel.level = 40;
  fillLevel.mission = MissionType::FillCell;
  fillLevel.targetNumber = 8;
  fillLevel.targetCount = 1;
  fillLevel.blockRange = {2};
  fillLevel.nextNumbers = {2, 4};
  fillLevel.cells = {{3, 0, 4, false, CellType::TargetCell}};
  Sim fill(fillLevel, 3);
  fill.Fire(0);
  EXPECT_EQ(fill.Progress(), 0);
  EXPECT_EQ(fill.GetOutcome(), Sim::Outcome::Playing);
  fill.Fire(3);
  EXPECT_EQ(fill.Progress(), 1);
  EXPECT_EQ(fill.GetOutcome(), Sim::Outcome::Won);
}

std::optional<LevelModel> ShippedLevel(int n) {
  std::ifstream in(std::filesystem::path(VOLTARA_SOURCE_ASSETS) / "Levels" / ("level_" + std::to_string(n) + ".txt"));
  std::ostringstream text;
  text << in.rdbuf();
  return LevelModel::FromText(text.str());
}

// The bot wins every tutorial level and a fixed sample across the curve, on the draws the level
// generator proved them with (scripts/solve_levels.sh plays all 400).
TEST(StageSolver, WinsTheSampledShippedLevels) {
  std::vector<int> sample = {1, 5, 9, 10, 11, 13, 17};
  for (int n = 25; n <= 400; n += 25) sample.push_back(n);
  for (int n : sample) {
    std::optional<LevelModel> level = ShippedLevel(n);
    ASSERT_TRUE(level.has_value()) << n;
    for (int draw = 0; draw < 3; ++draw) {
      StageSolver::Report r = StageSolver::Play(*level, 0x5EED0000ULL + static_cast<uint64_t>(n) * 131u + static_cast<uint64_t>(draw), 0.5f);
      EXPECT_TRUE(r.won) << "level " << n << " draw " << draw << ": " << r.Describe();
    }
  }
}

}  // namespace
