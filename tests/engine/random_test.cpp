#include "engine/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

namespace {

// Fixed outputs for seed 42. A change here breaks the replay of every recorded game, on every
// platform: it must be deliberate.
TEST(RandomReplay, SeedGivesTheSameNumbersEverywhere) {
  eng::Random rng;
  rng.Seed(42);
  std::vector<int> ints;
  for (int i = 0; i < 6; ++i) ints.push_back(rng.Range(0, 100));
  EXPECT_EQ(ints, (std::vector<int>{6, 24, 50, 62, 81, 28}));
  EXPECT_FLOAT_EQ(rng.Value(), 0.574570358f);
  EXPECT_FLOAT_EQ(rng.Value(), 0.372887701f);
  EXPECT_FLOAT_EQ(rng.Value(), 0.273874074f);
  EXPECT_FLOAT_EQ(rng.Range(-1.5f, 2.5f), 0.061083436f);
  EXPECT_FLOAT_EQ(rng.Range(-1.5f, 2.5f), -1.45046902f);
  EXPECT_EQ(rng.Range(INT_MIN, INT_MAX), 1721910799);
  EXPECT_EQ(rng.Range(-1000000, 1000000), 570392);

  // The engine itself is the standard one (its 10000th output for the default seed is fixed).
  rng.Seed(5489u);
  for (int i = 0; i < 9999; ++i) rng.Next();
  EXPECT_EQ(rng.Next(), 9981545732273789042ull);

  // Reseeding restarts the sequence.
  rng.Seed(42);
  EXPECT_EQ(rng.Range(0, 100), 6);
}

TEST(RandomRanges, IntRangesStayInBoundsAndReachEveryValue) {
  const struct {
    int min;
    int max;
  } cases[] = {{0, 5}, {-3, 3}, {7, 8}, {INT_MIN, INT_MIN + 2}, {INT_MAX - 3, INT_MAX}, {INT_MIN, INT_MAX}};
  eng::Random rng(7);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max));
    std::set<int> seen;
    for (int i = 0; i < 3000; ++i) {
      const int v = rng.Range(c.min, c.max);
      ASSERT_GE(v, c.min);
      ASSERT_LT(v, c.max);
      seen.insert(v);
    }
    const long long span = static_cast<long long>(c.max) - c.min;
    if (span <= 10) {
      EXPECT_EQ(static_cast<long long>(seen.size()), span);
    }
  }
  // An empty or reversed range answers its minimum and draws nothing.
  rng.Seed(1);
  EXPECT_EQ(rng.Range(5, 5), 5);
  EXPECT_EQ(rng.Range(5, 2), 5);
  eng::Random fresh(1);
  EXPECT_EQ(rng.Next(), fresh.Next());
}

TEST(RandomRanges, FloatsStayInsideTheirClosedRange) {
  eng::Random rng(9);
  float low = 1.0f, high = 0.0f;
  for (int i = 0; i < 20000; ++i) {
    const float v = rng.Value();
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    low = std::min(low, v);
    high = std::max(high, v);
    const float r = rng.Range(-2.0f, 3.0f);
    ASSERT_GE(r, -2.0f);
    ASSERT_LE(r, 3.0f);
  }
  EXPECT_LT(low, 0.01f);
  EXPECT_GT(high, 0.99f);
  EXPECT_EQ(rng.Range(4.0f, 4.0f), 4.0f);
}

}  // namespace
