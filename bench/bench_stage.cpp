// Stage-mode figures: how fast a stage round runs headless, in simulated (game) seconds per
// wall-clock second, through the real stage scene with the solver bot at the controls, and
// through the rules simulation the level generator uses; and the bot's cost per decision.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/StageBot.h"
#include "protocol/LevelModel.h"
#include "stage/StageSimulation.h"
#include "stage/StageSolver.h"

namespace {

// A spread of the shipped levels, from the first to the last band of the curve.
constexpr int kLevels[] = {2, 60, 120, 200, 260, 320, 380, 400};

LevelModel Shipped(int n) {
  std::ifstream in(std::string(VOLTARA_SOURCE_ASSETS) + "/Levels/level_" + std::to_string(n) + ".txt");
  std::ostringstream text;
  text << in.rdbuf();
  return LevelModel::FromText(text.str()).value_or(LevelModel{});
}

void BM_StageSceneRounds(benchmark::State& state) {
  double simulated = 0, wall = 0;
  int landings = 0;
  for (auto _ : state) {
    for (int n : kLevels) {
      std::string dir = (std::filesystem::temp_directory_path() / "voltara_bench_stage_XXXXXX").string();
      if (!mkdtemp(dir.data())) continue;
      const auto start = std::chrono::steady_clock::now();
      const StageSolver::Report r = StageBot::Play(n, 7, dir);
      wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      simulated += r.seconds;
      landings += r.landings;
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  }
  state.counters["sim_s_per_wall_s"] = wall > 0 ? simulated / wall : 0;
  state.counters["game_s"] = simulated;
  state.counters["landings"] = landings;
}
BENCHMARK(BM_StageSceneRounds)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StageRulesRounds(benchmark::State& state) {
  std::vector<LevelModel> levels;
  for (int n : kLevels) levels.push_back(Shipped(n));
  double simulated = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const LevelModel& level : levels) {
      const StageSolver::Report r = StageSolver::Play(level, 0x5EED0000ULL + static_cast<uint64_t>(level.level), 0.5f);
      simulated += r.seconds;
      benchmark::DoNotOptimize(r.score);
    }
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["sim_s_per_wall_s"] = wall > 0 ? simulated / wall : 0;
}
BENCHMARK(BM_StageRulesRounds)->Unit(benchmark::kMillisecond);

void BM_SolverDecision(benchmark::State& state) {
  const LevelModel level = Shipped(320);
  StageSimulation round(level, 1, 0.5f);
  for (int k = 0; k < 6 && round.GetOutcome() == StageSimulation::Outcome::Playing; ++k) round.Fire(StageSolver::ChooseLane(round));
  for (auto _ : state) benchmark::DoNotOptimize(StageSolver::ChooseLane(round));
}
BENCHMARK(BM_SolverDecision)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
