// The numbered block faces and the dark block.
#include <string>

#include "shell/BlockPalette.h"
#include "tools/artgen/studio.h"

namespace art {
namespace {

Color FromPalette(const BlockRgba& c) { return Rgb(c.r, c.g, c.b, c.a / 255.0f); }

// The capital height of the number on a 128-unit face, by digit count: long numbers shrink but
// stay legible at half size.
float NumberHeight(size_t digits) {
  static constexpr float kHeights[] = {54, 54, 50, 42, 36, 34, 31};
  return kHeights[digits < 7 ? digits : 6];
}

// A four-pointed twinkle.
void Sparkle(Canvas& canvas, Vec c, float r, Color color) {
  canvas.Fill(Circle(c, r * 0.9f), color.WithAlpha(color.a * 0.25f), r * 0.6f);
  canvas.Fill(Star(c, 4, r, r * 0.28f, -kPi / 2), color);
}

}  // namespace

void DrawBlockFace(Studio& studio, Canvas& canvas, int number, float x, float y, float size) {
  canvas.Push();
  canvas.Translate(x, y);
  canvas.Scale(size / 128.0f);

  const bool dark = number <= 0;
  const int index = dark ? 0 : BlockColorIndex(number);
  Color base = dark ? Hex(0x262B47) : FromPalette(kBlockColors[index]);
  Color top = dark ? Hex(0x333A5E) : Lighten(base, 0.22f);
  Color lip = dark ? Hex(0x121528) : Darken(base, 0.32f);

  Shape body = RoundRect(3, 5, 122, 120, 26);
  Shape face = RoundRect(3, 3, 122, 113, 26);
  canvas.Fill(body, lip);
  canvas.Fill(face, Vertical(6, top, 112, base));
  // Soft gloss over the upper half and a faint light rim.
  canvas.Fill(Intersect(Inflate(face, -5), Ellipse({64, 16}, 66, 34)),
              Vertical(4, Color{1, 1, 1, dark ? 0.10f : 0.30f}, 46, Color{1, 1, 1, 0.0f}));
  canvas.Fill(Outline(Inflate(face, -1.5f), 2.5f), Color{1, 1, 1, dark ? 0.08f : 0.16f});

  if (dark) {
    // An empty, recessed centre so the dark block reads as "no number".
    Shape inner = RoundRect(28, 27, 72, 66, 16);
    canvas.Fill(inner, Hex(0x1B1F38));
    canvas.Fill(Intersect(Outline(inner, 3), HalfPlane({0, 60}, {0, 1})), Color{0, 0, 0, 0.35f});
  } else {
    if (index >= 13) {
      // Grand numbers get a golden inner frame.
      canvas.Fill(Outline(Inflate(face, -7), 3), Rgb(255, 226, 122, 0.85f));
    }
    std::string text = std::to_string(number);
    Color ink = FromPalette(kBlockTextColors[index]);
    bool darkInk = ink.r < 0.5f;
    TextStyle style;
    style.fill = Solid(ink);
    style.maxWidth = 110;
    style.shadow = darkInk ? Color{1, 1, 1, 0.35f} : Darken(base, 0.45f).WithAlpha(0.55f);
    style.shadowDy = 3.5f;
    studio.Text(canvas, text, 64, 60, NumberHeight(text.size()), style);
    if (index >= 9) Sparkle(canvas, {104, 23}, 11, Color{1, 1, 1, 0.95f});
    if (index >= 16) Sparkle(canvas, {22, 98}, 8, Color{1, 1, 1, 0.85f});
  }
  canvas.Pop();
}

void DrawBlocks(Studio& studio) {
  for (int power = 1; power <= 19; ++power) {
    int number = 1 << power;
    Canvas c(128, 128);
    DrawBlockFace(studio, c, number, 0, 0, 128);
    studio.Add("Sprites/Blocks/block_" + std::to_string(number), std::move(c));
  }
  Canvas black(128, 128);
  DrawBlockFace(studio, black, 0, 0, 0, 128);
  studio.Add("Sprites/Blocks/block_black", std::move(black));
}

}  // namespace art
