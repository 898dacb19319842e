/*
 * Stateless helpers: the exponent of a power of two, short number text in steps of 1024, and
 * points along a curve.
 */
#include "play_field/MathUtil.h"

#include <cmath>

namespace MathUtil {

// Halves down to 2, so 8 gives 3; 1, odd numbers and anything above 2 to the 50th give -1.
int PowerOfTwo(long long num) {
  int k = 1;
  for (int step = 0; step < 50; ++step) {
    if (num == 2) return k;
    if (num < 2 || num % 2 != 0) return -1;
    num /= 2;
    ++k;
  }
  return -1;
}

std::string ConvertToKMG(long long num) {
  constexpr long long kK = 1024, kM = 1024 * 1024, kG = 1024LL * 1024 * 1024;
  if (num < kK) return std::to_string(num);
  // The division drops the rest: 2047 gives 1K.
  if (num < kM) return std::to_string(num / kK) + "K";
  if (num < kG) return std::to_string(num / kM) + "M";
  return std::to_string(num / kG) + "G";
}

eng::Vec2 Bezier3(eng::Vec2 s, eng::Vec2 st, eng::Vec2 et, eng::Vec2 e, float t) {
  const float u = 1.0f - t;
  const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return s * a + st * b + et * c + e * d;
}

std::vector<eng::Vec2> CurvedPath(eng::Vec2 origin, eng::Vec2 target, float curve) {
  float firstX = origin.x, secondX = target.x;
  if (curve > std::fabs(target.x - origin.x)) {
    const float shift = origin.x > target.x ? -curve : curve;
    firstX += shift;
    secondX += shift;
  }
  // Both control points lie curve below their ends: from (0, 0) to (0, 100) with curve 50 they are
  // (50, -50) and (50, 50).
  const eng::Vec2 st{firstX, origin.y - curve};
  const eng::Vec2 et{secondX, target.y - curve};
  std::vector<eng::Vec2> points;
  points.reserve(20);
  for (int i = 1; i <= 20; ++i) points.push_back(Bezier3(origin, st, et, target, i * 0.05f));
  return points;
}

}  // namespace MathUtil
