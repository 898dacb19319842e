#pragma once
// The set of pictures being made, with the helpers every picture shares (text, shadows, the block
// face), and the drawing passes that fill it.
#include <array>
#include <string>
#include <vector>

#include "tools/artgen/canvas.h"
#include "tools/artgen/font.h"

namespace art {

// Nine-slice insets in pixels: left, bottom, right, top.
using Border = std::array<int, 4>;

struct Sprite {
  std::string path;  // relative to Resources, without ".png"
  Canvas image;
  Border border{0, 0, 0, 0};
};

struct TextStyle {
  Paint fill = Solid({1, 1, 1, 1});
  float maxWidth = 0;          // squeeze horizontally beyond this width (0: no limit)
  Color outline{0, 0, 0, 0};   // drawn when alpha > 0
  int outlineWidth = 0;
  Color shadow{0, 0, 0, 0};    // drawn when alpha > 0, below the text
  float shadowDy = 0;
  bool fitInk = true;          // scale so the drawn ink is exactly `height` tall (else: font size)
};

class Studio {
 public:
  explicit Studio(Font& font) : font_(font) {}

  void Add(std::string path, Canvas image, Border border = {0, 0, 0, 0});
  const std::vector<Sprite>& Sprites() const { return sprites_; }

  // Text whose capital/digit height is `height`, centred on (cx, cy) in the canvas's local units.
  void Text(Canvas& canvas, const std::string& text, float cx, float cy, float height, const TextStyle& style);

 private:
  Font& font_;
  std::vector<Sprite> sprites_;
};

// A soft drop shadow under a shape, the same for every icon.
void DropShadow(Canvas& canvas, const Shape& shape, float dy = 4, float blur = 4, float alpha = 0.28f);
// The block face for `number` (0: the dark face) in the square (x, y, size) of local units.
void DrawBlockFace(Studio& studio, Canvas& canvas, int number, float x, float y, float size);

void DrawBlocks(Studio& studio);
void DrawIcons(Studio& studio);
void DrawUi(Studio& studio);
void DrawAvatars(Studio& studio);
void DrawBadges(Studio& studio);
void DrawMaps(Studio& studio);

}  // namespace art
