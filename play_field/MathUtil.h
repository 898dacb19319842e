#pragma once
// Number and curve helpers shared by the game scenes and the lobby animations.
#include <string>
#include <vector>

#include "engine/math.h"

namespace MathUtil {

// The exponent k when num = 2^k with k >= 1; -1 for 1, odd numbers and non-powers of two.
int PowerOfTwo(long long num);

// 1023 -> "1023", 1024 -> "1K", 5·2^20 -> "5M", 2^30 -> "1G" (divisions truncate).
std::string ConvertToKMG(long long num);

// The cubic Bezier curve from s to e with control points st and et, at t in 0..1.
eng::Vec2 Bezier3(eng::Vec2 s, eng::Vec2 st, eng::Vec2 et, eng::Vec2 e, float t);

// Twenty points along a curve from origin (excluded) to target (included) that dips by `curve`;
// the control abscissae widen by `curve` when it exceeds the horizontal distance.
std::vector<eng::Vec2> CurvedPath(eng::Vec2 origin, eng::Vec2 target, float curve);

}  // namespace MathUtil
