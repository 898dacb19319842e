#pragma once
// The board rules every game scene shares: the 30 cells, the landing cell of a lane, neighbours,
// equal-number neighbours, the merge centre of a scan and the settling of gaps. Pure bookkeeping
// over cells and block numbers: no drawing, no store, no clock, so it tests without a window.
#include <vector>

#include "play_field/Cell.h"

class Block;

class Board {
 public:
  static constexpr int kLanes = 5;
  static constexpr int kRows = 6;
  static constexpr float kCellPitch = 130.0f;

  Board() = default;
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;
  virtual ~Board() = default;

  // The 30 cells in index order (y * 5 + x), row 0 first; pointers to them stay valid.
  std::vector<Cell> cells;
  // The landing cell of each lane when the falling block was made; null where the top row is full.
  std::vector<Cell*> topBlockCells;
  // Obstacles: nothing lands in or below them (stage maps only).
  std::vector<Cell*> fixedCells;
  // The falling block (in no cell), or null.
  Block* newBlock = nullptr;

  // Creates the 30 cells, centres at (130x - 260, 130y - 415) in the block layer.
  void BuildCells();
  static eng::Vec2 CellPosition(int x, int y) { return {kCellPitch * x - 260.0f, kCellPitch * y - 415.0f}; }

  // cells[y * 5 + x], or null past the end of the list.
  Cell* GetCell(int x, int y) const;
  // The lowest empty cell above the lane's topmost block or fixed cell; null when the top row
  // is taken.
  Cell* GetTopBlockCell(int lane) const;
  // Neighbours on the board in the order left, right, below, above.
  std::vector<Cell*> GetAroundCells(const Cell& cell) const;
  // Stores the origin block's equal-number neighbours as its MergeCells and returns how many;
  // 0 (and an empty list) when the origin block is not live.
  int CalculateMergeCells(Cell* origin) const;
  // Whether the falling block may move into targetLane: false once it has sunk below that
  // lane's landing cell.
  bool CheckMovable(int targetLane) const;
  // topBlockCells = the landing cells of lanes 0 … 4.
  void RebuildTopBlockCells();
  // The highest row among the landing cells (-1 when every lane is full).
  int HighestLandingRow() const;

  // The merge scan's choice: clears every block's MergeCells, takes the cells whose block has
  // equal neighbours, orders them by more neighbours, then closeness to firstMergeX, then
  // higher row, then lower index, and lets a live firstMergeBlock win every tie on the count.
  // Null when no two equal blocks touch.
  Cell* ChooseMergeCentre(Block* firstMergeBlock, int firstMergeX) const;
  // The candidates of the scan in that order (ChooseMergeCentre's first entry before the
  // fired-block rule).
  std::vector<Cell*> MergeCandidates(int firstMergeX) const;
  // The multiplier of one merge: x2 for one equal neighbour, x4 for two, x8 for three or four.
  static int MergeFactor(int neighbours);
  // The highest number a block can carry: 2^30, the largest power of two in an int.
  static constexpr int kMaxBlockNumber = 1 << 30;
  // The number a merge makes of `number` with that many equal neighbours, never above
  // kMaxBlockNumber (two 2^30 blocks make a 2^30 again instead of wrapping).
  static int MergedNumber(int number, int neighbours);

  // Settling: every block over an empty cell moves down, lane by lane, restarting the lane's
  // scan after each move. Updates cell references and block coordinates; returns the cells
  // that received a block, in the order they did (a cell may appear again).
  std::vector<Cell*> Zip();

  // The cell that refers to this block, or null.
  Cell* CellOf(const Block* block) const;
  // Every block resting on the board, in cell order.
  std::vector<Block*> Blocks() const;
};
