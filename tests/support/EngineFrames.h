#pragma once
// A fresh engine for each test, with whole frames of 1/60 s run on demand.
#include <gtest/gtest.h>

#include "engine/engine.h"

namespace test_support {

class EngineFrames : public ::testing::Test {
 protected:
  static constexpr float kFrame = 1.0f / 60.0f;
  void SetUp() override { eng::Engine::Reset(); }
  void TearDown() override { eng::Engine::Shutdown(); }
  eng::Engine& E() { return eng::Engine::Get(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) E().Frame(kFrame);
  }
  void Seconds(double s) { Frames(static_cast<int>(s * 60 + 0.5)); }
  eng::Node* Root() { return E().SceneRoot(); }
};

}  // namespace test_support
