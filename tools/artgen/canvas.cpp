/*
 * Builds shapes and paints as closures and rasterises them in software. Primitives return a
 * distance closure with a box, and combinators wrap those closures and derive a new box. Drawing
 * maps the box to pixels, takes each pixel centre back to local units, turns the distance there
 * into coverage and blends the paint's colour. Pixels beyond the slightly grown box are not
 * evaluated, so a box that is too small cuts the picture. The transform in force at the draw call
 * is the one that applies, and saving converts the premultiplied floats back to straight bytes.
 */
#include "tools/artgen/canvas.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>

namespace art {
namespace {

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// e0 and e1 must differ because their difference is the divisor; Fill calls this with a positive
// feather, which ensures it.
float SmoothStep(float e0, float e1, float x) {
  float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

Box PointsBox(const std::vector<Vec>& points) {
  // Starts inverted so the first point replaces all four sides. An empty list returns this
  // inverted box.
  Box b{1e9f, 1e9f, -1e9f, -1e9f};
  for (const Vec& p : points) {
    b.x0 = std::min(b.x0, p.x);
    b.y0 = std::min(b.y0, p.y);
    b.x1 = std::max(b.x1, p.x);
    b.y1 = std::max(b.y1, p.y);
  }
  return b;
}

}  // namespace

Color Rgb(int r, int g, int b, float a) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }
Color Hex(unsigned rgb, float a) {
  return Rgb(static_cast<int>((rgb >> 16) & 255), static_cast<int>((rgb >> 8) & 255), static_cast<int>(rgb & 255), a);
}
Color Mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
// The target colour carries c's own alpha, so mixing changes the brightness and leaves the opacity
// alone.
Color Lighten(Color c, float t) { return Mix(c, Color{1, 1, 1, c.a}, t); }
Color Darken(Color c, float t) { return Mix(c, Color{0, 0, 0, c.a}, t); }

Box Box::Union(const Box& o) const {
  return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

// ---- shapes ----

Shape Circle(Vec c, float r) {
  return {[c, r](Vec p) { return (p - c).Length() - r; }, {c.x - r, c.y - r, c.x + r, c.y + r}};
}

// An approximate distance: k1 scales the normalised radius k0 back to length units. It is exact
// for circles, where it reduces to |q| - r. Both radii must be non-zero.
Shape Ellipse(Vec c, float rx, float ry) {
  return {[c, rx, ry](Vec p) {
            Vec q = p - c;
            float k0 = std::sqrt((q.x * q.x) / (rx * rx) + (q.y * q.y) / (ry * ry));
            float k1 = std::sqrt((q.x * q.x) / (rx * rx * rx * rx) + (q.y * q.y) / (ry * ry * ry * ry));
            // At the centre k1 is zero and the division below would fail, so the depth to the
            // nearest side is returned directly.
            if (k1 < 1e-6f) return -std::min(rx, ry);
            return k0 * (k0 - 1.0f) / k1;
          },
          {c.x - rx, c.y - ry, c.x + rx, c.y + ry}};
}

Shape RoundRect(float x, float y, float w, float h, float radius) {
  float hx = w * 0.5f, hy = h * 0.5f;
  // A radius over half the shorter side would break the corner maths: a 10 by 40 box asked for 26
  // gets 5.
  radius = std::min({radius, hx, hy});
  Vec c{x + hx, y + hy};
  return {[c, hx, hy, radius](Vec p) {
            // fabs folds the four quadrants into one. Past a corner's centre the distance is a
            // length; elsewhere the larger of qx and qy decides.
            float qx = std::fabs(p.x - c.x) - hx + radius;
            float qy = std::fabs(p.y - c.y) - hy + radius;
            float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
            return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
          },
          {x, y, x + w, y + h}};
}

Shape Capsule(Vec a, Vec b, float radius) {
  Box box{std::min(a.x, b.x) - radius, std::min(a.y, b.y) - radius, std::max(a.x, b.x) + radius,
          std::max(a.y, b.y) + radius};
  return {[a, b, radius](Vec p) {
            Vec pa = p - a, ba = b - a;
            float len2 = Dot(ba, ba);
            // h is the nearest position along the segment, 0 at a and 1 at b. Equal ends have no
            // direction, so the shape becomes a circle around a.
            float h = len2 > 0 ? Clamp01(Dot(pa, ba) / len2) : 0.0f;
            return (pa - ba * h).Length() - radius;
          },
          box};
}

Shape Polygon(std::vector<Vec> v, float rounding) {
  // Must run before v is moved into the closure. Rounding pushes the outline outward, so the box
  // grows by the same amount.
  Box box = PointsBox(v).Grow(rounding);
  return {[v = std::move(v), rounding](Vec p) {
            size_t n = v.size();
            // Needs at least one point. d holds the smallest squared distance to an edge so far,
            // which saves a square root per edge.
            float d = Dot(p - v[0], p - v[0]);
            float s = 1.0f;
            for (size_t i = 0, j = n - 1; i < n; j = i, ++i) {
              Vec e = v[j] - v[i];
              Vec w = p - v[i];
              float ee = Dot(e, e);
              Vec b = w - e * (ee > 0 ? Clamp01(Dot(w, e) / ee) : 0.0f);
              d = std::min(d, Dot(b, b));
              bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
              // The sign flips for each edge crossed by a horizontal ray from p. An odd number of
              // crossings leaves it negative, meaning inside, whichever way round the points are
              // listed.
              if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
            }
            return s * std::sqrt(d) - rounding;
          },
          box};
}

Shape Star(Vec c, int points, float outer, float inner, float rotation, float rounding) {
  std::vector<Vec> v;
  for (int i = 0; i < points * 2; ++i) {
    float r = (i % 2 == 0) ? outer : inner;
    // Tips and notches alternate, so five points make ten vertices 36 degrees apart. The first is
    // a tip at the rotation angle; -kPi / 2 puts it at the top because y grows downward.
    float a = rotation + kPi * static_cast<float>(i) / static_cast<float>(points);
    v.push_back({c.x + std::cos(a) * r, c.y + std::sin(a) * r});
  }
  return Polygon(std::move(v), rounding);
}

Shape Arc(Vec c, float r, float a0, float a1, float thickness) {
  float half = thickness * 0.5f;
  float span = a1 - a0;
  Vec e0{c.x + std::cos(a0) * r, c.y + std::sin(a0) * r};
  Vec e1{c.x + std::cos(a1) * r, c.y + std::sin(a1) * r};
  return {[=](Vec p) {
            Vec q = p - c;
            float t = std::atan2(q.y, q.x) - a0;
            // Brings the angle past a0 into 0 to 2 pi. With a0 = -pi/2 and a1 = 0, a point at
            // angle pi gives 3 pi/2, beyond the span of pi/2, so the end caps decide. a1 must not
            // be below a0, or the band itself vanishes.
            t = std::fmod(t, 2 * kPi);
            if (t < 0) t += 2 * kPi;
            if (t <= span) return std::fabs(q.Length() - r) - half;
            return std::min((p - e0).Length(), (p - e1).Length()) - half;
          },
          {c.x - r - half, c.y - r - half, c.x + r + half, c.y + r + half}};
}

Shape HalfPlane(Vec p0, Vec normal) {
  // Unit length makes the dot product a real distance, which edge smoothing relies on. A zero
  // normal would divide by zero.
  float len = normal.Length();
  Vec n{normal.x / len, normal.y / len};
  return {[p0, n](Vec p) { return Dot(p - p0, n); }, {-1e4f, -1e4f, 1e4f, 1e4f}};
}

Shape Union(Shape a, Shape b) {
  Box box = a.bounds.Union(b.bounds);
  return {[a = std::move(a.sdf), b = std::move(b.sdf)](Vec p) { return std::min(a(p), b(p)); }, box};
}

Shape Union(std::vector<Shape> shapes) {
  // The list must not be empty. The result nests one closure per added shape, so the cost per
  // pixel grows with the count.
  Shape out = shapes.front();
  for (size_t i = 1; i < shapes.size(); ++i) out = Union(std::move(out), shapes[i]);
  return out;
}

Shape SmoothUnion(Shape a, Shape b, float k) {
  Box box = a.bounds.Union(b.bounds).Grow(k);
  return {[a = std::move(a.sdf), b = std::move(b.sdf), k](Vec p) {
            float da = a(p), db = b(p);
            // Where the distances differ by k or more, h clamps and this is a plain union. Where
            // both are 0 and k is 4, the result is -1, so the seam bulges by one unit. k must not
            // be zero.
            float h = Clamp01(0.5f + 0.5f * (db - da) / k);
            return db + (da - db) * h - k * h * (1 - h);
          },
          box};
}

Shape Subtract(Shape a, Shape b) {
  Box box = a.bounds;
  return {[a = std::move(a.sdf), b = std::move(b.sdf)](Vec p) { return std::max(a(p), -b(p)); }, box};
}

Shape Intersect(Shape a, Shape b) {
  // Boxes that do not meet give x0 > x1 or y0 > y1. ToPixels sorts the corners again, so some
  // pixels may still be visited, and the distances decide whether they are painted.
  Box box{std::max(a.bounds.x0, b.bounds.x0), std::max(a.bounds.y0, b.bounds.y0),
          std::min(a.bounds.x1, b.bounds.x1), std::min(a.bounds.y1, b.bounds.y1)};
  return {[a = std::move(a.sdf), b = std::move(b.sdf)](Vec p) { return std::max(a(p), b(p)); }, box};
}

Shape Outline(Shape a, float width) {
  Box box = a.bounds.Grow(width * 0.5f);
  // fabs makes the deep inside positive too, leaving a band with half the width on either side of
  // the edge.
  return {[a = std::move(a.sdf), half = width * 0.5f](Vec p) { return std::fabs(a(p)) - half; }, box};
}

Shape Inflate(Shape a, float by) {
  // Shrinking keeps the old box, which is larger than needed but still covers the shape.
  Box box = a.bounds.Grow(std::max(by, 0.0f));
  return {[a = std::move(a.sdf), by](Vec p) { return a(p) - by; }, box};
}

Shape Translate(Shape a, Vec by) {
  Box box{a.bounds.x0 + by.x, a.bounds.y0 + by.y, a.bounds.x1 + by.x, a.bounds.y1 + by.y};
  return {[a = std::move(a.sdf), by](Vec p) { return a(p - by); }, box};
}

Shape Rotate(Shape a, Vec c, float angle) {
  // The rotated bounds: the box of the rotated corners of the old box.
  float cs = std::cos(angle), sn = std::sin(angle);
  std::vector<Vec> corners;
  for (Vec q : {Vec{a.bounds.x0, a.bounds.y0}, Vec{a.bounds.x1, a.bounds.y0}, Vec{a.bounds.x0, a.bounds.y1},
                Vec{a.bounds.x1, a.bounds.y1}}) {
    Vec d = q - c;
    corners.push_back({c.x + d.x * cs - d.y * sn, c.y + d.x * sn + d.y * cs});
  }
  return {[a = std::move(a.sdf), c, cs, sn](Vec p) {
            Vec d = p - c;
            // Turns the sample point by the opposite angle instead of turning the shape, hence the
            // swapped signs on sn. Positive angles look clockwise on screen.
            return a({c.x + d.x * cs + d.y * sn, c.y - d.x * sn + d.y * cs});
          },
          PointsBox(corners)};
}

// ---- paints ----

Paint Solid(Color c) {
  return [c](Vec) { return c; };
}

Paint Linear(Vec p0, Color c0, Vec p1, Color c1) {
  Vec d = p1 - p0;
  // The floor avoids dividing by zero when both ends coincide. Past either end the clamp holds the
  // end colour.
  float len2 = std::max(Dot(d, d), 1e-6f);
  return [=](Vec p) { return Mix(c0, c1, Clamp01(Dot(p - p0, d) / len2)); };
}

Paint Vertical(float y0, Color c0, float y1, Color c1) { return Linear({0, y0}, c0, {0, y1}, c1); }

Paint Radial(Vec c, float r, Color inner, Color outer) {
  return [=](Vec p) { return Mix(inner, outer, Clamp01((p - c).Length() / r)); };
}

// ---- mask ----

float Mask::At(float x, float y) const {
  // Cell values sit at cell centres, so At(2, 0.5) reads halfway between columns 1 and 2 of row 0.
  float fx = x - 0.5f, fy = y - 0.5f;
  int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
  auto get = [this](int ix, int iy) {
    // Outside counts as empty, so glyphs fade out at the mask's border rather than smearing their
    // last column.
    if (ix < 0 || iy < 0 || ix >= w || iy >= h) return 0.0f;
    return a[static_cast<size_t>(iy) * w + ix];
  };
  float top = get(x0, y0) * (1 - tx) + get(x0 + 1, y0) * tx;
  float bottom = get(x0, y0 + 1) * (1 - tx) + get(x0 + 1, y0 + 1) * tx;
  return top * (1 - ty) + bottom * ty;
}

// ---- canvas ----

Canvas::Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h * 4, 0.0f) {}

void Canvas::Push() { stack_.push_back(xf_); }
void Canvas::Pop() {
  // An unmatched Pop leaves the current transform as it is.
  if (stack_.empty()) return;
  xf_ = stack_.back();
  stack_.pop_back();
}

void Canvas::Translate(float x, float y) {
  // The offset passes through the current matrix, so order matters: after Scale(0.5), moving by 10
  // shifts 5 pixels.
  xf_.tx += xf_.a * x + xf_.c * y;
  xf_.ty += xf_.b * x + xf_.d * y;
}

void Canvas::Scale(float s) {
  xf_.a *= s;
  xf_.b *= s;
  xf_.c *= s;
  xf_.d *= s;
  // Kept in step with the matrix because Fill and DrawMask use it to turn local distances into
  // pixels.
  xf_.s *= s;
}

void Canvas::Rotate(float angle, Vec centre) {
  Translate(centre.x, centre.y);
  float cs = std::cos(angle), sn = std::sin(angle);
  // The four updates need the old values, so they read from a copy. Rotation preserves lengths, so
  // s stays unchanged.
  Xf m = xf_;
  xf_.a = m.a * cs + m.c * sn;
  xf_.b = m.b * cs + m.d * sn;
  xf_.c = -m.a * sn + m.c * cs;
  xf_.d = -m.b * sn + m.d * cs;
  Translate(-centre.x, -centre.y);
}

Vec Canvas::ToLocal(float px, float py) const {
  // Equals the squared scale, so drawing after Scale(0) would divide by zero.
  float det = xf_.a * xf_.d - xf_.b * xf_.c;
  float dx = px - xf_.tx, dy = py - xf_.ty;
  return {(xf_.d * dx - xf_.c * dy) / det, (-xf_.b * dx + xf_.a * dy) / det};
}

Box Canvas::ToPixels(const Box& l) const {
  std::vector<Vec> corners;
  // All four corners are needed, since under rotation any of them can be the extreme one.
  for (Vec q : {Vec{l.x0, l.y0}, Vec{l.x1, l.y0}, Vec{l.x0, l.y1}, Vec{l.x1, l.y1}}) {
    corners.push_back({xf_.a * q.x + xf_.c * q.y + xf_.tx, xf_.b * q.x + xf_.d * q.y + xf_.ty});
  }
  return PointsBox(corners);
}

// Source-over blending: c is straight and gets multiplied by sa here, while the buffer is already
// premultiplied. x and y are not checked, so callers must clip first.
void Canvas::Blend(int x, int y, Color c, float coverage) {
  float sa = Clamp01(c.a * coverage);
  if (sa <= 0) return;
  float* d = Px(x, y);
  float k = 1 - sa;
  d[0] = c.r * sa + d[0] * k;
  d[1] = c.g * sa + d[1] * k;
  d[2] = c.b * sa + d[2] * k;
  d[3] = sa + d[3] * k;
}

void Canvas::Fill(const Shape& shape, const Paint& paint, float feather) {
  Box pb = ToPixels(shape.bounds.Grow(feather + 1.0f));
  // Limiting the float before the cast keeps very large boxes, such as a scaled half plane, within
  // int range.
  int x0 = std::max(0, static_cast<int>(std::floor(std::max(pb.x0, -1.0f))));
  int y0 = std::max(0, static_cast<int>(std::floor(std::max(pb.y0, -1.0f))));
  int x1 = std::min(w_, static_cast<int>(std::ceil(std::min(pb.x1, static_cast<float>(w_) + 1))));
  int y1 = std::min(h_, static_cast<int>(std::ceil(std::min(pb.y1, static_cast<float>(h_) + 1))));
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      Vec p = ToLocal(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      float d = shape.sdf(p);
      // A hard edge ramps over one pixel: coverage is 0.5 on the outline and 1 half a pixel
      // inside. A feathered edge ramps over twice the feather in local units, so it scales with
      // the transform.
      float cov = feather > 0 ? 1 - SmoothStep(-feather, feather, d) : Clamp01(0.5f - d * xf_.s);
      if (cov <= 0) continue;
      Blend(x, y, paint(p), cov);
    }
  }
}

