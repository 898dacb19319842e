/*
 * Keeps the grid's rules as operations on one list of cells, which BuildCells must fill before the
 * rest is of use. For landing, RebuildTopBlockCells records a target per lane, and CheckMovable
 * and HighestLandingRow read that record rather than the live board. For merging,
 * CalculateMergeCells writes neighbour lists into the blocks, MergeCandidates sorts by them and
 * ChooseMergeCentre takes its pick. Zip closes gaps afterwards and keeps cell references and block
 * coordinates in step, which CellOf relies on.
 */
#include "play_field/Board.h"

#include <algorithm>
#include <cstdlib>

#include "play_field/Block.h"

void Board::BuildCells() {
  cells.clear();
  // Both lists point into cells, so they are emptied together with it.
  topBlockCells.clear();
  fixedCells.clear();
  cells.reserve(kLanes * kRows);
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kLanes; ++x) {
      Cell cell;
      cell.x = x;
      cell.y = y;
      // Lane 4, row 5 gives (520 - 260, 650 - 415) = (260, 235).
      cell.position = CellPosition(x, y);
      cells.push_back(cell);
    }
  }
}

Cell* Board::GetCell(int x, int y) const {
  // Only the index is checked, not x, so callers must keep x within 0 to 4: (5, 0) gives index 5,
  // which is lane 0 of row 1. A negative index becomes huge in the cast and yields null.
  const size_t index = static_cast<size_t>(y * 5 + x);
  if (index >= cells.size()) return nullptr;
  return const_cast<Cell*>(&cells[index]);
}

Cell* Board::GetTopBlockCell(int lane) const {
  Cell* result = nullptr;
  // Scans from the top down and remembers the last free cell, so gaps under a block are not
  // offered: with blocks in rows 0 and 2 the result is row 3.
  for (int y = kRows - 1; y >= 0; --y) {
    Cell* cell = GetCell(lane, y);
    if (!cell) return result;
    if (cell->block || std::find(fixedCells.begin(), fixedCells.end(), cell) != fixedCells.end()) return result;
    result = cell;
  }
  return result;
}

std::vector<Cell*> Board::GetAroundCells(const Cell& cell) const {
  std::vector<Cell*> around;
  auto add = [&](int x, int y) {
    if (Cell* c = GetCell(x, y)) around.push_back(c);
  };
  // These edge checks stop a neighbour lookup from running over into the adjoining row.
  if (cell.x > 0) add(cell.x - 1, cell.y);
  if (cell.x < kLanes - 1) add(cell.x + 1, cell.y);
  if (cell.y > 0) add(cell.x, cell.y - 1);
  if (cell.y < kRows - 1) add(cell.x, cell.y + 1);
  return around;
}

int Board::CalculateMergeCells(Cell* origin) const {
  Block* block = origin ? origin->block : nullptr;
  if (!block) return 0;
  // Filled in place: every merge step asks this of every block on the board.
  block->ClearMergeCells();
  if (!block->isLive) return 0;
  // The neighbours in GetAroundCells' order, without a list per cell.
  const int x = origin->x, y = origin->y, number = block->Number();
  int count = 0;
  auto visit = [&](bool inside, int cx, int cy) {
    Cell* c = inside ? GetCell(cx, cy) : nullptr;
    if (c && c->block && c->block->Number() == number) {
      block->AddMergeCell(c);
      ++count;
    }
  };
  visit(x > 0, x - 1, y);
  visit(x < kLanes - 1, x + 1, y);
  visit(y > 0, x, y - 1);
  visit(y < kRows - 1, x, y + 1);
  return count;
}

bool Board::CheckMovable(int targetLane) const {
  if (!newBlock) return true;
  // Where there is no landing cell to compare with, the move is not restricted here.
  if (targetLane < 0 || targetLane >= static_cast<int>(topBlockCells.size())) return true;
  const Cell* landing = topBlockCells[static_cast<size_t>(targetLane)];
  if (!landing) return true;
  // Equal heights still allow the move. A landing cell in row 2 lies at y = -155, so a block at
  // -155 may enter and one at -156 may not.
  return !(newBlock->position.y < landing->position.y);
}

