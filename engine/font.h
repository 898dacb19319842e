#pragma once
// Fonts found through fontconfig and opened with SDL2_ttf, one per face and pixel size (drawn
// through a few opened faces of each file that change size as needed). Sizes are reference
// pixels: at 1:1 a font of size 30 measures 30 reference units tall (the renderer opens the same
// face at the target's pixel size when it draws, so text stays sharp when scaled).
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/math.h"

typedef struct _TTF_Font TTF_Font;

namespace eng {

enum class FontFace { Bold, Regular, Hangul };

class Font {
 public:
  // The metrics come from `ttf`, a face of this font's file at pixelSize.
  Font(FontFace face, int pixelSize, TTF_Font* ttf);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  FontFace Face() const { return face_; }
  int PixelSize() const { return pixelSize_; }
  // A face at this font's size, valid until a font of the same face and another size asks for one
  // (null when the file cannot be opened).
  TTF_Font* Ttf() const;

  // Width of the run and the height of one line, in reference units at 1:1 (the run is measured
  // with the face ForText picks).
  Vec2 Measure(const std::string& utf8);
  float Height() const { return float(height_); }   // ascent + descent
  float Ascent() const { return float(ascent_); }   // baseline to the top of the line box
  float LineSkip() const { return float(lineSkip_); }

  bool Provides(uint32_t codepoint) const;
  // This font, or the Hangul face of the same size when the run has a glyph this face lacks.
  Font& ForText(std::string_view utf8);

 private:
  FontFace face_;
  int pixelSize_;
  int height_ = 0, ascent_ = 0, lineSkip_ = 0;
  // Widths of runs measured before (labels are measured again whenever a popup is built).
  std::unordered_map<std::string, int> widths_;
};

// The font for a face and size (cached for the life of the program); null only when no font file
// can be opened at all (logged once).
Font* GetFont(FontFace face, int pixelSize);
// The file fontconfig picked for a face ("" when none).
const std::string& FontFile(FontFace face);
// Starts fontconfig's look-up of the faces' files on a worker thread (it reads every font cache
// of the system), so that the first text drawn finds them known. Call from the main thread.
void PrefetchFontFiles();

// Decodes one UTF-8 code point at text[i] and advances i (invalid bytes decode as U+FFFD).
uint32_t NextCodepoint(std::string_view text, size_t& i);

}  // namespace eng