void Canvas::Shadow(const Shape& shape, Vec offset, float blur, Color color) {
  // The art:: prefix is required, because the member Translate hides the free function inside the
  // class.
  Fill(art::Translate(shape, offset), color, blur);
}

void Canvas::DrawMask(const Mask& mask, float cx, float cy, float sx, float sy, const Paint& paint,
                      const Shape* clip) {
  // The ink's centre, not the mask's, lands on (cx, cy): mask column m is drawn at cx + (m - mx) *
  // sx. Neither scale may be zero.
  float mx = (mask.inkX0 + mask.inkX1) * 0.5f, my = (mask.inkY0 + mask.inkY1) * 0.5f;
  Box local{cx - mx * sx, cy - my * sy, cx + (static_cast<float>(mask.w) - mx) * sx,
            cy + (static_cast<float>(mask.h) - my) * sy};
  Box pb = ToPixels(local.Grow(1));
  int x0 = std::max(0, static_cast<int>(std::floor(std::max(pb.x0, -1.0f))));
  int y0 = std::max(0, static_cast<int>(std::floor(std::max(pb.y0, -1.0f))));
  int x1 = std::min(w_, static_cast<int>(std::ceil(std::min(pb.x1, static_cast<float>(w_) + 1))));
  int y1 = std::min(h_, static_cast<int>(std::ceil(std::min(pb.y1, static_cast<float>(h_) + 1))));
  // Averaging four samples per pixel softens aliasing when a glyph is drawn smaller than its mask.
  static constexpr float kSub[4][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}};
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      float cov = 0;
      for (const auto& sub : kSub) {
        Vec p = ToLocal(static_cast<float>(x) + sub[0], static_cast<float>(y) + sub[1]);
        cov += mask.At(mx + (p.x - cx) / sx, my + (p.y - cy) / sy);
      }
      cov *= 0.25f;
      if (cov <= 0) continue;
      Vec p = ToLocal(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      if (clip) cov *= Clamp01(0.5f - clip->sdf(p) * xf_.s);
      Blend(x, y, paint(p), cov);
    }
  }
}

