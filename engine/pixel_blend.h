#pragma once
// Row operations of the software renderer on 32-bit pixels whose top byte is the alpha (SDL's
// RGBA32 on little-endian machines), with the arithmetic of SDL's own blitter, so pictures drawn
// either way come out the same to the last bit.
#include <cstdint>

namespace eng {

// Blends n source pixels over the target pixels: a source alpha of 0 leaves the target, 255
// replaces it; otherwise each colour channel becomes (s * a >> 8) + (d * (255 - a) >> 8) and the
// alpha (s * 255 >> 8) + (d * (255 - a) >> 8).
void BlendPixelsOver(const uint32_t* src, uint32_t* dst, int n);
// The same with the source's alpha first scaled by `fade` (a picture drawn at part opacity): the
// alpha becomes a * fade / 255, the colours are weighted by it, and the target keeps the rest of
// its own (c + (255 - a) * d / 255).
void BlendPixelsOverFaded(const uint32_t* src, uint32_t* dst, int n, uint8_t fade);
// Multiplies each channel of n pixels by its factor (byte order of the pixels: factors[0] for the
// lowest byte): v becomes v * k / 255, rounded down, as a tint baked into a picture.
void TintPixels(uint32_t* pixels, int n, const uint8_t factors[4]);

}  // namespace eng
