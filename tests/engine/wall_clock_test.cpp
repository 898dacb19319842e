// The settable wall clock: ISO 8601 input, and a set clock running on with the engine's time.
#include "engine/wall_clock.h"

#include <gtest/gtest.h>

#include "engine/engine.h"

namespace {

// Each row gives a text, whether it parses, and the Unix seconds it stands for. Three rows name
// one instant: 08:59:30 at +09:00 minus nine hours and 18:59:30 at -05:00 plus five hours are both
// 23:59:30 UTC on 24 December.
TEST(WallClockTest, ParsesUtcAndOffsetsAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    int64_t seconds;
  };
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", true, 0},
      {"2026-12-24T23:59:30Z", true, 1798156770},
      {"2026-12-25T08:59:30+09:00", true, 1798156770},
      {"2026-12-24T18:59:30-05:00", true, 1798156770},
      {"2028-02-29T00:00:00Z", true, 1835395200},
      {"2027-02-29T00:00:00Z", false, 0},
      {"2026-13-01T00:00:00Z", false, 0},
      {"2026-12-24T24:00:00Z", false, 0},
      {"2026-12-24T23:59:30", false, 0},   // no zone
      {"2026-12-24T23:59:30Zjunk", false, 0},
      {"1969-12-31T23:59:59Z", false, 0},
      {"", false, 0},
      {"tomorrow", false, 0},
  };
  for (const Case& c : cases) {
    // Starts at -1 because the epoch row expects 0, which an output left unwritten would otherwise
    // match.
    int64_t micros = -1;
    EXPECT_EQ(eng::WallClock::ParseIso8601(c.text, micros), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(micros, c.seconds * 1'000'000) << c.text;
    }
  }
  int64_t micros = 0;
  ASSERT_TRUE(eng::WallClock::ParseIso8601("2026-01-01T00:00:00.25Z", micros));
  EXPECT_EQ(micros % 1'000'000, 250'000);
  EXPECT_FALSE(eng::WallClock::ParseIso8601(nullptr, micros));
}

TEST(WallClockTest, SetClockRunsWithEngineTimeAndSurvivesANewEngine) {
  eng::Engine::Reset();
  int64_t start = 0;
  ASSERT_TRUE(eng::WallClock::ParseIso8601("2026-12-24T23:59:30Z", start));
  eng::WallClock::Set(start);
  EXPECT_TRUE(eng::WallClock::IsSet());
  EXPECT_EQ(eng::WallClock::NowUnixMicros(), start);
  // The set clock has no motion of its own to test here: 120 frames of 0.5 s must move it by 60 s.
  for (int i = 0; i < 120; ++i) eng::Engine::Get().Frame(0.5f);  // 60 s
  EXPECT_NEAR(static_cast<double>(eng::WallClock::NowUnixSeconds() - start / 1'000'000), 60.0, 0.01);
  // A fresh engine restarts its own time; the date does not jump back.
  const int64_t before = eng::WallClock::NowUnixMicros();
  eng::Engine::Reset();
  EXPECT_GE(eng::WallClock::NowUnixMicros(), before);
  // The set date outlives an engine reset, as just checked, so it has to be cleared by hand or
  // later tests would inherit it.
  eng::WallClock::Clear();
  EXPECT_FALSE(eng::WallClock::IsSet());
  EXPECT_GT(eng::WallClock::NowUnixSeconds(), 1'700'000'000);  // the system clock again
  eng::Engine::Shutdown();
}

}  // namespace