void Canvas::BlitRegion(const Canvas& src, int sx, int sy, int sw, int sh, float x, float y, float w, float h) {
  if (sw <= 0 || sh <= 0 || w <= 0 || h <= 0) return;
  // Samples per axis, enough to cover the source when shrinking: 256 pixels into a 64 by 64 area
  // gives 4, so 16 samples per pixel. Enlarging gives 1, which picks the nearest pixel.
  int n = std::max(1, static_cast<int>(std::ceil(static_cast<float>(std::max(sw, sh)) / std::min(w, h))));
  int dx0 = std::max(0, static_cast<int>(std::floor(x))), dy0 = std::max(0, static_cast<int>(std::floor(y)));
  int dx1 = std::min(w_, static_cast<int>(std::ceil(x + w))), dy1 = std::min(h_, static_cast<int>(std::ceil(y + h)));
  for (int py = dy0; py < dy1; ++py) {
    for (int px = dx0; px < dx1; ++px) {
      float acc[4] = {0, 0, 0, 0};
      for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
          float u = (static_cast<float>(px) + (static_cast<float>(i) + 0.5f) / static_cast<float>(n) - x) / w;
          float v = (static_cast<float>(py) + (static_cast<float>(j) + 0.5f) / static_cast<float>(n) - y) / h;
          // Skipped samples still count in the divisor, so fractional edges fade: with x = 10.5
          // and n = 2, pixel 10 gets half coverage.
          if (u < 0 || v < 0 || u >= 1 || v >= 1) continue;
          int ix = sx + static_cast<int>(u * static_cast<float>(sw)), iy = sy + static_cast<int>(v * static_cast<float>(sh));
          if (ix < 0 || iy < 0 || ix >= src.W() || iy >= src.H()) continue;
          // src should be another canvas, since drawing onto itself would read pixels already
          // overwritten.
          const float* s = src.Px(ix, iy);
          for (int k = 0; k < 4; ++k) acc[k] += s[k];
        }
      }
      float inv = 1.0f / static_cast<float>(n * n);
      float* d = Px(px, py);
      float k = 1 - acc[3] * inv;
      for (int c = 0; c < 4; ++c) d[c] = acc[c] * inv + d[c] * k;
    }
  }
}

