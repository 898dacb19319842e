// The ranking popup's tournament page while it scrolls through 1,000 held rows in the offscreen
// renderer (rows are rebound as they come into view): median and 99th percentile of single
// frames, and the rows the list keeps as nodes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "app/GameApp.h"
#include "engine/engine.h"
#include "engine/renderer.h"
#include "protocol/TournamentRankModel.h"
#include "server/RankPopup.h"
#include "server/ScrollListAdapter.h"
#include "shell/LumPopup.h"
#include "shell/TemplatePool.h"

namespace {

void BM_TournamentRankingScrollFrame(benchmark::State& state) {
  AppOptions options;
  options.headless = true;
  options.offline = true;
  options.scene = "Gallery";
  options.seed = 1;
  options.dataDir = (std::filesystem::temp_directory_path() / "voltara-bench-ranking").string();
  auto renderer = eng::Renderer::CreateOffscreen(750, 1334);
  GameApp app(options);
  if (!app.Boot(renderer.get())) {
    state.SkipWithError("boot failed");
    return;
  }
  auto* popup = LumPopup::Create<RankPopup>(TemplatePool::POPUP_RANK, eng::Engine::Get().SceneRoot());
  if (!popup) {
    state.SkipWithError("no rank popup");
    return;
  }
  popup->ShowPage(RankPopup::Page::Tournament);
  std::vector<proto::TournamentRankModel> rows;
  for (int i = 0; i < 1000; ++i) rows.push_back({i + 1, 100000 - i * 37, "Player " + std::to_string(i + 1), i % 30, i * 13});
  popup->tournamentList->AppendPage(rows);
  for (int i = 0; i < 90; ++i) app.Frame(1.0f / 60.0f);  // opening animation, textures and glyphs

  ScrollListAdapter* list = popup->tournamentList;
  const float end = list->MaxOffset().y;
  float offset = 0;
  std::vector<double> micros;
  for (auto _ : state) {
    offset += 55;  // a brisk fling: about half a row a frame
    if (offset > end) offset = 0;
    list->ScrollTo(offset);
    auto t0 = std::chrono::steady_clock::now();
    app.Frame(1.0f / 60.0f);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  state.counters["row_nodes"] = static_cast<double>(list->ItemNodeCount());
  app.Shutdown();
}
BENCHMARK(BM_TournamentRankingScrollFrame)->Unit(benchmark::kMicrosecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
