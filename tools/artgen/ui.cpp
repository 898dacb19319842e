// Buttons, panels, bars, board pieces, the logo and the background. Nine-slice pictures keep
// their corners and edges inside the border insets so they stretch cleanly.
#include <cmath>
#include <string>

#include "tools/artgen/studio.h"

namespace art {
namespace {

const Color kWhite{1, 1, 1, 1};

// 96x96 button, insets left 30, bottom 36, right 30, top 30.
constexpr Border kButtonBorder{30, 36, 30, 30};

// The face ends at y 84 and its darkened copy, 7 px lower, at 91, so a lip shows below the face.
// The shadow moves 3 px further, to 94 of the 96 px canvas; a deeper lip would need a taller
// picture.
Canvas Button(Color light, Color dark) {
  Canvas c(96, 96);
  Shape face = RoundRect(5, 4, 86, 80, 26);
  DropShadow(c, Translate(face, {0, 7}), 3, 3.5f, 0.35f);
  c.Fill(Translate(face, {0, 7}), Darken(dark, 0.3f));
  c.Fill(face, Vertical(6, light, 84, dark));
  c.Fill(Intersect(Inflate(face, -4), RoundRect(9, 8, 78, 22, 14)),
         Vertical(8, Color{1, 1, 1, 0.38f}, 30, Color{1, 1, 1, 0.06f}));
  c.Fill(Outline(Inflate(face, -1), 2), Color{1, 1, 1, 0.12f});
  return c;
}

// Building on Button keeps the same outer shape, so kButtonBorder fits here too. Both stars are
// centred in corner insets (22, 20 lies inside the left and top 30; 76, 70 lies past 66 and 60),
// which keeps them unstretched.
Canvas GoldButton() {
  Canvas c = Button(Hex(0xFFE870), Hex(0xF29B1E));
  c.Fill(Outline(RoundRect(9, 8, 78, 72, 22), 2.5f), Color{1, 0.97f, 0.8f, 0.7f});
  c.Fill(Star({22, 20}, 4, 8, 2, -kPi / 2), Color{1, 1, 1, 0.95f});
  c.Fill(Star({76, 70}, 4, 5, 1.4f, -kPi / 2), Color{1, 1, 1, 0.8f});
  return c;
}

// 160x160 card, insets left 52, bottom 56, right 52, top 48.
constexpr Border kPanelBorder{52, 56, 52, 48};

// The insets must clear the 32 px corners: the left ones end at x 42 (inset 52), the top ones at y
// 40 (inset 48), and the lip's lower ones start at y 118 (inset from 104).
Canvas Panel(Color top, Color bottom, Color lip, Color rim) {
  Canvas c(160, 160);
  Shape card = RoundRect(10, 8, 140, 136, 32);
  c.Shadow(card, {0, 8}, 9, Color{0, 0, 0.06f, 0.45f});
  c.Fill(Translate(card, {0, 6}), lip);
  c.Fill(card, Vertical(8, top, 144, bottom));
  c.Fill(Outline(Inflate(card, -1.5f), 3), rim);
  return c;
}

// The title ribbon: a band with folded tails, insets 56 on every side.
Canvas Header() {
  Canvas c(160, 160);
  Shape band = RoundRect(22, 42, 116, 68, 12);
  Shape tailL = Polygon({{0, 60}, {40, 60}, {40, 126}, {0, 126}, {14, 93}}, 2);
  Shape tailR = Polygon({{160, 60}, {120, 60}, {120, 126}, {160, 126}, {146, 93}}, 2);
  // One shadow for the union, so the places where tails and band overlap are not darkened twice.
  DropShadow(c, Union({band, tailL, tailR}), 5, 5, 0.35f);
  c.Fill(tailL, Vertical(60, Hex(0xD93050), 126, Hex(0xB0223F)));
  c.Fill(tailR, Vertical(60, Hex(0xD93050), 126, Hex(0xB0223F)));
  // The folds start at y 104 but the band, filled after them, covers down to 110; only the part
  // hanging below it stays visible. Tails and folds end 40 px from the sides, inside the 56 px
  // insets.
  c.Fill(Polygon({{22, 104}, {40, 104}, {40, 126}}), Hex(0x7E1530));
  c.Fill(Polygon({{138, 104}, {120, 104}, {120, 126}}), Hex(0x7E1530));
  c.Fill(band, Vertical(42, Hex(0xFF6F85), 110, Hex(0xE9405E)));
  c.Fill(Intersect(band, RoundRect(22, 42, 116, 14, 6)), Color{1, 1, 1, 0.22f});
  c.Fill(Intersect(band, RoundRect(22, 102, 116, 8, 0)), Color{0.4f, 0, 0.1f, 0.2f});
  return c;
}

Canvas FrameCell() {
  Canvas c(128, 128);
  Shape cell = RoundRect(5, 5, 118, 118, 22);
  c.Fill(cell, Vertical(5, Color{1, 1, 1, 0.08f}, 123, Color{1, 1, 1, 0.045f}));
  // The two half planes meet at y 64 with opposite normals, so the same ring gets a dark half and
  // a light half without overlap.
  c.Fill(Intersect(Outline(Inflate(cell, -1.5f), 3), HalfPlane({0, 64}, {0, 1})), Color{0, 0, 0.05f, 0.22f});
  c.Fill(Intersect(Outline(Inflate(cell, -1.5f), 3), HalfPlane({0, 64}, {0, -1})), Color{1, 1, 1, 0.06f});
  return c;
}

Canvas BoardBackground() {
  Canvas c(128, 128);
  Shape board = RoundRect(8, 6, 112, 112, 28);
  c.Shadow(board, {0, 6}, 7, Color{0, 0, 0.04f, 0.5f});
  c.Fill(board, Vertical(6, Hex(0x1A2246), 118, Hex(0x141A38)));
  c.Fill(Outline(Inflate(board, -1.5f), 3), Color{0.45f, 0.55f, 1.0f, 0.35f});
  return c;
}

Canvas BarBackground() {
  Canvas c(96, 40);
  Shape bar = RoundRect(2, 2, 92, 36, 18);
  c.Fill(bar, Hex(0x10162F));
  // Taking away the bar moved 4 px down leaves a thin crescent along the top edge, which reads as
  // an inner shadow.
  c.Fill(Subtract(bar, Translate(bar, {0, 4})), Color{0, 0, 0, 0.45f});
  c.Fill(Outline(bar, 2.5f), Hex(0x34407A));
  return c;
}

// Uses the canvas size and insets of BarBackground, with the shape 3 px further in on each side (5
// against 2), so the trough's rim still shows when both are laid over the same rectangle.
Canvas BarFill() {
  Canvas c(96, 40);
  Shape bar = RoundRect(5, 5, 86, 30, 15);
  c.Fill(bar, Vertical(5, Hex(0x8CF57A), 35, Hex(0x27B851)));
  c.Fill(Intersect(bar, RoundRect(12, 9, 72, 7, 3.5f)), Color{1, 1, 1, 0.45f});
  c.Fill(Intersect(Outline(bar, 2), HalfPlane({0, 20}, {0, -1})), Color{0, 0.3f, 0.1f, 0.35f});
  return c;
}

Canvas DeadLine() {
  Canvas c(512, 16);
  for (int i = 0; i < 16; ++i) {
    // Sixteen steps of 32 px fill the 512 px exactly. Each 22 px dash has 5 px free on both sides,
    // so the 10 px gap also holds where copies are set end to end.
    float x = static_cast<float>(i) * 32 + 5;
    Shape dash = RoundRect(x, 5, 22, 6, 3);
    c.Fill(dash, Color{1, 0.25f, 0.3f, 0.45f}, 3);
    c.Fill(dash, Vertical(5, Hex(0xFF7583), 11, Hex(0xE8364A)));
  }
  return c;
}

Canvas LaneHighlight() {
  Canvas c(128, 512);
  c.Fill(RoundRect(0, 0, 128, 512, 0), [](Vec p) {
    // Distance from the lane's middle: 0 at the centre, 1 at either side.
    float x = std::fabs(p.x - 64) / 64;
    // The glow falls from 0.30 in the middle to about 0.015 at the sides, with a faint rail added
    // roughly 55 to 60 px from the centre.
    float across = std::exp(-x * x * 3.0f) * 0.30f + (x > 0.86f && x < 0.94f ? 0.10f : 0.0f);
    float end = std::min({1.0f, p.y / 70.0f, (512 - p.y) / 40.0f});
    end = std::max(0.0f, end);
    // The ends fade over 70 px at the top and 40 px at the bottom, and end * (2 - end) eases the
    // ramp: at y 35, end is 0.5 and the factor 0.75, so the centre has alpha 0.225.
    return Color{0.75f, 0.88f, 1.0f, across * end * (2 - end)};
  });
  return c;
}

// `at` is the top of the bolt, not its centre, and the points run 30 units down from it: at y 14
// with s 2.3 the tip reaches y 83.
void Lightning(Canvas& c, Vec at, float s) {
  std::vector<Vec> pts{{6, 0}, {-8, 14}, {-1, 14}, {-6, 30}, {9, 10}, {2, 10}, {7, 0}};
  for (Vec& p : pts) p = at + p * s;
  Shape bolt = Polygon(pts, 0.6f * s);
  DropShadow(c, bolt, 3, 3);
  c.Fill(Inflate(bolt, 2.5f * s / 2), Hex(0x1B2147));
  c.Fill(bolt, Vertical(at.y, Hex(0xFFF3A0), at.y + 30 * s, Hex(0xFFB020)));
}

Canvas Logo(Studio& studio) {
  Canvas c(512, 256);
  // Two tilted blocks behind the name.
  auto block = [&](int number, float x, float y, float size, float angle) {
    // Push and Pop keep each tilt to its own block; without them it would carry over to the next
    // blocks and the lettering. The turn is about the block's centre, so x, y and size describe it
    // untilted.
    c.Push();
    c.Rotate(angle, {x + size / 2, y + size / 2});
    DropShadow(c, RoundRect(x + 4, y + 4, size - 8, size - 8, size * 0.2f), 6, 6, 0.4f);
    DrawBlockFace(studio, c, number, x, y, size);
    c.Pop();
  };
  block(2048, 30, 6, 104, -0.26f);
  block(256, 386, 8, 96, 0.2f);
  block(8, 446, 174, 56, 0.3f);
  Lightning(c, {238, 14}, 2.3f);

  TextStyle style;
  // The gradient is set in canvas coordinates, not relative to the text: the name is 80 tall
  // around y 136, so it spans 96 to 176. Move both together.
  style.fill = Vertical(100, Hex(0xFFF7C2), 170, Hex(0xFFB42E));
  // Leaves 30 px on each side of the 512 px canvas. Studio::Text measures the bare glyphs, so the
  // outline needs that room.
  style.maxWidth = 452;
  style.outline = Hex(0x1B2147);
  style.outlineWidth = 7;
  style.shadow = Color{0, 0, 0.05f, 0.55f};
  style.shadowDy = 9;
  studio.Text(c, "VOLTARA", 256, 136, 80, style);

  TextStyle tag;
  tag.fill = Solid(Hex(0xDDF3FF));
  tag.outline = Hex(0x1B2147);
  tag.outlineWidth = 4;
  studio.Text(c, "DROP  \u2022  MERGE  \u2022  SCORE", 262, 212, 17, tag);
  return c;
}

Canvas Background() {
  Canvas c(750, 1334);
  c.Fill(RoundRect(0, 0, 750, 1334, 0), Vertical(0, Hex(0x1C2656), 1334, Hex(0x0B1029)));
  // The glow's alpha reaches 0 at the circle's own radius, so no rim shows.
  c.Fill(Circle({375, 300}, 620), Radial({375, 300}, 620, Color{0.35f, 0.45f, 1.0f, 0.16f}, Color{0.35f, 0.45f, 1.0f, 0}));
  // A faint scatter of blocks on a loose grid (fixed seed, so the picture never changes).
  unsigned seed = 1234567u;
  auto next = [&seed]() {
    // Unsigned arithmetic wraps by definition, which the sequence relies on. The lowest 8 bits are
    // dropped because they repeat soonest in such a generator; the next 16 give a value from 0 to
    // 1 inclusive.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f;
  };
  for (int row = 0; row < 12; ++row) {
    for (int col = 0; col < 7; ++col) {
      float skip = next();
      float jx = next(), jy = next(), rs = next(), ang = next();
      // All five numbers are drawn before this test, so a skipped place uses up as many as a
      // filled one, and changing the threshold leaves the remaining tiles where they were.
      if (skip < 0.42f) continue;
      float size = 46 + rs * 44;
      // Odd rows shift 50 px to break up the columns. Starting at -30 and -20 lets tiles be cut by
      // the picture's edge instead of leaving a margin.
      float x = static_cast<float>(col) * 118 - 30 + jx * 40 + static_cast<float>(row % 2) * 50;
      float y = static_cast<float>(row) * 118 - 20 + jy * 40;
      Shape tile = Rotate(RoundRect(x, y, size, size, size * 0.24f), {x + size / 2, y + size / 2}, (ang - 0.5f) * 0.6f);
      // Shares rs with the size, so larger tiles are also stronger: alpha 0.02 at 46 px, 0.048 at
      // 90 px.
      float alpha = 0.02f + 0.028f * rs;
      c.Fill(tile, Color{0.7f, 0.8f, 1.0f, alpha});
      c.Fill(Outline(Inflate(tile, -2), 2), Color{0.8f, 0.88f, 1.0f, alpha * 0.9f});
    }
  }
  return c;
}

}  // namespace

// Each border belongs to the geometry of its drawing function, so a change to corners, lips or
// tails there has to be checked against the insets given here. Pictures added without one get zero
// insets.
void DrawUi(Studio& studio) {
  studio.Add("Sprites/UI/button_gray", Button(Hex(0xCDD3E1), Hex(0x8E98AF)), kButtonBorder);
  studio.Add("Sprites/UI/button_orange", Button(Hex(0xFFC35A), Hex(0xFF8420)), kButtonBorder);
  studio.Add("Sprites/UI/button_green", Button(Hex(0x7CEB8C), Hex(0x25B653)), kButtonBorder);
  studio.Add("Sprites/UI/button_blue", Button(Hex(0x6EC2FF), Hex(0x2F72EA)), kButtonBorder);
  studio.Add("Sprites/UI/button_purple", Button(Hex(0xC38BFF), Hex(0x7A3CF0)), kButtonBorder);
  studio.Add("Sprites/UI/btn_premium_gold", GoldButton(), kButtonBorder);
  studio.Add("Sprites/UI/panel", Panel(Hex(0xFFFFFF), Hex(0xECEFF7), Hex(0xC3CADC), Color{1, 1, 1, 0.6f}),
             kPanelBorder);
  studio.Add("Sprites/UI/panel_dark", Panel(Hex(0x2A3462), Hex(0x1E2649), Hex(0x111631), Color{0.6f, 0.7f, 1, 0.18f}),
             kPanelBorder);
  studio.Add("Sprites/UI/panel_header", Header(), {56, 56, 56, 56});
  studio.Add("Sprites/UI/frame_cell", FrameCell());
  studio.Add("Sprites/UI/board_bg", BoardBackground(), {40, 40, 40, 40});
  // A flat colour looks the same at any stretch, so 8 x 8 is enough.
  Canvas white(8, 8);
  white.Clear(kWhite);
  studio.Add("Sprites/UI/white", std::move(white));
  studio.Add("Sprites/UI/bar_bg", BarBackground(), {18, 18, 18, 18});
  studio.Add("Sprites/UI/bar_fill", BarFill(), {18, 18, 18, 18});
  studio.Add("Sprites/UI/dead_line", DeadLine());
  studio.Add("Sprites/UI/lane_highlight", LaneHighlight());
  studio.Add("Sprites/UI/logo", Logo(studio));
  studio.Add("Sprites/UI/background", Background());
}

}  // namespace art