void Canvas::Clear(Color c) {
  // Replaces the pixels instead of blending, and premultiplies the straight colour to match the
  // buffer.
  for (size_t i = 0; i < px_.size(); i += 4) {
    px_[i] = c.r * c.a;
    px_[i + 1] = c.g * c.a;
    px_[i + 2] = c.b * c.a;
    px_[i + 3] = c.a;
  }
}

bool Canvas::SavePng(const std::string& path) const {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w_, h_, 32, SDL_PIXELFORMAT_RGBA32);
  if (!surface) {
    std::fprintf(stderr, "artgen: cannot make a surface: %s\n", SDL_GetError());
    return false;
  }
  auto* bytes = static_cast<unsigned char*>(surface->pixels);
  auto to8 = [](float v) { return static_cast<unsigned char>(Clamp01(v) * 255.0f + 0.5f); };
  for (int y = 0; y < h_; ++y) {
    // Steps by pitch because surface rows can be padded beyond w_ * 4 bytes.
    unsigned char* row = bytes + static_cast<size_t>(y) * surface->pitch;
    for (int x = 0; x < w_; ++x) {
      const float* p = Px(x, y);
      float a = p[3];
      // Undoes the premultiplication: 0.25 at alpha 0.5 becomes 0.5, stored as 128. Fully
      // transparent pixels become zero instead of dividing by zero.
      float inv = a > 1e-6f ? 1.0f / a : 0.0f;
      row[x * 4 + 0] = to8(p[0] * inv);
      row[x * 4 + 1] = to8(p[1] * inv);
      row[x * 4 + 2] = to8(p[2] * inv);
      row[x * 4 + 3] = to8(a);
    }
  }
  bool ok = IMG_SavePNG(surface, path.c_str()) == 0;
  if (!ok) std::fprintf(stderr, "artgen: cannot write %s: %s\n", path.c_str(), IMG_GetError());
  SDL_FreeSurface(surface);
  return ok;
}

}  // namespace art
