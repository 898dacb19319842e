// Tournament level badges and the leaderboard row backgrounds.
#include <string>

#include "tools/artgen/studio.h"

namespace art {
namespace {

// light and dark are the ends of the shield's face gradient, lip paints the offset copy that shows
// below it, and ink outlines the number.
struct Metal {
  Color light, dark, lip, ink;
};

const Metal kBronze{Hex(0xF2B27C), Hex(0xB86A35), Hex(0x7E4220), Hex(0x5A2C12)};
const Metal kSilver{Hex(0xF4F7FB), Hex(0xA3AEC2), Hex(0x6B768C), Hex(0x3C4560)};
const Metal kGold{Hex(0xFFE870), Hex(0xF0A020), Hex(0xB36A0C), Hex(0x7A4208)};
const Metal kDiamond{Hex(0xA8F4FF), Hex(0x5A78FF), Hex(0x3A36B0), Hex(0x22206E)};

// Paints back to front: wings, shadow, lip, face, inner panel, gloss, stars, number. Later fills
// cover earlier ones, so moving a step changes what hides what.
Canvas LevelBadge(Studio& studio, int level) {
  const Metal& m = level <= 2 ? kBronze : level <= 4 ? kSilver : level <= 7 ? kGold : kDiamond;
  // The thresholds must match those that pick the metal, or the star count restarts at the wrong
  // level. Level 6 is gold, starts at 5 and gets 6 - 5 + 1 = 2 stars; level 10 gets 3.
  int tierStart = level <= 2 ? 1 : level <= 4 ? 3 : level <= 7 ? 5 : 8;
  int stars = level - tierStart + 1;

  Canvas c(128, 128);
  if (level >= 8) {
    // Diamond badges carry little wings.
    for (float side : {-1.0f, 1.0f}) {
      for (int k = 0; k < 3; ++k) {
        // side mirrors the position here and the angle below, so both wings match. Each further
        // feather sits 6 units out and 13 down, and is shorter.
        Vec at{64 + side * (42 + static_cast<float>(k) * 6), 52 + static_cast<float>(k) * 13};
        c.Fill(Rotate(Ellipse(at, 16 - static_cast<float>(k) * 3, 6), at, side * (0.5f + 0.25f * static_cast<float>(k))),
               Vertical(at.y - 6, Hex(0xE6FBFF), at.y + 6, Hex(0x8FD6FF)));
      }
    }
  }
  Shape shield = Polygon({{64, 10}, {108, 24}, {104, 72}, {64, 118}, {24, 72}, {20, 24}}, 6);
  DropShadow(c, Translate(shield, {0, 4}));
  c.Fill(Translate(shield, {0, 5}), m.lip);
  c.Fill(shield, Vertical(6, m.light, 120, m.dark));
  Shape inner = Inflate(shield, -9);
  c.Fill(inner, Vertical(18, Darken(m.dark, 0.05f), 110, Mix(m.light, m.dark, 0.45f)));
  c.Fill(Intersect(shield, Ellipse({54, 26}, 34, 12)), Color{1, 1, 1, 0.35f});
  if (level >= 8) c.Fill(Star({94, 30}, 4, 9, 2.2f, -kPi / 2), Color{1, 1, 1, 0.95f});

  for (int s = 0; s < stars; ++s) {
    // Centres the row on x = 64 whatever the count: three stars land at 47, 64 and 81, two at 55.5
    // and 72.5.
    float x = 64 + (static_cast<float>(s) - (static_cast<float>(stars) - 1) / 2) * 17;
    Shape star = Star({x, 35}, 5, 8.5f, 4, -kPi / 2, 0.8f);
    c.Fill(Translate(star, {0, 1.5f}), Color{0, 0, 0, 0.25f});
    c.Fill(star, Hex(0xFFF3A0));
  }
  TextStyle style;
  style.fill = Solid({1, 1, 1, 1});
  style.outline = m.ink;
  style.outlineWidth = 4;
  style.shadow = Color{0, 0, 0, 0.3f};
  style.shadowDy = 3;
  style.maxWidth = 64;
  studio.Text(c, std::to_string(level), 64, 72, 34, style);
  return c;
}

Canvas RankRow(Color light, Color dark, Color lip) {
  Canvas c(256, 96);
  // The row ends at y = 83 and its lip, shifted by 6, at 89, so both fit in the 96-pixel height.
  Shape row = RoundRect(5, 5, 246, 78, 22);
  DropShadow(c, Translate(row, {0, 5}), 3, 3, 0.25f);
  c.Fill(Translate(row, {0, 6}), lip);
  c.Fill(row, Vertical(5, light, 83, dark));
  c.Fill(Intersect(Inflate(row, -4), RoundRect(9, 9, 238, 20, 12)),
         Vertical(9, Color{1, 1, 1, 0.35f}, 29, Color{1, 1, 1, 0.04f}));
  return c;
}

}  // namespace

void DrawBadges(Studio& studio) {
  for (int level = 1; level <= 10; ++level) {
    studio.Add("Sprites/LevelMarks/level_" + std::to_string(level), LevelBadge(studio, level));
  }
  const Border rowBorder{40, 40, 40, 40};
  studio.Add("Sprites/Ranking/ranker_0", RankRow(Hex(0xFFE870), Hex(0xF5B82E), Hex(0xC98A12)), rowBorder);
  studio.Add("Sprites/Ranking/ranker_1", RankRow(Hex(0xF4F7FB), Hex(0xC3CAD8), Hex(0x8E98AE)), rowBorder);
  studio.Add("Sprites/Ranking/ranker_2", RankRow(Hex(0xF7C196), Hex(0xD48A52), Hex(0x9A5A2A)), rowBorder);
  studio.Add("Sprites/Ranking/ranker_3", RankRow(Hex(0xF6F8FC), Hex(0xE3E7F1), Hex(0xC5CCDD)), rowBorder);
}

}  // namespace art
