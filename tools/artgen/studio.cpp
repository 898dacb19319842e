/*
 * Gathers finished pictures into a Studio in the order they are added, and draws centred text with
 * an optional outline and shadow. DropShadow fixes the shadow colour, so callers vary only offset,
 * blur and strength.
 */
#include "tools/artgen/studio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace art {

void Studio::Add(std::string path, Canvas image, Border border) {
  for (const Sprite& s : sprites_) {
    if (s.path == path) std::fprintf(stderr, "artgen: %s drawn twice\n", path.c_str());
  }
  sprites_.push_back({std::move(path), std::move(image), border});
}

void Studio::Text(Canvas& canvas, const std::string& text, float cx, float cy, float height,
                  const TextStyle& style) {
  // DejaVu Sans Bold capitals and digits are about 0.73 em tall.
  int size = std::max(6, static_cast<int>(std::lround(height / 0.73f)));
  Mask glyphs = font_.Render(text, size);
  float inkW = glyphs.inkX1 - glyphs.inkX0, inkH = glyphs.inkY1 - glyphs.inkY0;
  // Text without ink, such as spaces, stops here, before the divisions by inkH and inkW.
  if (inkW <= 0 || inkH <= 0) return;
  float sy = style.fitInk ? height / inkH : 1.0f, sx = sy;
  // Only sx shrinks, so the height holds: ink 500 wide at a limit of 452 gets sx 0.904.
  if (style.maxWidth > 0 && inkW * sx > style.maxWidth) sx = style.maxWidth / inkW;

  Mask outline;
  if (style.outline.a > 0 && style.outlineWidth > 0) outline = font_.Render(text, size, style.outlineWidth);
  if (style.shadow.a > 0) {
    // An outlined text casts the shadow of its wider outline mask.
    const Mask& base = outline.w > 0 ? outline : glyphs;
    canvas.DrawMask(base, cx, cy + style.shadowDy, sx, sy, Solid(style.shadow));
  }
  if (outline.w > 0) canvas.DrawMask(outline, cx, cy, sx, sy, Solid(style.outline));
  canvas.DrawMask(glyphs, cx, cy, sx, sy, style.fill);
}

void DropShadow(Canvas& canvas, const Shape& shape, float dy, float blur, float alpha) {
  canvas.Shadow(shape, {0, dy}, blur, Color{0.02f, 0.03f, 0.10f, alpha});
}

}  // namespace art
