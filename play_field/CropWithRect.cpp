#include "play_field/CropWithRect.h"

#include <cmath>
#include <cstring>

eng::Image CropWithRect(const eng::Image& texture, const CropRect& rect, int xMod, int yMod) {
  if (rect.width < 0 || rect.height < 0) return texture;
  if (rect.width == 0 || rect.height == 0) {
    eng::Image empty;
    empty.width = static_cast<int>(rect.width);
    empty.height = static_cast<int>(rect.height);
    return empty;
  }
  const float texW = static_cast<float>(texture.width);
  const float texH = static_cast<float>(texture.height);
  const float x0 = (texW - rect.width) / 2 + static_cast<float>(xMod);
  const float y0 = (texH - rect.height) / 2 + static_cast<float>(yMod);
  if (rect.x + rect.width > texW || rect.y + rect.height > texH || x0 < 0 || y0 < 0 ||
      x0 > rect.x + texW || y0 > rect.y + texH)
    return texture;

  const int left = static_cast<int>(std::floor(x0));
  const int bottom = static_cast<int>(std::floor(y0));
  const int w = static_cast<int>(std::floor(rect.width));
  const int h = static_cast<int>(std::floor(rect.height));
  // The checks above still let an area shifted far to one side reach past the capture's edge;
  // reading there would run off the pixels, so such an area keeps the capture as it is too.
  if (left + w > texture.width || bottom + h > texture.height ||
      texture.rgba.size() < static_cast<size_t>(texture.width) * texture.height * 4)
    return texture;

  eng::Image out;
  out.width = w;
  out.height = h;
  out.rgba.resize(static_cast<size_t>(w) * h * 4);
  // The capture's rows run top first while the area is measured from the bottom edge.
  const int top = texture.height - (bottom + h);
  for (int row = 0; row < h; ++row) {
    const uint8_t* src = texture.rgba.data() + (static_cast<size_t>(top + row) * texture.width + left) * 4;
    std::memcpy(out.rgba.data() + static_cast<size_t>(row) * w * 4, src, static_cast<size_t>(w) * 4);
  }
  return out;
}
