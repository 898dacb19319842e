#pragma once
// The block face colours, shared by the art generator (which paints the block pictures) and the
// game (which tints effects and texts to match a block). Index = log2(number) - 1, for the numbers
// 2 ... 524288.

struct BlockRgba {
  unsigned char r, g, b, a;
};

inline constexpr int kBlockColorCount = 19;

inline constexpr BlockRgba kBlockColors[kBlockColorCount] = {
    {255, 107, 129, 255},  // 2      coral pink
    {255, 159, 67, 255},   // 4      orange
    {255, 212, 59, 255},   // 8      yellow
    {166, 217, 72, 255},   // 16     lime
    {46, 204, 113, 255},   // 32     green
    {26, 188, 176, 255},   // 64     teal
    {52, 172, 240, 255},   // 128    sky blue
    {72, 110, 240, 255},   // 256    blue
    {134, 92, 246, 255},   // 512    violet
    {200, 84, 232, 255},   // 1024   purple
    {240, 72, 160, 255},   // 2048   hot pink
    {232, 58, 72, 255},    // 4096   crimson
    {214, 96, 24, 255},    // 8192   burnt orange
    {226, 162, 18, 255},   // 16384  gold
    {22, 160, 80, 255},    // 32768  emerald
    {0, 128, 150, 255},    // 65536  deep teal
    {36, 72, 190, 255},    // 131072 royal blue
    {94, 48, 180, 255},    // 262144 indigo
    {236, 240, 250, 255},  // 524288 pearl
};

// Dark text on the light faces, white on the others.
inline constexpr BlockRgba kBlockTextColors[kBlockColorCount] = {
    {255, 255, 255, 255}, {255, 255, 255, 255}, {74, 52, 20, 255},    {40, 64, 20, 255},
    {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255},
    {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255},
    {255, 255, 255, 255}, {74, 46, 8, 255},     {255, 255, 255, 255}, {255, 255, 255, 255},
    {255, 255, 255, 255}, {255, 255, 255, 255}, {52, 56, 92, 255},
};

// floor(log2(number)) - 1, clamped to the table so that any number yields a valid index
// (numbers below 2 use the first colour, numbers above 524288 the last).
constexpr int BlockColorIndex(int number) {
  int index = -1;
  while (number > 1 && index < kBlockColorCount - 1) {
    number >>= 1;
    ++index;
  }
  return index < 0 ? 0 : index;
}
