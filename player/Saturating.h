#pragma once
// Arithmetic on the 32-bit values the player data store and the game keep (coins, stocks,
// counters, score, speed): a sum past the int range stops at its end instead of wrapping, so a
// balance at the limit stays at the limit and a saved game stays readable.
#include <climits>

namespace Saturating {

// value + delta, clamped to [INT_MIN, INT_MAX].
constexpr int Add(int value, int delta) {
  const long long sum = static_cast<long long>(value) + static_cast<long long>(delta);
  if (sum > INT_MAX) return INT_MAX;
  if (sum < INT_MIN) return INT_MIN;
  return static_cast<int>(sum);
}

}  // namespace Saturating
