/*
 * Provides the plain value types that layout and drawing compute with. Operations return new
 * values, apart from the compound assignments of Vec2, and nothing here keeps shared state. Rect
 * stores a centre and a size, and works out its edges from them on demand.
 */
#pragma once
// Small value types shared by the whole engine: 2D vectors, rectangles and colours.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace eng {

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vec2 Mul(Vec2 o) const { return {x * o.x, y * o.y}; }
  Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
  // Compares the floats exactly, without a tolerance.
  constexpr bool operator==(const Vec2&) const = default;
  float Length() const { return std::sqrt(x * x + y * y); }
  // t is not clamped: 0 gives a, 1 gives b, and 1.5 goes half the distance past b.
  static Vec2 Lerp(Vec2 a, Vec2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
};

// An axis-aligned rectangle in reference coordinates: centre and full size (y up).
struct Rect {
  Vec2 center;
  Vec2 size;
  float Left() const { return center.x - size.x * 0.5f; }
  float Right() const { return center.x + size.x * 0.5f; }
  float Bottom() const { return center.y - size.y * 0.5f; }
  float Top() const { return center.y + size.y * 0.5f; }
  bool Contains(Vec2 p) const {
    // All four edges count as inside, so a point on the border shared by two touching rectangles
    // is in both.
    return p.x >= Left() && p.x <= Right() && p.y >= Bottom() && p.y <= Top();
  }
  Rect Intersect(const Rect& o) const {
    float l = std::max(Left(), o.Left()), r = std::min(Right(), o.Right());
    float b = std::max(Bottom(), o.Bottom()), t = std::min(Top(), o.Top());
    // Keeps the size from going negative when the two do not overlap: x ranges 0..10 and 20..30
    // give l = 20 and r = 10, so r becomes 20 and the width 0.
    if (r < l) r = l;
    if (t < b) t = b;
    return {{(l + r) * 0.5f, (b + t) * 0.5f}, {r - l, t - b}};
  }
};

struct Color {
  uint8_t r = 255, g = 255, b = 255, a = 255;
  constexpr Color() = default;
  constexpr Color(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_ = 255) : r(r_), g(g_), b(b_), a(a_) {}
  static constexpr Color White() { return {255, 255, 255, 255}; }
  static constexpr Color Black() { return {0, 0, 0, 255}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
  // 0xRRGGBB or 0xRRGGBBAA literals.
  static constexpr Color Hex(uint32_t rgb, uint8_t alpha = 255) {
    return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), alpha};
  }
  constexpr Color WithAlpha(uint8_t alpha) const { return {r, g, b, alpha}; }
  float Alpha01() const { return a / 255.0f; }
  constexpr bool operator==(const Color&) const = default;
  static Color Lerp(Color x, Color y, float t) {
    // The bytes are promoted to int, so q - p may be negative. The result is rounded to nearest: 0
    // to 255 at t = 0.5 is 127.5, stored as 128. t belongs in 0..1, because the cast does not
    // clamp.
    auto l = [t](uint8_t p, uint8_t q) { return uint8_t(std::lround(p + (q - p) * t)); };
    return {l(x.r, y.r), l(x.g, y.g), l(x.b, y.b), l(x.a, y.a)};
  }
};

// The reference resolution every layout is made for; windows letterbox it.
inline constexpr float kReferenceWidth = 750.0f;
inline constexpr float kReferenceHeight = 1334.0f;

}  // namespace eng
