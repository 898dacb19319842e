#pragma once
// Laying blocks straight onto a game scene's board, for tests that need a given position.
#include <vector>

#include "play_field/Block.h"
#include "play_field/Cell.h"
#include "play_field/SoloGameScene.h"

// A block of `number` in lane x, row y (row 0 at the bottom).
struct Put {
  int x, y, number;
};

// One block in a cell, made as the game makes its blocks.
inline Block* PutBlock(SoloGameScene* scene, int x, int y, int number) {
  Cell* cell = scene->GetCell(x, y);
  Block* b = scene->CreateBlock(cell->position);
  b->SetNumber(number);
  b->x = x;
  b->y = y;
  cell->block = b;
  return b;
}

// The blocks of `puts`, then the lane tops brought up to date.
inline void PlaceBlocks(SoloGameScene* scene, const std::vector<Put>& puts) {
  for (const Put& p : puts) PutBlock(scene, p.x, p.y, p.number);
  scene->RebuildTopBlockCells();
}
