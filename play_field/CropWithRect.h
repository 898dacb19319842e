#pragma once
// Cuts the board (or a popup) out of a screen capture for the end-of-game and record pictures.
#include "engine/renderer.h"

// A rectangle as a layout reports it, in capture pixels: x, y is its lower-left corner relative
// to the element's centre (so -width/2, -height/2 for a centred element).
struct CropRect {
  float x = 0, y = 0, width = 0, height = 0;
};

// Copies the rect-sized area centred on the capture and shifted by (xMod, yMod) pixels (y up).
// Returns the capture unchanged when the width or height is negative or the area does not lie
// inside the capture, and an empty picture of the rectangle's size when the width or height is 0.
eng::Image CropWithRect(const eng::Image& texture, const CropRect& rect, int xMod, int yMod);
