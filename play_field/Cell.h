#pragma once
// One cell of the 5 x 6 board: lane x (0 left … 4), row y (0 bottom … 5), the block resting in it
// and an optional overlay (stage target cells). The scene's cell list owns the cells; a cell only
// refers to its block, which the block layer owns.
#include "engine/math.h"
#include "engine/node.h"

class Block;

struct Cell {
  eng::Vec2 position;           // centre in the block layer (the board is flat: z is always 0)
  int x = 0;
  int y = 0;
  Block* block = nullptr;       // live while referred to; emptied before a block is removed
  eng::NodeRef<eng::Node> effect;

  int Index() const { return y * 5 + x; }
};
