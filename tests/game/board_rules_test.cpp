// The board rules without a window: landing cells, neighbours, equal neighbours, the movable
// check, the merge centre ordering, merge factors and settling, and the number helpers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "play_field/Block.h"
#include "play_field/Board.h"
#include "play_field/MathUtil.h"

namespace {

// Plain coordinates for comparing cells by value. The stream operator below lets a failed check
// print them as a pair.
struct XY {
  int x, y;
  bool operator==(const XY&) const = default;
};

std::ostream& operator<<(std::ostream& os, const XY& p) { return os << "(" << p.x << "," << p.y << ")"; }

// A board drawn as six strings, top row first, numbers separated by spaces ("." is empty):
//   {". . . . .", ..., "8 . 8 . ."}
class TestBoard {
 public:
  explicit TestBoard(const std::vector<std::string>& rowsTopFirst = {}) {
    // The cells must exist before blocks are placed: GetCell gives null on a board that has not
    // been built, and Put writes through its result.
    board.BuildCells();
    for (size_t r = 0; r < rowsTopFirst.size(); ++r) {
      // The first string is the top row, so rows count down: of six strings, number 0 becomes y =
      // 5 and number 5 becomes y = 0.
      const int y = static_cast<int>(rowsTopFirst.size() - 1 - r);
      std::istringstream in(rowsTopFirst[r]);
      std::string token;
      for (int x = 0; in >> token; ++x) {
        if (token != ".") Put(x, y, std::stoi(token));
      }
    }
  }
  // Links both ways, the cell to the block and the block to its coordinates, as the board's rules
  // expect. The block is owned by the list in this helper; the cell has only a raw pointer.
  Block* Put(int x, int y, int number) {
    blocks.push_back(std::make_unique<Block>());
    Block* b = blocks.back().get();
    b->SetNumber(number);
    b->x = x;
    b->y = y;
    b->position = Board::CellPosition(x, y);
    board.GetCell(x, y)->block = b;
    return b;
  }
  Block* At(int x, int y) const { return board.GetCell(x, y)->block; }
  // The numbers as drawn, top row first.
  std::vector<std::string> Picture() const {
    // Writes the same form that the constructor reads, so a result can be compared with a drawn
    // board.
    std::vector<std::string> rows;
    for (int y = Board::kRows - 1; y >= 0; --y) {
      std::string row;
      for (int x = 0; x < Board::kLanes; ++x) {
        if (x) row += ' ';
        const Block* b = At(x, y);
        row += b ? std::to_string(b->Number()) : ".";
      }
      rows.push_back(row);
    }
    return rows;
  }
  Board board;
  std::vector<std::unique_ptr<Block>> blocks;
};

// Turns a missing cell into (-1,-1), so that "none" can stand in the tables as an ordinary
// expected value.
XY Of(const Cell* c) { return c ? XY{c->x, c->y} : XY{-1, -1}; }

TEST(BoardCells, IndexOrderAndPositions) {
  Board board;
  board.BuildCells();
  ASSERT_EQ(board.cells.size(), 30u);
  // Cells are stored row by row with five to a row: index 7 is 1 * 5 + 2, so x = 2 and y = 1, and
  // the last index, 29, is 5 * 5 + 4.
  EXPECT_EQ(Of(&board.cells[7]), (XY{2, 1}));
  EXPECT_EQ(board.GetCell(4, 5), &board.cells[29]);
  EXPECT_EQ(board.GetCell(0, 6), nullptr);  // past the list
  // The corners give the spacing: 520 units over four steps and 650 over five are both 130, with y
  // growing upwards.
  EXPECT_EQ(board.GetCell(0, 0)->position, (eng::Vec2{-260, -415}));
  EXPECT_EQ(board.GetCell(4, 5)->position, (eng::Vec2{260, 235}));
  Board empty;
  EXPECT_EQ(empty.GetCell(0, 0), nullptr);
}

TEST(BoardQueries, LandingCell) {
  struct Case {
    const char* what;
    std::vector<std::string> picture;
    std::vector<XY> fixed;
    int lane;
    XY expected;  // (-1,-1): none
  };
  // The landing cell is the one directly above the highest block or fixed cell of the lane. Gaps
  // further down are not filled: with a single 8 in row 3 the answer is row 4. An obstacle in the
  // top row leaves no landing cell.
  const std::vector<Case> cases = {
      {"empty lane", {}, {}, 2, {2, 0}},
      {"blocks in rows 0 and 1", {"2", "4"}, {}, 0, {0, 2}},
      {"a block in the top row", {"2", "4", "2", "4", "2", "4"}, {}, 0, {-1, -1}},
      {"only the topmost obstacle counts", {".", ".", "8", ".", ".", "."}, {}, 0, {0, 4}},
      {"a fixed cell in row 3", {}, {{1, 3}}, 1, {1, 4}},
      {"a fixed cell in the top row", {}, {{3, 5}}, 3, {-1, -1}},
  };
  for (const Case& c : cases) {
    // Pictures here are one lane wide, top row first, padded to six rows.
    std::vector<std::string> rows(Board::kRows - c.picture.size(), ".");
    for (const auto& r : c.picture) rows.push_back(r);
    TestBoard t(rows);
    // Fixed cells are kept as pointers into the board's own cell list, so they must come from this
    // board.
    for (XY f : c.fixed) t.board.fixedCells.push_back(t.board.GetCell(f.x, f.y));
    EXPECT_EQ(Of(t.board.GetTopBlockCell(c.lane)), c.expected) << c.what;
  }
}

TEST(BoardQueries, AroundCellsInFixedOrder) {
  struct Case {
    XY cell;
    std::vector<XY> expected;
  };
  // The order is left, right, below, above, with cells off the board skipped. The merge list in
  // the next test comes out in the same order.
  const std::vector<Case> cases = {
      {{0, 0}, {{1, 0}, {0, 1}}},
      {{4, 5}, {{3, 5}, {4, 4}}},
      {{2, 3}, {{1, 3}, {3, 3}, {2, 2}, {2, 4}}},
      {{4, 0}, {{3, 0}, {4, 1}}},
  };
  TestBoard t;
  for (const Case& c : cases) {
    std::vector<XY> got;
    for (Cell* n : t.board.GetAroundCells(*t.board.GetCell(c.cell.x, c.cell.y))) got.push_back(Of(n));
    EXPECT_EQ(got, c.expected) << c.cell;
  }
}

TEST(BoardQueries, MergeCellsCompareNumbersOfLiveOrigins) {
  TestBoard t({". . . . .", ". . . . .", ". . . . .", ". . 4 . .", ". 4 4 4 .", ". . 4 . ."});
  Cell* centre = t.board.GetCell(2, 1);
  // The call returns the count and also stores the matching cells on the origin's block, where the
  // next lines read them.
  EXPECT_EQ(t.board.CalculateMergeCells(centre), 4);
  std::vector<XY> order;
  for (Cell* c : t.At(2, 1)->MergeCells()) order.push_back(Of(c));
  EXPECT_EQ(order, (std::vector<XY>{{1, 1}, {3, 1}, {2, 0}, {2, 2}}));

  // A neighbour's live flag is not looked at.
  t.At(1, 1)->isLive = false;
  EXPECT_EQ(t.board.CalculateMergeCells(centre), 4);

  // An origin that is not live has no merge cells, and the stored list is emptied.
  t.At(2, 1)->isLive = false;
  EXPECT_EQ(t.board.CalculateMergeCells(centre), 0);
  EXPECT_TRUE(t.At(2, 1)->MergeCells().empty());
}

TEST(BoardQueries, CheckMovableAgainstTheLandingHeight) {
  TestBoard t({". . . . .", ". . . . .", ". . . . .", ". 2 . . .", ". 4 . . .", ". 2 . . ."});
  Block falling;
  // Landing cells are cached per lane, so the cache has to be rebuilt after the board is filled
  // and before CheckMovable is asked.
  t.board.RebuildTopBlockCells();
  EXPECT_TRUE(t.board.CheckMovable(1)) << "no falling block";
  t.board.newBlock = &falling;
  // Lane 1 is filled in rows 0 to 2, so a block lands in row 3, at -415 + 3 * 130 = -25. Exactly
  // that height still allows the move, and half a unit lower does not.
  const float landing = t.board.GetCell(1, 3)->position.y;
  struct Case {
    float y;
    int lane;
    bool movable;
  };
  const std::vector<Case> cases = {
      {landing + 50, 1, true}, {landing, 1, true}, {landing - 0.5f, 1, false},
      {landing - 0.5f, 0, true},  // lane 0 lands lower
      {-1000, 7, true},           // no such lane
  };
  for (const Case& c : cases) {
    falling.position.y = c.y;
    EXPECT_EQ(t.board.CheckMovable(c.lane), c.movable) << "y " << c.y << " lane " << c.lane;
  }
  // A lane whose top row is taken has no landing cell and never blocks.
  t.board.topBlockCells[2] = nullptr;
  // The falling block is still at -1000 from the last row, below all landing heights, so only the
  // missing landing cell can explain the result.
  EXPECT_TRUE(t.board.CheckMovable(2));
}

TEST(BoardMerge, CentreOrdering) {
  struct Case {
    const char* what;
    std::vector<std::string> picture;
    XY fired;      // the cell of the fired block, (-1,-1): none
    int firedLane;
    XY expected;
  };
  // The rules apply in order: most equal neighbours, then the fired block, then distance to the
  // fired lane, then the higher row, then the left side. In the first picture the 4 at (3,0)
  // touches three others, so it wins over the pair of 2s although that pair stands in the fired
  // lane.
  const std::vector<Case> cases = {
      {"more neighbours first",
       {". . . . .", ". . . . .", ". . . . .", ". . . . .", "2 . . 4 .", "2 . 4 4 4"}, {-1, -1}, 0, {3, 0}},
      {"closer to the fired lane on a tie",
       {". . . . .", ". . . . .", ". . . . .", ". . . . .", ". . . . .", "2 2 . 8 8"}, {-1, -1}, 4, {4, 0}},
      {"higher row at equal distance",
       {". . . . .", ". . . . .", ". . . . .", "16 . . . .", "16 . . . .", "2 . . . ."}, {-1, -1}, 0, {0, 2}},
      {"left before right at equal height",
       {". . . . .", ". . . . .", ". . . . .", ". . . . .", ". . . . .", "2 2 . 4 4"}, {-1, -1}, 2, {1, 0}},
      {"the fired block wins a tie on the count",
       {". . . . .", ". . . . .", ". . . . .", ". . . . .", "8 . . . .", "8 . . . ."}, {0, 0}, 0, {0, 0}},
      {"the fired block loses to more neighbours",
       {". . . . .", ". . . . .", ". . . . .", ". 8 . . .", "8 8 . . .", "2 . . . ."}, {1, 2}, 1, {1, 1}},
      {"nothing to merge", {". . . . .", ". . . . .", ". . . . .", ". . . . .", ". . . . .", "2 4 8 16 32"}, {-1, -1}, 0, {-1, -1}},
  };
  for (const Case& c : cases) {
    TestBoard t(c.picture);
    // A negative x stands for no fired block, so the board gets null and only the lane counts.
    Block* fired = c.fired.x >= 0 ? t.At(c.fired.x, c.fired.y) : nullptr;
    EXPECT_EQ(Of(t.board.ChooseMergeCentre(fired, c.firedLane)), c.expected) << c.what;
  }

  // A fired block that is no longer live (merged away) gives up its tie rule.
  TestBoard t({". . . . .", ". . . . .", ". . . . .", ". . . . .", "8 . . . .", "8 . . . ."});
  t.At(0, 0)->isLive = false;
  // The upper 8 still counts the lower one as a neighbour, since a neighbour's live flag is not
  // read, while the lower one has no merge cells itself. The centre therefore moves to (0,1).
  EXPECT_EQ(Of(t.board.ChooseMergeCentre(t.At(0, 0), 0)), (XY{0, 1}));
}

TEST(BoardMerge, FactorByNeighbours) {
  // The index is the number of neighbours. The factor doubles with each one up to three and stays
  // at 8 for the fourth.
  const int expected[] = {1, 2, 4, 8, 8};
  for (int n = 0; n <= 4; ++n) EXPECT_EQ(Board::MergeFactor(n), expected[n]) << n << " neighbours";
}

TEST(BoardSettle, ZipLeavesNoGaps) {
  // Three lanes have gaps. In lane 0 the 2 stays, the 4 drops from row 2 to row 1 and the 8 from
  // row 4 to row 2, so the order within a lane is kept.
  TestBoard t({". . . . 64", "8 . . . .", ". . . . 32", "4 . 2 . .", ". . . . .", "2 . . . 16"});
  std::vector<Cell*> moved = t.board.Zip();
  EXPECT_EQ(t.Picture(), (std::vector<std::string>{". . . . .", ". . . . .", ". . . . .", "8 . . . 64", "4 . . . 32",
                                                   "2 . 2 . 16"}));
  // Cell references and block coordinates agree after the settle.
  for (const Cell& c : t.board.cells) {
    if (!c.block) continue;
    EXPECT_EQ((XY{c.block->x, c.block->y}), (XY{c.x, c.y}));
  }
  std::vector<XY> receivers;
  for (Cell* c : moved) receivers.push_back(Of(c));
  // The returned cells are those that received a block. Row 0 of lane 0 did not change, so the
  // first one is the cell above it.
  EXPECT_EQ(receivers.front(), (XY{0, 1}));
  EXPECT_TRUE(t.board.Zip().empty()) << "a settled board does not move";
}

TEST(BoardDeadLine, HighestLandingRow) {
  TestBoard t({". . . . .", ". . . . .", "2 . . . .", "4 . . . .", "2 . . . .", "4 . . . ."});
  t.board.RebuildTopBlockCells();
  // Lane 0 is filled in rows 0 to 3 and lands in row 4, while the empty lanes land in row 0; the
  // result is the maximum over the lanes.
  EXPECT_EQ(t.board.HighestLandingRow(), 4);
}

TEST(MathUtil, PowerOfTwo) {
  // Returns the exponent, or -1 for a number that is no power of two. 1 also gives -1 although it
  // is 2 to the power 0, so the smallest accepted value is 2.
  const std::vector<std::pair<long long, int>> cases = {{1, -1}, {12, -1}, {2, 1}, {1024, 10}, {0, -1}, {-8, -1}, {3, -1},
                                                         {1LL << 30, 30}};
  for (auto [n, k] : cases) EXPECT_EQ(MathUtil::PowerOfTwo(n), k) << n;
}

TEST(MathUtil, ConvertToKMG) {
  // Units are steps of 1024 and fractions are cut off, not rounded: 1536 is 1.5 K and shows as 1K,
  // and one below a full M shows as 1023K.
  const std::vector<std::pair<long long, std::string>> cases = {
      {1023, "1023"}, {1024, "1K"}, {1536, "1K"}, {5LL << 20, "5M"}, {(1LL << 20) - 1, "1023K"}, {3LL << 30, "3G"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(MathUtil::ConvertToKMG(n), text) << n;
}

TEST(MathUtil, CurvedPath) {
  const eng::Vec2 origin{0, 0}, target{100, 50};
  std::vector<eng::Vec2> path = MathUtil::CurvedPath(origin, target, 30);
  // The path has 20 points and leaves out the origin: point i lies at (i + 1) / 20 of the curve,
  // so index 9 is the middle and the last point is the target.
  ASSERT_EQ(path.size(), 20u);
  EXPECT_NEAR(path.back().x, 100, 1e-3);
  EXPECT_NEAR(path.back().y, 50, 1e-3);
  // The curve dips below the straight line (control points lowered by `curve`).
  EXPECT_LT(path[9].y, 25.0f);
  // A wide curve shifts the control abscissae away from the origin side.
  std::vector<eng::Vec2> wide = MathUtil::CurvedPath({0, 0}, {10, 0}, 100);
  // With a curve of 100, both control points move 100 down and 100 sideways in the direction of
  // travel: x becomes 0 + 100 and 10 + 100 here, and 10 - 100 and 0 - 100 on the way back.
  EXPECT_EQ(wide[9], MathUtil::Bezier3({0, 0}, {100, -100}, {110, -100}, {10, 0}, 0.5f));
  std::vector<eng::Vec2> back = MathUtil::CurvedPath({10, 0}, {0, 0}, 100);
  EXPECT_EQ(back[9], MathUtil::Bezier3({10, 0}, {-90, -100}, {-100, -100}, {0, 0}, 0.5f));
}

}  // namespace
