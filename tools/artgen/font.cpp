/*
 * Renders text into alpha masks through SDL_ttf, using a single font file that fontconfig or a
 * fixed path supplies. Open has to succeed before Render, since it starts the library and stores
 * the path that At opens. At keeps one open face per size and outline in fonts_, and the
 * destructor closes them before shutting SDL_ttf down.
 */
#include "tools/artgen/font.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace art {
namespace {

// Fontconfig returns its nearest match, so another family can come back where DejaVu is missing.
// The fixed path is returned unchecked; At reports it if it cannot be opened.
std::string FindFontFile() {
  std::string found;
  if (FcInit()) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:style=Bold"));
    if (pattern) {
      FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result = FcResultNoMatch;
      FcPattern* match = FcFontMatch(nullptr, pattern, &result);
      FcChar8* file = nullptr;
      if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        // The string belongs to match, so it is copied before the pattern is destroyed.
        found = reinterpret_cast<const char*>(file);
      }
      if (match) FcPatternDestroy(match);
      FcPatternDestroy(pattern);
    }
  }
  std::error_code ec;
  if (found.empty() || !std::filesystem::exists(found, ec)) {
    found = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  }
  return found;
}

}  // namespace

Font::~Font() {
  for (auto& entry : fonts_) TTF_CloseFont(entry.second);
  if (TTF_WasInit()) TTF_Quit();
}

bool Font::Open() {
  if (!TTF_WasInit() && TTF_Init() != 0) {
    std::fprintf(stderr, "artgen: TTF_Init failed: %s\n", TTF_GetError());
    return false;
  }
  path_ = FindFontFile();
  // Opening one face now makes a bad path fail here; it stays cached.
  return At(32, 0) != nullptr;
}

TTF_Font* Font::At(int size, int outline) {
  auto key = std::make_pair(size, outline);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  TTF_Font* font = TTF_OpenFont(path_.c_str(), size);
  if (!font) {
    std::fprintf(stderr, "artgen: cannot open font %s: %s\n", path_.c_str(), TTF_GetError());
    return nullptr;
  }
  TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
  // The outline is a setting of the face itself, hence the pair as the cache key.
  if (outline > 0) TTF_SetFontOutline(font, outline);
  fonts_[key] = font;
  return font;
}

Mask Font::Render(const std::string& text, int size, int outline) {
  Mask mask;
  TTF_Font* font = At(size, outline);
  if (!font || text.empty()) return mask;
  SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
  if (!rendered) return mask;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(rendered);
  if (!rgba) return mask;
  mask.w = rgba->w;
  mask.h = rgba->h;
  mask.a.resize(static_cast<size_t>(mask.w) * mask.h);
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  const auto* bytes = static_cast<const unsigned char*>(rgba->pixels);
  for (int y = 0; y < mask.h; ++y) {
    for (int x = 0; x < mask.w; ++x) {
      // Rows are pitch bytes apart, which may exceed w * 4.
      float a = bytes[static_cast<size_t>(y) * rgba->pitch + x * 4 + 3] / 255.0f;
      mask.a[static_cast<size_t>(y) * mask.w + x] = a;
      // Alpha of 5/255 (0.0196) is ignored and 6/255 counts as ink; the + 1 makes the right and
      // bottom edges exclusive.
      if (a > 0.02f) {
        x0 = std::min(x0, static_cast<float>(x));
        y0 = std::min(y0, static_cast<float>(y));
        x1 = std::max(x1, static_cast<float>(x + 1));
        y1 = std::max(y1, static_cast<float>(y + 1));
      }
    }
  }
  SDL_FreeSurface(rgba);
  // Text without ink, such as a lone space, leaves x1 at -1e9, so the whole mask becomes the box.
  if (x1 < x0) {
    x0 = y0 = 0;
    x1 = static_cast<float>(mask.w);
    y1 = static_cast<float>(mask.h);
  }
  mask.inkX0 = x0;
  mask.inkY0 = y0;
  mask.inkX1 = x1;
  mask.inkY1 = y1;
  return mask;
}

}  // namespace art
