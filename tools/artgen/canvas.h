#pragma once
// A small anti-aliased vector painter: shapes are signed distance functions (negative inside,
// in the shape's own units) with a bounding box; the canvas fills them with a paint through its
// current transform and blends them over a premultiplied float RGBA buffer.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace art {

inline constexpr float kPi = 3.14159265358979f;

struct Vec {
  float x = 0, y = 0;
  Vec operator+(Vec o) const { return {x + o.x, y + o.y}; }
  Vec operator-(Vec o) const { return {x - o.x, y - o.y}; }
  Vec operator*(float s) const { return {x * s, y * s}; }
  float Length() const { return std::sqrt(x * x + y * y); }
};
inline float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }

// Straight (not premultiplied) colour, components 0..1.
struct Color {
  float r = 0, g = 0, b = 0, a = 0;
  Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
};
Color Rgb(int r, int g, int b, float a = 1.0f);
Color Hex(unsigned rgb, float a = 1.0f);
Color Mix(Color a, Color b, float t);
Color Lighten(Color c, float t);  // towards white
Color Darken(Color c, float t);   // towards black

struct Box {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Box Grow(float by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
  Box Union(const Box& o) const;
};

struct Shape {
  std::function<float(Vec)> sdf;
  Box bounds;
};

// Primitive shapes (y grows downward, as in the pictures).
Shape Circle(Vec c, float r);
Shape Ellipse(Vec c, float rx, float ry);
Shape RoundRect(float x, float y, float w, float h, float radius);
Shape Capsule(Vec a, Vec b, float radius);                            // a thick round-capped line
Shape Polygon(std::vector<Vec> points, float rounding = 0);           // any simple polygon
Shape Star(Vec c, int points, float outer, float inner, float rotation = -kPi / 2, float rounding = 0);
// A round-capped arc of the circle (c, r), from angle a0 to a1 (radians, clockwise on screen).
Shape Arc(Vec c, float r, float a0, float a1, float thickness);
Shape HalfPlane(Vec p, Vec normal);  // inside where Dot(q - p, normal) < 0

// Combinators.
Shape Union(Shape a, Shape b);
Shape Union(std::vector<Shape> shapes);
Shape SmoothUnion(Shape a, Shape b, float k);
Shape Subtract(Shape a, Shape b);   // a without b
Shape Intersect(Shape a, Shape b);  // a where b
Shape Outline(Shape a, float width);   // a band of this width centred on the edge
Shape Inflate(Shape a, float by);      // grow (or shrink when negative)
Shape Translate(Shape a, Vec by);
Shape Rotate(Shape a, Vec centre, float angle);

using Paint = std::function<Color(Vec)>;
Paint Solid(Color c);
Paint Linear(Vec p0, Color c0, Vec p1, Color c1);
Paint Vertical(float y0, Color c0, float y1, Color c1);
Paint Radial(Vec c, float r, Color inner, Color outer);

// A grey-level coverage map (text glyphs), sampled bilinearly when drawn.
struct Mask {
  int w = 0, h = 0;
  std::vector<float> a;
  float inkX0 = 0, inkY0 = 0, inkX1 = 0, inkY1 = 0;  // the covered part
  float At(float x, float y) const;
};

class Canvas {
 public:
  Canvas() = default;
  Canvas(int w, int h);

  int W() const { return w_; }
  int H() const { return h_; }

  // Transform stack: local units map to pixels through translate/scale/rotate (uniform scale).
  void Push();
  void Pop();
  void Translate(float x, float y);
  void Scale(float s);
  void Rotate(float angle, Vec centre);  // about a local point

  // Blends the shape; feather > 0 gives a soft edge of that many local units (shadows, glows).
  void Fill(const Shape& shape, const Paint& paint, float feather = 0);
  void Fill(const Shape& shape, Color color, float feather = 0) { Fill(shape, Solid(color), feather); }
  // Soft drop shadow of the shape.
  void Shadow(const Shape& shape, Vec offset, float blur, Color color);
  // Draws a mask with its ink box centred on (cx, cy), scaled (sx, sy), clipped to `clip` if set.
  void DrawMask(const Mask& mask, float cx, float cy, float sx, float sy, const Paint& paint,
                const Shape* clip = nullptr);
  // Draws another canvas into the pixel rectangle (x, y, w, h), ignoring the transform.
  void Blit(const Canvas& src, float x, float y, float w, float h) {
    BlitRegion(src, 0, 0, src.W(), src.H(), x, y, w, h);
  }
  // Draws the source pixels (sx, sy, sw, sh) into the pixel rectangle (x, y, w, h).
  void BlitRegion(const Canvas& src, int sx, int sy, int sw, int sh, float x, float y, float w, float h);

  // Premultiplied pixel access.
  float* Px(int x, int y) { return &px_[(static_cast<size_t>(y) * w_ + x) * 4]; }
  const float* Px(int x, int y) const { return &px_[(static_cast<size_t>(y) * w_ + x) * 4]; }
  void Clear(Color c);

  // Writes an 8-bit RGBA PNG; false (and a message on stderr) on failure.
  bool SavePng(const std::string& path) const;

 private:
  struct Xf {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // pixel = [a c; b d] * local + t
    float s = 1;                                       // uniform scale factor
  };
  Vec ToLocal(float px, float py) const;
  Box ToPixels(const Box& local) const;
  void Blend(int x, int y, Color c, float coverage);

  int w_ = 0, h_ = 0;
  std::vector<float> px_;
  Xf xf_;
  std::vector<Xf> stack_;
};

}  // namespace art
