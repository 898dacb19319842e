#pragma once
// The one random generator of the app (std::mt19937_64), so a seed replays a game. Ranges are
// derived from the raw 64-bit output by our own arithmetic, which gives the same numbers for a seed
// on every platform and standard library.
#include <cstdint>
#include <random>

namespace eng {

class Random {
 public:
  explicit Random(uint64_t seed = 5489u) : engine_(seed) {}

  void Seed(uint64_t seed) { engine_.seed(seed); }
  // An int in [minInclusive, maxExclusive), every value equally likely; minInclusive when the
  // range is empty.
  int Range(int minInclusive, int maxExclusive);
  // A float between the two bounds, both included.
  float Range(float minInclusive, float maxInclusive);
  // A float in [0, 1], both ends included.
  float Value();
  // The next raw 64-bit output.
  uint64_t Next() { return engine_(); }

 private:
  std::mt19937_64 engine_;
};

// The app's generator.
Random& Rng();

}  // namespace eng
