#include "engine/random.h"

#include <limits>

namespace eng {

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
  // Rejects the top sliver of outputs that would make some values more likely than others.
  const uint64_t limit = std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % span;
  uint64_t raw = engine_();
  while (raw >= limit) raw = engine_();
  return static_cast<int>(static_cast<int64_t>(minInclusive) + static_cast<int64_t>(raw % span));
}

float Random::Value() {
  // The top 24 bits fill a float's mantissa exactly; dividing by 2^24 - 1 reaches 1.
  constexpr double kSteps = static_cast<double>((1u << 24) - 1);
  return static_cast<float>(static_cast<double>(engine_() >> 40) / kSteps);
}

float Random::Range(float minInclusive, float maxInclusive) {
  const double t = Value();
  const double value = minInclusive + (static_cast<double>(maxInclusive) - minInclusive) * t;
  return static_cast<float>(value);
}

Random& Rng() {
  static Random random;
  return random;
}

}  // namespace eng
