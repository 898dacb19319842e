// Frame cost of the Gallery (every block face, icon and a row of buttons) in the offscreen
// renderer: median and 99th percentile of single frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "app/GameApp.h"
#include "engine/engine.h"
#include "engine/renderer.h"

namespace {

void BM_GalleryFrameOffscreen(benchmark::State& state) {
  AppOptions options;
  options.headless = true;
  options.scene = "Gallery";
  options.seed = 1;
  options.dataDir = (std::filesystem::temp_directory_path() / "voltara-bench-gallery").string();
  auto renderer = eng::Renderer::CreateOffscreen(750, 1334);
  GameApp app(options);
  if (!app.Boot(renderer.get())) {
    state.SkipWithError("boot failed");
    return;
  }
  for (int i = 0; i < 30; ++i) app.Frame(1.0f / 60.0f);  // textures and glyphs made once
  std::vector<double> micros;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    app.Frame(1.0f / 60.0f);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  app.Shutdown();
}
BENCHMARK(BM_GalleryFrameOffscreen)->Unit(benchmark::kMicrosecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
