// The stage boards: for map 0 (the full board) and each shaped map of stage/MapShapes, the board
// artwork (the blocked cells walled off) and its neon outline. Both are drawn at half the board's
// size (65 px a cell, 325 x 390 for the 5 x 6 board) and scaled up by the game. The neon is drawn
// white so the game tints it per state (open, warning, ceremony).
#include <string>

#include "stage/MapShapes.h"
#include "tools/artgen/studio.h"

namespace art {
namespace {

constexpr int kLanes = 5;
constexpr int kRows = 6;
constexpr float kCell = 65.0f;

bool Playable(int map, int x, int y) {
  if (x < 0 || x >= kLanes || y < 0 || y >= kRows) return false;
  return !MapShapes::IsFixed(map, x + kLanes * y);
}

// Pixel rectangle of a board cell; rows count from the bottom, pictures from the top.
float Left(int x) { return kCell * x; }
float Top(int y) { return kCell * (kRows - 1 - y); }

Canvas Artwork(int map) {
  Canvas c(static_cast<int>(kCell * kLanes), static_cast<int>(kCell * kRows));
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kLanes; ++x) {
      if (Playable(map, x, y)) continue;
      // A wall tile: a dark recessed plate with diagonal hatching, so it never reads as a cell.
      Shape plate = RoundRect(Left(x) + 2, Top(y) + 2, kCell - 4, kCell - 4, 9);
      c.Fill(plate, Vertical(Top(y), Hex(0x0B0F22), Top(y) + kCell, Hex(0x151B36)));
      std::vector<Shape> stripes;
      for (int i = -2; i <= 3; ++i) {
        const float o = i * 16.0f;
        stripes.push_back(Capsule({Left(x) + o, Top(y) + kCell}, {Left(x) + o + kCell, Top(y)}, 2.2f));
      }
      c.Fill(Intersect(Union(stripes), Inflate(plate, -5)), Color{0.55f, 0.62f, 1.0f, 0.10f});
      c.Fill(Outline(Inflate(plate, -1), 2), Color{0, 0, 0, 0.45f});
    }
  }
  return c;
}

// The edges between the playable shape and the rest, as a glowing white line.
Canvas Neon(int map) {
  Canvas c(static_cast<int>(kCell * kLanes), static_cast<int>(kCell * kRows));
  const float inset = 4.0f;
  std::vector<Shape> lines;
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kLanes; ++x) {
      if (!Playable(map, x, y)) continue;
      const float l = Left(x) + inset, r = Left(x) + kCell - inset;
      const float t = Top(y) + inset, b = Top(y) + kCell - inset;
      // An open side runs past the cell's corner where the shape goes on, so that straight runs
      // overlap and inner corners meet the neighbour's line.
      const float el = Left(x) - inset, er = Left(x) + kCell + inset, et = Top(y) - inset, eb = Top(y) + kCell + inset;
      if (!Playable(map, x - 1, y)) lines.push_back(Capsule({l, Playable(map, x, y + 1) ? et : t}, {l, Playable(map, x, y - 1) ? eb : b}, 1.6f));
      if (!Playable(map, x + 1, y)) lines.push_back(Capsule({r, Playable(map, x, y + 1) ? et : t}, {r, Playable(map, x, y - 1) ? eb : b}, 1.6f));
      if (!Playable(map, x, y + 1)) lines.push_back(Capsule({Playable(map, x - 1, y) ? el : l, t}, {Playable(map, x + 1, y) ? er : r, t}, 1.6f));
      if (!Playable(map, x, y - 1)) lines.push_back(Capsule({Playable(map, x - 1, y) ? el : l, b}, {Playable(map, x + 1, y) ? er : r, b}, 1.6f));
    }
  }
  if (lines.empty()) return c;
  Shape outline = Union(lines);
  c.Fill(Inflate(outline, 3.5f), Color{1, 1, 1, 0.35f}, 5.0f);
  c.Fill(outline, Color{1, 1, 1, 1});
  return c;
}

}  // namespace

void DrawMaps(Studio& studio) {
  for (int map = 0; map <= MapShapes::kCount; ++map) {
    studio.Add("Sprites/Maps/map_" + std::to_string(map), Artwork(map));
    studio.Add("Sprites/Maps/map_" + std::to_string(map) + "_neon", Neon(map));
  }
}

}  // namespace art
