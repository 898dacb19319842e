// The solver bot through the real stage scene, headless on the virtual clock: it wins the tutorial
// levels and a fixed sample across the curve of the shipped levels (scripts/solve_levels.sh plays
// all 400 the same way).
#include "app/StageBot.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/TempFolder.h"

namespace {

TEST(StageBot, WinsTheSampledLevelsThroughTheStageScene) {
  std::vector<int> sample = {1, 5, 9, 10, 11, 13, 17};
  for (int n = 40; n <= 400; n += 40) sample.push_back(n);
  sample.push_back(395);  // the level that needed most easing
  for (int n : sample) {
    TempFolder data("voltara_stagebot_test");
    const StageSolver::Report r = StageBot::Play(n, 7, data.path());
    EXPECT_TRUE(r.won) << "level " << n << ": " << r.Describe();
    EXPECT_GT(r.landings, 0) << n;
    EXPECT_GT(r.seconds, 0.0f) << n;
  }
}

}  // namespace
