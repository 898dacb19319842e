#pragma once
// The bold sans-serif face used for every text in the art, rendered into coverage masks.
#include <map>
#include <string>
#include <utility>

#include "tools/artgen/canvas.h"

typedef struct _TTF_Font TTF_Font;

namespace art {

class Font {
 public:
  Font() = default;
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Finds "DejaVu Sans:style=Bold" through fontconfig (or the usual Debian path) and starts TTF.
  bool Open();
  // The text's glyph coverage at this pixel size, with an optional outline grown around it.
  Mask Render(const std::string& text, int size, int outline = 0);

 private:
  TTF_Font* At(int size, int outline);

  std::string path_;
  std::map<std::pair<int, int>, TTF_Font*> fonts_;
};

}  // namespace art
