#include "protocol/UserLevel.h"

#include <cmath>
#include <cstdint>

namespace proto {

int GetUserLevel(int exp) {
  const std::int64_t q = exp > 0 ? exp / 50 : 0;
  const std::int64_t n = 4 * q + 1;
  // Integer square root, corrected after the floating estimate so no rounding shifts a level edge.
  auto root = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
  while (root * root > n) --root;
  while ((root + 1) * (root + 1) <= n) ++root;
  return static_cast<int>((root + 1) / 2);
}

}  // namespace proto
