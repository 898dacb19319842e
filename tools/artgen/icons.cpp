// The 128x128 icons on transparent backgrounds: items, rewards, switches and small glyphs.
#include <cmath>
#include <string>

#include "tools/artgen/studio.h"

namespace art {
namespace {

const Color kWhite{1, 1, 1, 1};
// Dark line colour shared by the borders of Finger and Arrow and the hands of Clock.
const Color kInk = Hex(0x2B3050);

// A round "button" badge with a darker lip below it.
void Badge(Canvas& c, Color light, Color dark, float r = 52) {
  // The centre is at y = 62, not 64, which leaves room for the lip: with r = 52 the disc spans y
  // 10 to 114 and the lip ends at 119. Glyphs drawn on a badge centre on y = 62 too.
  Shape disc = Circle({64, 62}, r);
  DropShadow(c, Translate(disc, {0, 4}));
  // The lip is the whole disc moved down 5 and painted first, so the face then hides all but a
  // crescent at the bottom.
  c.Fill(Translate(disc, {0, 5}), Darken(dark, 0.2f));
  c.Fill(disc, Vertical(62 - r, light, 62 + r, dark));
  // The gloss is clipped to a disc 4 pixels smaller, which keeps it off the rim. For r = 52 its
  // ellipse spans y 11.6 to 55.2, so it ends just before its gradient reaches zero at 62.
  c.Fill(Intersect(Inflate(disc, -4), Ellipse({64, 62 - r * 0.55f}, r * 0.8f, r * 0.42f)),
         Vertical(62 - r, Color{1, 1, 1, 0.35f}, 62, Color{1, 1, 1, 0.0f}));
}

// A shape drawn as a glossy sticker: shadow, darker lip, gradient face.
void Sticker(Canvas& c, const Shape& s, Color light, Color dark, float lip = 4) {
  DropShadow(c, Translate(s, {0, lip}));
  c.Fill(Translate(s, {0, lip}), Darken(dark, 0.25f));
  // The gradient runs over the shape's own bounds, so a sticker of any height gets the full range
  // from light to dark.
  c.Fill(s, Vertical(s.bounds.y0, light, s.bounds.y1, dark));
}

// The rim goes from light at the top to dark at the bottom and the inner disc the other way round,
// which makes the face look sunk into the rim.
void Coin(Canvas& c) {
  Shape rim = Circle({64, 62}, 52);
  DropShadow(c, Translate(rim, {0, 5}));
  c.Fill(Translate(rim, {0, 6}), Hex(0xC27510));
  c.Fill(rim, Vertical(10, Hex(0xFFE479), 114, Hex(0xF3A722)));
  Shape inner = Circle({64, 62}, 40);
  c.Fill(inner, Vertical(22, Hex(0xEE9E1A), 102, Hex(0xFFD451)));
  Shape star = Star({64, 64}, 5, 25, 11, -kPi / 2, 2.5f);
  c.Fill(Translate(star, {0, 2.5f}), Hex(0xC47A0E));
  c.Fill(star, Vertical(38, Hex(0xFFF6CC), 90, Hex(0xFFE070)));
  c.Fill(Intersect(rim, Rotate(Ellipse({46, 34}, 26, 10), {46, 34}, -0.6f)), Color{1, 1, 1, 0.45f});
}

void Hammer(Canvas& c) {
  Shape handle = Capsule({36, 100}, {80, 48}, 8.5f);
  Shape grip = Capsule({30, 107}, {48, 86}, 11);
  Shape head = Rotate(RoundRect(46, 27, 76, 34, 9), {84, 44}, 0.708f);
  Shape face = Rotate(RoundRect(46, 27, 14, 34, 5), {84, 44}, 0.708f);
  DropShadow(c, Union({handle, grip, head}));
  c.Fill(handle, Linear({30, 60}, Hex(0xD99A5E), {50, 80}, Hex(0x9A5A2E)));
  c.Fill(grip, Linear({20, 90}, Hex(0xFF6B6B), {44, 110}, Hex(0xC93A4A)));
  for (float t : {0.35f, 0.65f}) {
    // The point at t along the grip's axis, offset both ways by (7, 6), which is at right angles
    // to the axis (18, -21) since 18 * 7 = 21 * 6. For t = 0.35 the groove runs from (29.3, 93.65)
    // to (43.3, 105.65).
    Vec a{30 + 18 * t - 7, 107 - 21 * t - 6}, b{30 + 18 * t + 7, 107 - 21 * t + 6};
    c.Fill(Capsule(a, b, 1.6f), Color{0.5f, 0.1f, 0.15f, 0.45f});
  }
  c.Fill(Translate(head, {0, 4}), Hex(0x4E5873));
  c.Fill(head, Vertical(14, Hex(0xDCE3F0), 76, Hex(0x8491AC)));
  c.Fill(face, Hex(0x6B7792));
  c.Fill(Intersect(head, Rotate(RoundRect(46, 29, 76, 8, 4), {84, 44}, 0.708f)), Color{1, 1, 1, 0.45f});
}

// The rocket lies with its nose to the right; the vertical icon reuses it on a turned canvas.
// Flame, fins and nozzle are painted before the body so that it covers their joins, and the flame
// is left out of the shadow.
void Rocket(Canvas& c) {
  Shape body = Ellipse({64, 64}, 44, 21);
  Shape finTop = Polygon({{30, 50}, {18, 26}, {36, 26}, {56, 48}}, 3);
  Shape finBottom = Polygon({{30, 78}, {56, 80}, {36, 102}, {18, 102}}, 3);
  Shape flame = Union(Ellipse({16, 64}, 17, 11), Polygon({{2, 64}, {16, 53}, {16, 75}}));
  Shape nozzle = RoundRect(14, 53, 12, 22, 4);
  DropShadow(c, Union({body, finTop, finBottom, nozzle}));
  c.Fill(flame, Hex(0xFF8A2E), 1.5f);
  c.Fill(Ellipse({19, 64}, 10, 6), Hex(0xFFE066));
  c.Fill(finTop, Vertical(26, Hex(0xFF7A86), 50, Hex(0xD93B4E)));
  c.Fill(finBottom, Vertical(78, Hex(0xE2475A), 102, Hex(0xB52A3A)));
  c.Fill(nozzle, Hex(0x6B7792));
  c.Fill(body, Vertical(43, Hex(0xFFFFFF), 85, Hex(0xC9D1E3)));
  // The body spans x 20 to 108, so the cut at x = 88 colours the last 20 pixels as the nose. The
  // next fill darkens the seam along the same line, so both have to move together.
  c.Fill(Intersect(body, HalfPlane({88, 0}, {-1, 0})), Vertical(43, Hex(0xFF6B7A), 85, Hex(0xD93B4E)));
  c.Fill(Intersect(body, Outline(HalfPlane({88, 0}, {-1, 0}), 3)), Color{0, 0, 0, 0.12f});
  c.Fill(Circle({64, 64}, 12.5f), Hex(0x8A96B3));
  c.Fill(Circle({64, 64}, 9), Vertical(55, Hex(0x8FD6FF), 73, Hex(0x2F7BEA)));
  c.Fill(Circle({61, 61}, 3), Color{1, 1, 1, 0.85f});
  c.Fill(Intersect(body, Ellipse({58, 50}, 30, 5)), Color{1, 1, 1, 0.7f});
}

void Snowflake(Canvas& c) {
  std::vector<Shape> parts{Circle({64, 64}, 10)};
  for (int i = 0; i < 6; ++i) {
    // Starts straight up, because y grows downwards, and steps by 60 degrees. The first tip is
    // (64, 18); with the arm's radius of 5 and the border of 4 the flake reaches y = 9.
    float a = -kPi / 2 + static_cast<float>(i) * kPi / 3;
    Vec dir{std::cos(a), std::sin(a)};
    Vec tip = Vec{64, 64} + dir * 46;
    parts.push_back(Capsule({64, 64}, tip, 5));
    Vec mid = Vec{64, 64} + dir * 28;
    for (float side : {-1.0f, 1.0f}) {
      // Two twigs leave each arm 28 pixels from the centre, 0.75 radians (about 43 degrees) to
      // either side of its direction.
      float b = a + side * 0.75f;
      parts.push_back(Capsule(mid, mid + Vec{std::cos(b), std::sin(b)} * 14, 4));
    }
  }
  // The parts are joined before painting so that shadow, border and gradient treat the flake as
  // one shape; filled one by one, each arm's border would cut across its neighbours.
  Shape flake = Union(parts);
  DropShadow(c, flake);
  c.Fill(Inflate(flake, 4), Hex(0x2D86D6));
  c.Fill(flake, Vertical(16, Hex(0xF2FBFF), 112, Hex(0x8FDBFF)));
  c.Fill(Circle({64, 64}, 5), Hex(0x2D86D6));
}

// Legs, tail and ear come before the body, which covers the places where they join it; the snout
// and the face go on top.
void Piggy(Canvas& c) {
  Shape body = Ellipse({60, 70}, 44, 36);
  Shape ear = Polygon({{36, 44}, {44, 18}, {62, 38}}, 3);
  Shape snout = Ellipse({102, 72}, 13, 12);
  Shape legs = Union(RoundRect(32, 92, 16, 22, 6), RoundRect(70, 92, 16, 22, 6));
  Shape tail = Arc({14, 64}, 7, -kPi * 0.2f, kPi * 1.2f, 4);
  DropShadow(c, Union({body, ear, snout, legs}));
  c.Fill(legs, Hex(0xE96A90));
  c.Fill(tail, Hex(0xF27BA0));
  c.Fill(ear, Hex(0xF27BA0));
  c.Fill(body, Vertical(34, Hex(0xFFC3D3), 106, Hex(0xFF86AA)));
  c.Fill(Polygon({{44, 40}, {47, 26}, {56, 37}}, 1), Hex(0xFF9DBB));
  c.Fill(snout, Hex(0xFF93B4));
  c.Fill(Outline(snout, 2), Hex(0xE96A90));
  c.Fill(Ellipse({98, 72}, 2.5f, 4), Hex(0xB84B72));
  c.Fill(Ellipse({106, 72}, 2.5f, 4), Hex(0xB84B72));
  c.Fill(Circle({82, 58}, 5), Hex(0x3A2A3F));
  c.Fill(Circle({83.5f, 56.5f}, 1.7f), kWhite);
  c.Fill(Ellipse({80, 80}, 7, 4), Color{1, 0.4f, 0.55f, 0.45f});
  // The coin reaches down to y = 36, where the slot painted after it begins, so it seems to be
  // dropping in. Moving one means moving the other.
  Shape coin = Intersect(Circle({62, 22}, 14), HalfPlane({0, 38}, {0, 1}));
  c.Fill(coin, Vertical(8, Hex(0xFFE479), 38, Hex(0xF3A722)));
  c.Fill(Intersect(Outline(Circle({62, 22}, 9), 2.5f), HalfPlane({0, 38}, {0, 1})), Hex(0xE08E16));
  c.Fill(RoundRect(46, 36, 32, 6, 3), Hex(0xB84B72));
  c.Fill(Intersect(body, Ellipse({50, 44}, 24, 8)), Color{1, 1, 1, 0.35f});
}

// Draws only the glyph; the caller paints the badge first. Both waves are arcs around the cone's
// mouth at (66, 62) with the same half-angle, so they stay parallel.
void Speaker(Canvas& c, Color glyph, bool waves) {
  Shape cone = Polygon({{34, 50}, {48, 50}, {66, 34}, {66, 90}, {48, 74}, {34, 74}}, 3);
  c.Fill(cone, glyph);
  if (waves) {
    c.Fill(Arc({66, 62}, 14, -0.85f, 0.85f, 6.5f), glyph);
    c.Fill(Arc({66, 62}, 27, -0.85f, 0.85f, 6.5f), glyph);
  }
}

void Phone(Canvas& c, Color glyph, bool buzz) {
  c.Fill(Outline(RoundRect(48, 32, 32, 60, 8), 6), glyph);
  c.Fill(Capsule({60, 83}, {68, 83}, 2.2f), glyph);
  if (buzz) {
    for (float side : {-1.0f, 1.0f}) {
      // The bars mirror around x = 64: the inner pair lands at 37 and 91, the outer and shorter
      // pair at 28 and 100.
      float x = 64 + side * 27, x2 = 64 + side * 36;
      c.Fill(Capsule({x, 48}, {x, 76}, 3.2f), glyph);
      c.Fill(Capsule({x2, 54}, {x2, 70}, 3.2f), glyph);
    }
  }
}

// Has to be drawn last, over the glyph it crosses out. The white capsule is 3.2 pixels wider on
// each side than the red one, which separates the stroke from what lies below.
void Slash(Canvas& c) {
  c.Fill(Capsule({36, 36}, {92, 90}, 8), kWhite);
  c.Fill(Capsule({36, 36}, {92, 90}, 4.8f), Hex(0xF04454));
}

void Ticket(Canvas& c) {
  // The notches are circles centred on the left and right edges, x = 12 and 116, at half the
  // ticket's height: 34 + 58 / 2 = 63.
  Shape shape = Subtract(Subtract(RoundRect(12, 34, 104, 58, 10), Circle({12, 63}, 11)), Circle({116, 63}, 11));
  // All parts are laid out upright and tilted together by the canvas; Pop puts the earlier
  // transform back.
  c.Push();
  c.Rotate(-0.2f, {64, 64});
  Sticker(c, shape, Hex(0xFFCB55), Hex(0xFF8A2A));
  for (int i = 0; i < 5; ++i) {
    // The tear line's dashes start at y = 40, 51.5, 63, 74.5 and 86, each 5 long before its round
    // ends.
    float y = 40 + static_cast<float>(i) * 11.5f;
    c.Fill(Capsule({86, y}, {86, y + 5}, 2), Color{1, 1, 1, 0.75f});
  }
  c.Fill(Star({52, 63}, 5, 17, 7.5f, -kPi / 2, 1.5f), kWhite);
  c.Fill(Intersect(shape, RoundRect(16, 38, 96, 10, 5)), Color{1, 1, 1, 0.25f});
  c.Pop();
}

// Both states use the same star, so the filled and empty icons line up when one replaces the
// other. The empty one has no drop shadow and is shaded darker inside its edge.
void StarIcon(Canvas& c, bool filled) {
  Shape star = Star({64, 66}, 5, 50, 23, -kPi / 2, 6);
  if (filled) {
    Sticker(c, star, Hex(0xFFE866), Hex(0xFFA41E), 5);
    c.Fill(Intersect(Inflate(star, -7), Ellipse({54, 40}, 30, 16)), Color{1, 1, 1, 0.4f});
  } else {
    c.Fill(Translate(star, {0, 4}), Hex(0x272D4A));
    c.Fill(star, Vertical(10, Hex(0x5B6590), 116, Hex(0x434C74)));
    c.Fill(Outline(Inflate(star, -6), 3), Color{0, 0, 0, 0.18f});
  }
}

void Close(Canvas& c) {
  Shape outer = Circle({64, 62}, 54);
  DropShadow(c, Translate(outer, {0, 4}));
  c.Fill(Translate(outer, {0, 5}), Hex(0xC3CAD9));
  c.Fill(outer, kWhite);
  // A radius of 46 inside the white disc of 54 leaves a white ring 8 pixels wide.
  Shape inner = Circle({64, 62}, 46);
  c.Fill(inner, Vertical(16, Hex(0xFF7676), 108, Hex(0xE23C4C)));
  Shape cross = Union(Capsule({46, 44}, {82, 80}, 8), Capsule({82, 44}, {46, 80}, 8));
  c.Fill(Translate(cross, {0, 3}), Color{0.5f, 0.05f, 0.1f, 0.35f});
  c.Fill(cross, kWhite);
}

// Two strokes of equal radius share the end point (54, 88), so the corner comes out round without
// a gap.
Shape CheckShape() { return Union(Capsule({32, 66}, {54, 88}, 10.5f), Capsule({54, 88}, {98, 36}, 10.5f)); }

void CheckBox(Canvas& c) {
  Shape box = RoundRect(14, 12, 100, 100, 24);
  Sticker(c, box, Hex(0xFFFFFF), Hex(0xE3E8F2), 5);
  c.Fill(RoundRect(25, 23, 78, 78, 15), Hex(0xDCE2EE));
  // Only the half of the outline above y = 60 is darkened, like a shadow cast into a recess.
  c.Fill(Intersect(Outline(RoundRect(25, 23, 78, 78, 15), 3), HalfPlane({0, 60}, {0, 1})), Color{0, 0, 0.2f, 0.12f});
}

// The mark with its border covers x 17 to 113 and y 21 to 103, which fits the box's 14 to 114 and
// 12 to 112, so the two icons can be laid over each other at the same position.
void CheckMark(Canvas& c) {
  Shape check = CheckShape();
  DropShadow(c, check);
  c.Fill(Inflate(check, 4.5f), Hex(0x1C9A47));
  c.Fill(check, Vertical(30, Hex(0x6BF08E), 98, Hex(0x2ECC64)));
}

// The first corner is at angle 0, so the triangle points right, and centre is its centroid rather
// than the middle of its width. With centre (67, 64) and r = 14 the corners are (81, 64), (60,
// 76.1) and (60, 51.9). The corner rounding scales with r, so small and large triangles look
// alike.
void PlayTriangle(Canvas& c, Vec centre, float r, Color color) {
  std::vector<Vec> p;
  for (int i = 0; i < 3; ++i) {
    float a = static_cast<float>(i) * 2 * kPi / 3;
    p.push_back({centre.x + std::cos(a) * r, centre.y + std::sin(a) * r});
  }
  c.Fill(Polygon(p, r * 0.12f), color);
}

void Video(Canvas& c) {
  Shape screen = RoundRect(12, 26, 104, 76, 20);
  Sticker(c, screen, Hex(0xB879FF), Hex(0x7436E8), 5);
  c.Fill(Intersect(screen, RoundRect(16, 30, 96, 16, 8)), Color{1, 1, 1, 0.22f});
  c.Fill(Circle({64, 64}, 25), kWhite);
  PlayTriangle(c, {67, 64}, 14, Hex(0x7E40F0));
  for (float x : {24.0f, 104.0f}) {
    // Film perforations: squares of 8 pixels centred on these points, three down each side of the
    // screen.
    for (float y : {40.0f, 64.0f, 88.0f}) c.Fill(RoundRect(x - 4, y - 4, 8, 8, 2.5f), Color{1, 1, 1, 0.55f});
  }
}

// The hand is laid out upright and the canvas tilts it by 0.35 radians, about 20 degrees.
void Finger(Canvas& c) {
  c.Push();
  c.Rotate(-0.35f, {64, 70});
  Shape index = Capsule({56, 22}, {56, 70}, 10.5f);
  Shape palm = RoundRect(44, 58, 50, 50, 17);
  Shape knuckles = Union({Capsule({66, 64}, {86, 64}, 9), Capsule({67, 78}, {89, 78}, 9), Capsule({67, 92}, {87, 92}, 9)});
  Shape thumb = Capsule({47, 86}, {31, 72}, 9);
  // Only the thumb is blended in with a soft join; index, palm and knuckles meet at hard edges.
  Shape hand = SmoothUnion(Union({index, palm, knuckles}), thumb, 3);
  Shape cuff = RoundRect(48, 104, 44, 18, 6);
  DropShadow(c, Union(hand, cuff), 5, 5);
  // The border is one enlarged silhouette of hand and cuff together, painted beneath both, so no
  // dark line is added where they meet.
  c.Fill(Inflate(Union(hand, cuff), 4), kInk);
  c.Fill(cuff, Vertical(104, Hex(0x5AB2FF), 122, Hex(0x2F7BEA)));
  c.Fill(hand, Vertical(14, Hex(0xFFFFFF), 110, Hex(0xE4E9F4)));
  // The creases lie halfway between the folded fingers, whose axes are at y = 64, 78 and 92: 71
  // and 85.
  for (float y : {71.0f, 85.0f}) c.Fill(Capsule({72, y}, {86, y}, 1.6f), kInk.WithAlpha(0.5f));
  c.Fill(Capsule({56, 28}, {56, 40}, 2.5f), Color{1, 1, 1, 0.9f});
  c.Pop();
}

void Crown(Canvas& c) {
  Shape crown = Polygon({{20, 96}, {14, 42}, {42, 64}, {64, 30}, {86, 64}, {114, 42}, {108, 96}}, 4);
  Sticker(c, crown, Hex(0xFFE866), Hex(0xF5A623), 4);
  c.Fill(RoundRect(18, 84, 92, 18, 7), Vertical(84, Hex(0xF7B733), 102, Hex(0xE08E16)));
  // The balls sit close to the polygon's three upper points, (14, 42), (64, 30) and (114, 42), and
  // must follow them if the outline changes. Each has its own gradient around its own centre.
  for (Vec tip : {Vec{14, 40}, Vec{64, 27}, Vec{114, 40}}) {
    c.Fill(Circle(tip, 8), Vertical(tip.y - 8, Hex(0xFFF1A8), tip.y + 8, Hex(0xFFC53D)));
  }
  c.Fill(Circle({64, 93}, 6.5f), Hex(0xFF4D6A));
  c.Fill(Circle({40, 93}, 5), Hex(0x3AA0FF));
  c.Fill(Circle({88, 93}, 5), Hex(0x2ECC71));
  c.Fill(Circle({62, 91}, 2), Color{1, 1, 1, 0.7f});
  c.Fill(Intersect(crown, Ellipse({50, 60}, 22, 8)), Color{1, 1, 1, 0.3f});
}

void Lock(Canvas& c) {
  // With y downwards, the angles from pi to 2 * pi give the upper half of the ring. The legs
  // continue its ends at x = 64 - 24 and 64 + 24, and their radius of 5.5 is half the arc's width
  // of 11. The body, painted later, hides their lower ends.
  Shape shackle = Union({Arc({64, 54}, 24, kPi, 2 * kPi, 11), Capsule({40, 54}, {40, 66}, 5.5f), Capsule({88, 54}, {88, 66}, 5.5f)});
  Shape body = RoundRect(24, 58, 80, 58, 15);
  DropShadow(c, Union(shackle, body));
  c.Fill(shackle, Vertical(24, Hex(0xDCE3F0), 66, Hex(0x8491AC)));
  Sticker(c, body, Hex(0xFFD95A), Hex(0xF29B1E), 5);
  c.Fill(Circle({64, 82}, 8.5f), Hex(0x8A520C));
  c.Fill(Polygon({{59, 84}, {69, 84}, {71, 102}, {57, 102}}, 1.5f), Hex(0x8A520C));
  c.Fill(Intersect(body, RoundRect(28, 62, 72, 10, 5)), Color{1, 1, 1, 0.3f});
}

void Gift(Canvas& c) {
  Shape box = RoundRect(22, 58, 84, 56, 8);
  Shape lid = RoundRect(15, 42, 98, 22, 7);
  Shape bowL = Rotate(Ellipse({47, 34}, 17, 10), {47, 34}, 0.45f);
  Shape bowR = Rotate(Ellipse({81, 34}, 17, 10), {81, 34}, -0.45f);
  DropShadow(c, Union({box, lid, bowL, bowR}));
  // Outlines rather than filled ellipses leave the loops of the bow open; the knot painted later
  // covers the place where they meet.
  c.Fill(Outline(bowL, 7), Hex(0xF5A623));
  c.Fill(Outline(bowR, 7), Hex(0xF5A623));
  c.Fill(Translate(box, {0, 4}), Hex(0xA82438));
  c.Fill(box, Vertical(58, Hex(0xFF5A6E), 114, Hex(0xD9324A)));
  c.Fill(lid, Vertical(42, Hex(0xFF8090), 64, Hex(0xF0495F)));
  // A strip of shade right under the lid, which ends at y = 42 + 22 = 64. The ribbon is painted
  // after it and so stays bright across lid and box.
  c.Fill(RoundRect(22, 64, 84, 4, 1), Color{0.4f, 0, 0.1f, 0.25f});
  c.Fill(RoundRect(55, 42, 18, 72, 2), Vertical(42, Hex(0xFFE479), 114, Hex(0xF5B023)));
  c.Fill(Circle({64, 40}, 8), Hex(0xFFD040));
  c.Fill(Intersect(lid, RoundRect(18, 44, 92, 7, 3.5f)), Color{1, 1, 1, 0.3f});
}

void Spinner(Canvas& c) {
  // The ring covers 1.55 * pi, or 279 degrees, clockwise from the top, leaving a gap of 81
  // degrees.
  const float a0 = -kPi / 2, span = kPi * 1.55f;
  Shape ring = Arc({64, 64}, 46, a0, a0 + span, 15);
  // Bright at the head, fading along the tail.
  Paint fade = [a0, span](Vec p) {
    float t = std::atan2(p.y - 64, p.x - 64) - a0;
    // The angle measured from the start can be negative and fmod keeps the sign, so whole turns
    // are added first. A point straight left gives t = 1.5 * pi, k = 0.97 and an alpha of about
    // 0.97; one straight up gives t = 0 and 0.12.
    t = std::fmod(t + 4 * kPi, 2 * kPi);
    float k = std::min(1.0f, std::max(0.0f, t / span));
    return Color{1, 1, 1, 0.12f + 0.88f * k};
  };
  c.Fill(ring, fade);
}

// A faint halo, a long four-pointed star, a shorter one turned by 45 degrees and a solid core,
// from back to front. The halo keeps its colour and only loses alpha, so it fades without changing
// hue.
void Spark(Canvas& c) {
  c.Fill(Circle({64, 64}, 40), Radial({64, 64}, 40, Color{1, 0.95f, 0.7f, 0.55f}, Color{1, 0.95f, 0.7f, 0.0f}));
  c.Fill(Star({64, 64}, 4, 60, 9, -kPi / 2), Radial({64, 64}, 56, kWhite, Hex(0xFFE27A)));
  c.Fill(Star({64, 64}, 4, 30, 6, -kPi / 4), Color{1, 1, 1, 0.85f});
  c.Fill(Circle({64, 64}, 9), kWhite);
}

void Glow(Canvas& c) {
  c.Fill(Circle({64, 64}, 64), [](Vec p) {
    float d = (p - Vec{64, 64}).Length() / 64;
    // The factor 1 - d * d brings the glow to exactly zero at the rim, where the exponential alone
    // would still leave 0.011 and show an edge. Halfway out, at d = 0.5, alpha is about 0.24. The
    // max below covers points just past the rim, where the factor turns negative.
    float a = std::exp(-d * d * 4.5f) * (1 - d * d);
    return Color{1, 1, 1, std::max(0.0f, a)};
  });
}

Shape ArrowShape(bool right) {
  float s = right ? -1.0f : 1.0f;
  // The arrow is described pointing left and mirrored around x = 64 for the right: X(32) stays 32
  // or becomes 96, so both icons are exact mirror images.
  auto X = [s](float x) { return 64 + s * (x - 64); };
  return Union({Capsule({X(32), 64}, {X(94), 64}, 11), Capsule({X(32), 64}, {X(62), 34}, 11),
                Capsule({X(32), 64}, {X(62), 94}, 11)});
}

void Arrow(Canvas& c, bool right) {
  Shape arrow = ArrowShape(right);
  DropShadow(c, arrow, 5, 4);
  c.Fill(Inflate(arrow, 4), kInk);
  c.Fill(arrow, Vertical(24, Hex(0xFFFFFF), 104, Hex(0xDCE3F0)));
}

void Share(Canvas& c) {
  Badge(c, Hex(0x5BE37D), Hex(0x1FAE4E));
  Vec a{44, 62}, b{82, 40}, d{82, 84};
  // One union for nodes and links, so the soft shadow below is filled once and does not darken
  // where they overlap.
  Shape glyph = Union({Capsule(a, b, 4), Capsule(a, d, 4), Circle(a, 11), Circle(b, 11), Circle(d, 11)});
  c.Fill(Translate(glyph, {0, 2}), Color{0, 0.3f, 0.1f, 0.25f});
  c.Fill(glyph, kWhite);
}

void Trophy(Canvas& c) {
  // The cup is the ellipse from y = 24 down to 26 + 50 = 76; the rim band painted later hides the
  // flat cut.
  Shape cup = Intersect(Ellipse({64, 26}, 36, 50), HalfPlane({0, 24}, {0, -1}));
  Shape handles = Union(Arc({30, 42}, 13, kPi / 2, kPi * 1.5f, 7), Arc({98, 42}, 13, -kPi / 2, kPi / 2, 7));
  Shape stem = Polygon({{58, 72}, {70, 72}, {74, 90}, {54, 90}}, 1);
  // These two rectangles are repeated in the fills below, since each has its own colour. Keep both
  // places equal, or the shadow no longer matches the base.
  Shape base = Union(RoundRect(42, 88, 44, 10, 3), RoundRect(32, 96, 64, 20, 6));
  DropShadow(c, Union({cup, handles, stem, base}));
  c.Fill(handles, Hex(0xF0A020));
  c.Fill(stem, Hex(0xE8961A));
  c.Fill(RoundRect(42, 88, 44, 10, 3), Hex(0xF5B023));
  c.Fill(RoundRect(32, 96, 64, 20, 6), Vertical(96, Hex(0x5A6488), 116, Hex(0x353D66)));
  c.Fill(RoundRect(44, 101, 40, 10, 3), Hex(0xFFD451));
  c.Fill(cup, Vertical(24, Hex(0xFFE866), 76, Hex(0xF5A623)));
  c.Fill(RoundRect(26, 18, 76, 12, 6), Vertical(18, Hex(0xFFF1A8), 30, Hex(0xFFC53D)));
  c.Fill(Star({64, 46}, 5, 14, 6, -kPi / 2, 1), Hex(0xFFF6CC));
  c.Fill(Intersect(cup, Ellipse({48, 40}, 8, 16)), Color{1, 1, 1, 0.35f});
}

void Record(Canvas& c) {
  // The right ribbon is the left one mirrored around x = 64, so the x values of matching corners
  // add up to 128. The medal is painted after both and covers their upper ends.
  Shape tailL = Polygon({{46, 64}, {30, 114}, {45, 106}, {54, 120}, {66, 72}}, 2);
  Shape tailR = Polygon({{82, 64}, {98, 114}, {83, 106}, {74, 120}, {62, 72}}, 2);
  Shape medal = Circle({64, 50}, 38);
  DropShadow(c, Union({tailL, tailR, medal}));
  c.Fill(tailL, Vertical(64, Hex(0xFF6B7A), 120, Hex(0xD93B4E)));
  c.Fill(tailR, Vertical(64, Hex(0x5AA0FF), 120, Hex(0x2F6FE0)));
  c.Fill(Translate(medal, {0, 4}), Hex(0xC27510));
  c.Fill(medal, Vertical(12, Hex(0xFFE866), 88, Hex(0xF5A623)));
  c.Fill(Outline(Circle({64, 50}, 29), 3), Color{0.75f, 0.42f, 0.05f, 0.6f});
  Shape star = Star({64, 52}, 5, 20, 9, -kPi / 2, 2);
  c.Fill(Translate(star, {0, 2}), Hex(0xC47A0E));
  c.Fill(star, Hex(0xFFF6CC));
  c.Fill(Intersect(medal, Rotate(Ellipse({48, 28}, 18, 7), {48, 28}, -0.6f)), Color{1, 1, 1, 0.45f});
}

void Shop(Canvas& c) {
  Shape building = RoundRect(22, 50, 84, 64, 6);
  Shape awning = RoundRect(14, 24, 100, 28, 7);
  DropShadow(c, Union(building, awning));
  c.Fill(building, Vertical(50, Hex(0xF7F8FC), 114, Hex(0xD5DBE8)));
  c.Fill(RoundRect(30, 68, 22, 20, 4), Vertical(68, Hex(0x9FDcFF), 88, Hex(0x4CA6F5)));
  c.Fill(RoundRect(76, 68, 22, 20, 4), Vertical(68, Hex(0x9FDCFF), 88, Hex(0x4CA6F5)));
  c.Fill(RoundRect(55, 72, 18, 42, 4), Vertical(72, Hex(0xFFA94D), 114, Hex(0xE0782A)));
  c.Fill(Circle({68, 94}, 2), Hex(0x7A3E10));
  // Striped awning with a scalloped edge.
  for (int i = 0; i < 6; ++i) {
    float x = 14 + static_cast<float>(i) * (100.0f / 6);
    Color stripe = (i % 2 == 0) ? Hex(0xFF5A6E) : Hex(0xFFFFFF);
    // Each stripe is half a pixel wider than its share of 16.67 so that no seam shows between
    // neighbours; the next stripe covers the excess. Clipping to the awning sets the height, the
    // round corners and the right edge.
    Shape band = Intersect(awning, RoundRect(x, 20, 100.0f / 6 + 0.5f, 40, 0));
    c.Fill(band, stripe);
    // The scallops are centred on the awning's lower edge, 24 + 28 = 52, and are half a stripe in
    // radius, so they just touch each other.
    c.Fill(Circle({x + 50.0f / 6, 52}, 50.0f / 6), (i % 2 == 0) ? Hex(0xE84258) : Hex(0xE6EAF2));
  }
  c.Fill(Intersect(awning, RoundRect(14, 24, 100, 8, 4)), Color{1, 1, 1, 0.3f});
  c.Fill(RoundRect(20, 112, 88, 4, 2), Hex(0x9AA3B8));
}

void Clock(Canvas& c) {
  Shape rim = Circle({64, 66}, 50);
  DropShadow(c, Translate(rim, {0, 3}));
  c.Fill(Capsule({58, 12}, {70, 12}, 6), Hex(0x2F7BEA));
  c.Fill(RoundRect(60, 12, 8, 10, 2), Hex(0x2F7BEA));
  c.Fill(Translate(rim, {0, 4}), Hex(0x1D4FAE));
  c.Fill(rim, Vertical(16, Hex(0x6BBBFF), 116, Hex(0x2F7BEA)));
  c.Fill(Circle({64, 66}, 40), Vertical(26, Hex(0xFFFFFF), 106, Hex(0xE6EBF5)));
  for (int i = 0; i < 12; ++i) {
    float a = static_cast<float>(i) * kPi / 6;
    // Every third tick, at 12, 3, 6 and 9 o'clock, starts further in and is thicker; all of them
    // end 35 pixels from the centre.
    float r0 = (i % 3 == 0) ? 28 : 32;
    Vec d{std::cos(a), std::sin(a)};
    c.Fill(Capsule(Vec{64, 66} + d * r0, Vec{64, 66} + d * 35, i % 3 == 0 ? 2.5f : 1.5f), Hex(0x9AA3B8));
  }
  c.Fill(Capsule({64, 66}, {64, 40}, 4), kInk);
  c.Fill(Capsule({64, 66}, {83, 76}, 4), kInk);
  c.Fill(Circle({64, 66}, 5.5f), Hex(0xFF4D6A));
}

// Gives each drawing its own 128x128 canvas, so a transform left on it cannot reach the next icon.
// The plain function pointer accepts only lambdas without captures. The name becomes part of the
// sprite's path, "Sprites/Icons/coin" for example, which main uses for both the file and the
// manifest key.
void Add(Studio& studio, const std::string& name, void (*draw)(Canvas&)) {
  Canvas c(128, 128);
  draw(c);
  studio.Add("Sprites/Icons/" + name, std::move(c));
}

}  // namespace

void DrawIcons(Studio& studio) {
  Add(studio, "coin", Coin);
  Add(studio, "hammer", Hammer);
  Add(studio, "rocket_h", Rocket);
  Add(studio, "rocket_v", [](Canvas& c) {
    // A quarter turn around the canvas centre points the nose up. No Push or Pop is needed, as
    // this canvas is used for nothing else.
    c.Rotate(-kPi / 2, {64, 64});
    Rocket(c);
  });
  Add(studio, "freeze", Snowflake);
  Add(studio, "piggy", Piggy);
  Add(studio, "sound_on", [](Canvas& c) {
    Badge(c, Hex(0x5BE37D), Hex(0x1FAE4E));
    Speaker(c, kWhite, true);
  });
  // The off icons keep the on icons' layout with a grey badge and a paler glyph, and put the slash
  // on top.
  Add(studio, "sound_off", [](Canvas& c) {
    Badge(c, Hex(0xC3CAD9), Hex(0x8A93A6));
    Speaker(c, Hex(0xF2F4F8), false);
    Slash(c);
  });
  Add(studio, "vibe_on", [](Canvas& c) {
    Badge(c, Hex(0x5AB2FF), Hex(0x2F6FE0));
    Phone(c, kWhite, true);
  });
  Add(studio, "vibe_off", [](Canvas& c) {
    Badge(c, Hex(0xC3CAD9), Hex(0x8A93A6));
    Phone(c, Hex(0xF2F4F8), false);
    Slash(c);
  });
  Add(studio, "ticket", Ticket);
  Add(studio, "star", [](Canvas& c) { StarIcon(c, true); });
  Add(studio, "star_empty", [](Canvas& c) { StarIcon(c, false); });
  Add(studio, "close", Close);
  Add(studio, "check_box", CheckBox);
  Add(studio, "check_mark", CheckMark);
  Add(studio, "pause", [](Canvas& c) {
    Badge(c, Hex(0x5AB2FF), Hex(0x2F6FE0));
    // The bars span x 43 to 58 and 70 to 85, mirrored around 64, and y 38 to 86, centred on the
    // badge's 62.
    c.Fill(RoundRect(43, 38, 15, 48, 5), kWhite);
    c.Fill(RoundRect(70, 38, 15, 48, 5), kWhite);
  });
  Add(studio, "play", [](Canvas& c) {
    Badge(c, Hex(0x5BE37D), Hex(0x1FAE4E));
    PlayTriangle(c, {69, 62}, 27, kWhite);
  });
  Add(studio, "video", Video);
  Add(studio, "finger", Finger);
  Add(studio, "crown", Crown);
  Add(studio, "lock", Lock);
  Add(studio, "gift", Gift);
  Add(studio, "spinner", Spinner);
  Add(studio, "spark", Spark);
  Add(studio, "glow", Glow);
  Add(studio, "circle", [](Canvas& c) { c.Fill(Circle({64, 64}, 62), kWhite); });
  Add(studio, "arrow_left", [](Canvas& c) { Arrow(c, false); });
  Add(studio, "arrow_right", [](Canvas& c) { Arrow(c, true); });
  Add(studio, "share", Share);
  Add(studio, "trophy", Trophy);
  Add(studio, "record", Record);
  Add(studio, "shop", Shop);
  Add(studio, "clock", Clock);
}

}  // namespace art