void Board::RebuildTopBlockCells() {
  topBlockCells.clear();
  // Null is stored for a full lane too, so that the index stays equal to the lane.
  for (int lane = 0; lane < kLanes; ++lane) topBlockCells.push_back(GetTopBlockCell(lane));
}

int Board::HighestLandingRow() const {
  int highest = -1;
  for (const Cell* c : topBlockCells) {
    if (c) highest = std::max(highest, c->y);
  }
  return highest;
}

std::vector<Cell*> Board::MergeCandidates(int firstMergeX) const {
  for (const Cell& c : cells) {
    if (c.block) c.block->ClearMergeCells();
  }
  std::vector<Cell*> candidates;
  for (const Cell& c : cells) {
    Cell* cell = const_cast<Cell*>(&c);
    // This call fills the neighbour lists that the sort below compares, so it must come first.
    if (cell->block && CalculateMergeCells(cell) > 0) candidates.push_back(cell);
  }
  auto count = [](const Cell* c) { return c->block->MergeCells().size(); };
  std::stable_sort(candidates.begin(), candidates.end(), [&](const Cell* a, const Cell* b) {
    if (count(a) != count(b)) return count(a) > count(b);
    // With equal counts and firstMergeX 2, a cell in lane 3 (distance 1) goes before one in lane 0
    // (distance 2).
    const int da = std::abs(a->x - firstMergeX), db = std::abs(b->x - firstMergeX);
    if (da != db) return da < db;
    if (a->y != b->y) return a->y > b->y;
    return a->Index() < b->Index();
  });
  return candidates;
}

Cell* Board::ChooseMergeCentre(Block* firstMergeBlock, int firstMergeX) const {
  std::vector<Cell*> candidates = MergeCandidates(firstMergeX);
  if (candidates.empty()) return nullptr;
  Cell* centre = candidates.front();
  if (firstMergeBlock && firstMergeBlock->isLive) {
    Cell* own = CellOf(firstMergeBlock);
    // The first candidate has at least one neighbour, so a fired block with none can never win.
    // CellOf gives null for a block not resting in a cell, which leaves the scan's choice.
    if (own && firstMergeBlock->MergeCells().size() >= centre->block->MergeCells().size()) centre = own;
  }
  return centre;
}

int Board::MergeFactor(int neighbours) {
  if (neighbours <= 0) return 1;
  if (neighbours == 1) return 2;
  if (neighbours == 2) return 4;
  return 8;
}

int Board::MergedNumber(int number, int neighbours) {
  // Multiplied in 64 bits, because 2^30 times 8 does not fit in an int; the cap applies before
  // narrowing. For example, 16 with two neighbours becomes 64.
  const long long merged = static_cast<long long>(number) * MergeFactor(neighbours);
  return static_cast<int>(std::min<long long>(merged, kMaxBlockNumber));
}

std::vector<Cell*> Board::Zip() {
  std::vector<Cell*> moved;
  for (int lane = 0; lane < kLanes; ++lane) {
    int y = 0;
    while (y < kRows - 1) {
      Cell* low = GetCell(lane, y);
      Cell* high = GetCell(lane, y + 1);
      // A fixed cell is never filled: the block above it stays where it is.
      if (low && high && !low->block && high->block &&
          std::find(fixedCells.begin(), fixedCells.end(), low) == fixedCells.end()) {
        low->block = high->block;
        high->block = nullptr;
        // The coordinates must change with the cell, or CellOf would no longer find the block.
        low->block->x = low->x;
        low->block->y = low->y;
        moved.push_back(low);
        // A block falls one row per step. One in row 3 of an empty lane reports rows 2, 1 and 0,
        // so cells it only passed through are in the result but end up empty.
        y = 0;
      } else {
        ++y;
      }
    }
  }
  return moved;
}

Cell* Board::CellOf(const Block* block) const {
  if (!block) return nullptr;
  Cell* cell = GetCell(block->x, block->y);
  // The cell must refer back to the block, since coordinates alone may name a cell that is empty
  // or holds another one.
  return cell && cell->block == block ? cell : nullptr;
}

std::vector<Block*> Board::Blocks() const {
  std::vector<Block*> blocks;
  for (const Cell& c : cells) {
    // Blocks that are no longer live are included for as long as a cell refers to them.
    if (c.block) blocks.push_back(c.block);
  }
  return blocks;
}
