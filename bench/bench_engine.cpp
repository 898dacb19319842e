// Frame cost of the engine's own machinery: many running tasks and tweens.
#include <benchmark/benchmark.h>

#include "engine/engine.h"
#include "engine/tween.h"

namespace {

eng::Task Ticker(int* counter) {
  for (;;) {
    co_await eng::NextFrame();
    ++*counter;
  }
}

eng::Task Waiter() {
  for (;;) co_await eng::Wait(0.5);
}

// 10,000 tasks (half resuming every frame, half waiting on the clock) and 10,000 looping tweens.
void BM_FrameWith10kTasksAnd10kTweens(benchmark::State& state) {
  eng::Engine::Reset();
  eng::Engine& e = eng::Engine::Get();
  int counter = 0;
  for (int i = 0; i < 100; ++i) {
    eng::Node* owner = e.SceneRoot()->Add<eng::Node>("owner");
    for (int j = 0; j < 50; ++j) owner->StartTask(Ticker(&counter));
    for (int j = 0; j < 50; ++j) owner->StartTask(Waiter());
    for (int j = 0; j < 100; ++j) {
      eng::Node* n = owner->Add<eng::Node>("n");
      eng::tween::Move(n, {100, 100}, 1.0f + j * 0.01f)->SetLoops(-1, eng::LoopType::Yoyo);
    }
  }
  for (auto _ : state) {
    e.Frame(1.0f / 60.0f);
  }
  state.counters["tasks"] = static_cast<double>(e.Tasks().Count());
  state.counters["tweens"] = static_cast<double>(e.Tweens().Count());
  benchmark::DoNotOptimize(counter);
  eng::Engine::Shutdown();
}
BENCHMARK(BM_FrameWith10kTasksAnd10kTweens)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
