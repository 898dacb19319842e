// Thirty friendly avatar faces: six kinds of head, each in five variants of colour, eyes, mouth
// and accessory, so that no two are alike.
#include <string>

#include "tools/artgen/studio.h"

namespace art {
namespace {

// The order is part of the data: DrawAvatars casts 0 to 5 straight to this enum and uses the same
// number to pick a row of kFur, so reordering or inserting a kind means changing kFur and the
// modulus there too.
enum class Kind { Cat, Bear, Bunny, Frog, Robot, Monster };

const Color kInk = Hex(0x2B2740);

const unsigned kBackgrounds[10] = {0x7FD3FF, 0xFFB86B, 0xB69CFF, 0x86E3A5, 0xFF9EB5,
                                   0xFFE27A, 0x8AA8FF, 0x6FE0D2, 0xFFA08A, 0xD59CF0};

// Head colours per kind, one per variant.
const unsigned kFur[6][5] = {
    {0xFFB35C, 0xB9C0CF, 0x5A5F73, 0xFFE0B0, 0xE89A6A},  // cat
    {0xB97A4F, 0xF2D3A8, 0x6E4B36, 0xFFFFFF, 0xD9A066},  // bear
    {0xFFFFFF, 0xF2DDE6, 0xC9B7A4, 0xDCD6F5, 0xA8A8B8},  // bunny
    {0x6CD46F, 0x9BE07A, 0x3FB8A0, 0xB6E35A, 0x4FA3E0},  // frog
    {0xC9D3E6, 0x9FD8F2, 0xF2C46B, 0xE9A0C8, 0xA8E6B8},  // robot
    {0xA57BFF, 0xFF7FB0, 0x59C9F2, 0xFF9A4D, 0x7FE0A0},  // monster
};

// The whole recipe for one face. Robots read two fields their own way: only eyes value 2 changes
// their eyes, and mouth sets the width of a bar instead of a shape.
struct Look {
  Kind kind;
  Color fur;
  Color background;
  int eyes;       // 0 dots, 1 big, 2 happy, 3 wink
  int mouth;      // 0 smile, 1 open, 2 "o", 3 cat mouth
  int accessory;  // 0 none, 1 blush, 2 bow, 3 glasses, 4 party hat
};

// Draws one eye centred on `at`. `right` matters only to the wink, which closes the right eye and
// leaves the left a dot; a style outside 0 to 2 also ends up as the wink.
void Eye(Canvas& c, Vec at, int style, bool right) {
  switch (style) {
    case 0:
      c.Fill(Circle(at, 6), kInk);
      c.Fill(Circle(at + Vec{-2, -2}, 2), Color{1, 1, 1, 1});
      break;
    case 1:
      c.Fill(Circle(at, 10.5f), Color{1, 1, 1, 1});
      c.Fill(Circle(at + Vec{1, 1}, 6.5f), kInk);
      c.Fill(Circle(at + Vec{-1, -1.5f}, 2.4f), Color{1, 1, 1, 1});
      break;
    case 2:
      c.Fill(Arc(at + Vec{0, 3}, 7, kPi * 1.1f, kPi * 1.9f, 4.5f), kInk);
      break;
    default:
      if (right) {
        c.Fill(Arc(at + Vec{0, 3}, 7, kPi * 1.1f, kPi * 1.9f, 4.5f), kInk);
      } else {
        c.Fill(Circle(at, 6.5f), kInk);
        c.Fill(Circle(at + Vec{-2, -2}, 2), Color{1, 1, 1, 1});
      }
  }
}

void Mouth(Canvas& c, Vec at, int style) {
  switch (style) {
    case 0:
      c.Fill(Arc(at + Vec{0, -6}, 10, kPi * 0.18f, kPi * 0.82f, 4.2f), kInk);
      break;
    case 1: {
      Shape open = Intersect(Circle(at + Vec{0, -2}, 11), HalfPlane(at + Vec{0, -2}, {0, -1}));
      c.Fill(open, Hex(0x8A2A3F));
      // The tongue is cut to the mouth opening, since its circle reaches lower than the mouth
      // does.
      c.Fill(Intersect(open, Circle(at + Vec{0, 9}, 7)), Hex(0xFF7F9A));
      break;
    }
    case 2:
      c.Fill(Ellipse(at, 5, 6), Hex(0x8A2A3F));
      break;
    default:
      c.Fill(Arc(at + Vec{-5.5f, -3}, 5.5f, kPi * 0.05f, kPi * 0.95f, 3.5f), kInk);
      c.Fill(Arc(at + Vec{5.5f, -3}, 5.5f, kPi * 0.05f, kPi * 0.95f, 3.5f), kInk);
  }
}

// Drawn last, over the finished face, and placed from the eye positions and `top`, so it follows
// whatever head Avatar chose. Kinds without a case, 0 included, draw nothing.
void Accessory(Canvas& c, int kind, Vec leftEye, Vec rightEye, float top) {
  switch (kind) {
    case 1:
      for (float side : {-1.0f, 1.0f}) {
        // Both cheeks take their height from the left eye, which relies on the two eyes being
        // level.
        Vec cheek{64 + side * 29, leftEye.y + 15};
        c.Fill(Ellipse(cheek, 8, 5), Color{1, 0.35f, 0.5f, 0.45f}, 1.5f);
      }
      break;
    case 2: {
      Vec knot{86, top + 6};
      c.Fill(Polygon({knot, knot + Vec{-16, -10}, knot + Vec{-16, 10}}, 3), Hex(0xFF4D7A));
      c.Fill(Polygon({knot, knot + Vec{16, -10}, knot + Vec{16, 10}}, 3), Hex(0xFF4D7A));
      c.Fill(Circle(knot, 5.5f), Hex(0xE6335F));
      break;
    }
    case 3:
      c.Fill(Outline(Circle(leftEye, 12.5f), 3.5f), kInk);
      c.Fill(Outline(Circle(rightEye, 12.5f), 3.5f), kInk);
      c.Fill(Circle(leftEye, 11), Color{0.7f, 0.9f, 1, 0.25f});
      c.Fill(Circle(rightEye, 11), Color{0.7f, 0.9f, 1, 0.25f});
      // The bridge starts 12 in from each eye centre, so it stretches with the spacing: x 62 to 66
      // for eyes at 50 and 78, but 54 to 74 for the frog's at 42 and 86.
      c.Fill(Capsule(leftEye + Vec{12, -2}, rightEye + Vec{-12, -2}, 1.8f), kInk);
      break;
    case 4: {
      // The tilt applies to everything drawn until Pop, so the hat, its stripes and the pompom
      // lean as one.
      c.Push();
      c.Rotate(0.32f, {64, top});
      Shape hat = Polygon({{48, top + 8}, {80, top + 8}, {64, top - 30}}, 2);
      c.Fill(hat, Vertical(top - 30, Hex(0x5AB2FF), top + 8, Hex(0x2F72EA)));
      // The stripes run from x 40 to 90, wider than the hat's 48 to 80 base, and are trimmed to
      // its outline.
      c.Fill(Intersect(hat, Capsule({40, top - 4}, {90, top - 14}, 3)), Hex(0xFFE27A));
      c.Fill(Intersect(hat, Capsule({40, top + 8}, {90, top - 2}, 3)), Hex(0xFF6F85));
      c.Fill(Circle({64, top - 31}, 6), Hex(0xFFE27A));
      c.Pop();
      break;
    }
    default:
      break;
  }
}

// Paints back to front: disc, ears or antenna, head, muzzle or face plate, eyes and mouth,
// accessory. The first switch picks the head shape and anchor points; the second adds details that
// must lie on top of the head and may move the mouth again.
Canvas Avatar(const Look& look) {
  Canvas c(128, 128);
  Shape disc = Circle({64, 64}, 62);
  c.Fill(disc, Vertical(2, Lighten(look.background, 0.25f), 126, look.background));
  c.Fill(Outline(Inflate(disc, -2), 4), Color{1, 1, 1, 0.35f});

  Color fur = look.fur;
  Color shade = Darken(fur, 0.18f);
  Color inner = Mix(fur, Hex(0xFF9DBB), 0.6f);
  Vec leftEye{50, 70}, rightEye{78, 70};
  Vec mouth{64, 90};
  float top = 36;  // where hats and bows sit
  Shape head = Circle({64, 72}, 38);

  switch (look.kind) {
    case Kind::Cat: {
      head = Ellipse({64, 76}, 40, 34);
      for (float side : {-1.0f, 1.0f}) {
        auto X = [side](float x) { return 64 + side * (x - 64); };
        // Ears go down before the head is filled, so the head hides their lower edges.
        c.Fill(Polygon({{X(28), 60}, {X(32), 22}, {X(60), 46}}, 3), shade);
        c.Fill(Polygon({{X(35), 54}, {X(37), 32}, {X(52), 46}}, 1), inner);
      }
      top = 44;
      break;
    }
    case Kind::Bear:
      for (float side : {-1.0f, 1.0f}) {
        c.Fill(Circle({64 + side * 30, 42}, 14), shade);
        c.Fill(Circle({64 + side * 30, 42}, 7), inner);
      }
      break;
    case Kind::Bunny:
      head = Ellipse({64, 80}, 37, 33);
      for (float side : {-1.0f, 1.0f}) {
        Vec ear{64 + side * 17, 34};
        c.Fill(Rotate(Ellipse(ear, 10, 27), ear, side * 0.22f), shade);
        c.Fill(Rotate(Ellipse(ear + Vec{0, 3}, 5, 19), ear, side * 0.22f), inner);
      }
      leftEye = {50, 76};
      rightEye = {78, 76};
      mouth = {64, 96};
      top = 48;
      break;
    case Kind::Frog:
      // The two bumps share their centres with the eyes set below; move them together.
      head = Union({Ellipse({64, 82}, 44, 30), Circle({42, 56}, 16), Circle({86, 56}, 16)});
      leftEye = {42, 56};
      rightEye = {86, 56};
      mouth = {64, 94};
      top = 40;
      break;
    case Kind::Robot:
      c.Fill(Capsule({64, 40}, {64, 22}, 3), Hex(0x8A93A6));
      c.Fill(Circle({64, 20}, 7), Hex(0xFF4D6A));
      c.Fill(RoundRect(14, 62, 12, 24, 4), shade);
      c.Fill(RoundRect(102, 62, 12, 24, 4), shade);
      head = RoundRect(24, 40, 80, 66, 16);
      top = 40;
      break;
    case Kind::Monster:
      for (float side : {-1.0f, 1.0f}) {
        auto X = [side](float x) { return 64 + side * (x - 64); };
        c.Fill(Polygon({{X(40), 46}, {X(34), 20}, {X(56), 40}}, 3), Hex(0xFFF1D6));
      }
      head = SmoothUnion(Circle({64, 74}, 36), Ellipse({64, 96}, 42, 18), 8);
      top = 40;
      break;
  }

  DropShadow(c, head, 3, 3, 0.22f);
  // The gradient spans the head's own bounds, so a flat head and a tall one both run from light to
  // shade.
  c.Fill(head, Vertical(head.bounds.y0, Lighten(fur, 0.12f), head.bounds.y1, shade));
  c.Fill(Intersect(head, Ellipse({56, head.bounds.y0 + 10}, 26, 9)), Color{1, 1, 1, 0.25f});

  // Muzzles and face plates.
  switch (look.kind) {
    case Kind::Bear:
      c.Fill(Ellipse({64, 90}, 17, 13), Lighten(fur, 0.45f));
      c.Fill(Ellipse({64, 83}, 6, 4), kInk);
      mouth = {64, 95};
      break;
    case Kind::Cat:
      c.Fill(Polygon({{60, 82}, {68, 82}, {64, 87}}, 1.5f), Hex(0xFF7F9A));
      for (float side : {-1.0f, 1.0f}) {
        c.Fill(Capsule({64 + side * 20, 86}, {64 + side * 36, 82}, 1.3f), kInk.WithAlpha(0.6f));
        c.Fill(Capsule({64 + side * 20, 90}, {64 + side * 36, 92}, 1.3f), kInk.WithAlpha(0.6f));
      }
      mouth = {64, 94};
      break;
    case Kind::Robot:
      c.Fill(RoundRect(34, 54, 60, 34, 10), Color{0.12f, 0.14f, 0.26f, 0.85f});
      leftEye = {50, 70};
      rightEye = {78, 70};
      mouth = {64, 98};
      break;
    case Kind::Bunny:
      c.Fill(Ellipse({64, 88}, 5, 3.5f), Hex(0xFF7F9A));
      mouth = {64, 99};
      break;
    // Frog and Monster keep the mouth position they already have, y 94 and y 90.
    default:
      break;
  }

  if (look.kind == Kind::Robot) {
    // Glowing screen eyes.
    Color glow = Hex(0x7CF5FF);
    if (look.eyes == 2) {
      c.Fill(Arc(leftEye + Vec{0, 3}, 7, kPi * 1.1f, kPi * 1.9f, 4.5f), glow);
      c.Fill(Arc(rightEye + Vec{0, 3}, 7, kPi * 1.1f, kPi * 1.9f, 4.5f), glow);
    } else {
      c.Fill(Circle(leftEye, 7), glow.WithAlpha(0.3f), 3);
      c.Fill(Circle(rightEye, 7), glow.WithAlpha(0.3f), 3);
      c.Fill(RoundRect(leftEye.x - 5, leftEye.y - 6, 10, 12, 4), glow);
      c.Fill(RoundRect(rightEye.x - 5, rightEye.y - 6, 10, 12, 4), glow);
    }
    // The bar grows from 14 to 26 wide as mouth goes from 0 to 3, and stays centred on x 64.
    float w = 14.0f + static_cast<float>(look.mouth) * 4;
    c.Fill(RoundRect(64 - w / 2, mouth.y - 4, w, 8, 4), Hex(0x3C4466));
  } else {
    Eye(c, leftEye, look.eyes, false);
    Eye(c, rightEye, look.eyes, true);
    Mouth(c, mouth, look.mouth);
  }
  Accessory(c, look.accessory, leftEye, rightEye, top);
  return c;
}

}  // namespace

void DrawAvatars(Studio& studio) {
  for (int i = 0; i < 30; ++i) {
    // Kinds cycle fastest: avatar 20 is kind 2, variant 3, a bunny with fur 0xDCD6F5, background
    // 7, eyes 1, mouth 3 and accessory 2, the bow.
    int kind = i % 6, variant = i / 6;
    Look look;
    look.kind = static_cast<Kind>(kind);
    look.fur = Hex(kFur[kind][variant]);
    // Steps of 3 and 7 share no factor with 10, so the five variants of a kind get different
    // backgrounds, as do the six kinds within a variant.
    look.background = Hex(kBackgrounds[(kind * 3 + variant * 7) % 10]);
    // Variants 0 and 4 of a kind repeat both eyes and mouth; fur, background and accessory tell
    // them apart.
    look.eyes = (variant + kind) % 4;
    look.mouth = (variant * 3 + kind) % 4;
    // With five variants and a modulus of 5, each kind gets every accessory exactly once.
    look.accessory = (variant + kind * 2) % 5;
    studio.Add("Sprites/Avatars/avatar_" + std::to_string(i), Avatar(look));
  }
}

}  // namespace art
