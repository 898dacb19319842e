// The saved endless game record and the picture crop.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "engine/log.h"
#include "play_field/CropWithRect.h"
#include "play_field/PlayModel.h"

namespace {

// The record is compared as text and not as a parsed tree, so the member order, the spacing and
// the spelling of the cell type are pinned as well. A change of order that still parses to the
// same values fails here.
TEST(PlayModelTest, WritesEveryMemberInRecordOrder) {
  PlayModel m;
  m.isLive = true;
  m.cells.push_back({2, 0, 8, false, CellType::None});
  m.nextBlock = 4;
  m.score = 12;
  m.maxNumber = 8;
  m.speed = 13;
  m.selectedLane = 2;
  m.isPreviewEnabled = false;
  m.continueCount = 0;
  EXPECT_EQ(m.ToJsonText(),
            R"({"isLive":true,"cells":[{"x":2,"y":0,"blockNumber":8,"hasCoin":false,"cellType":"None"}],)"
            R"("nextBlock":4,"score":12,"maxNumber":8,"speed":13,"selectedLane":2,"isPreviewEnabled":false,)"
            R"("continueCount":0})");
}

TEST(PlayModelTest, RoundTripKeepsEveryField) {
  PlayModel m;
  m.isLive = false;
  // The cells take both outer lanes, 0 and 4, an upper row, a coin and a number as large as 1 <<
  // 21 (2097152), so a field that is dropped or narrowed shows up as a difference.
  m.cells = {{0, 0, 2, false, CellType::None}, {4, 0, 1024, true, CellType::None}, {1, 3, 1 << 21, false, CellType::None}};
  m.nextBlock = 64;
  m.score = 123456;
  m.maxNumber = 1 << 21;
  m.speed = 100;
  m.selectedLane = 4;
  m.isPreviewEnabled = true;
  m.continueCount = 3;
  std::optional<PlayModel> back = PlayModel::Parse(m.ToJsonText());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, m);
  // Comparing the texts too would catch a member that operator== leaves out.
  EXPECT_EQ(back->ToJsonText(), m.ToJsonText());
  EXPECT_EQ(m.ToJsonText(), m.ToJson().dump());  // the hand-written text is the tree's text
}

// The longest text a record can have: every cell taken, every number at its widest, every cell
// type's name.
TEST(PlayModelTest, HandWrittenTextIsTheTreesTextAtItsLongest) {
  // Cycling through the four types writes every one of their names into the text.
  const CellType types[] = {CellType::None, CellType::Fixed, CellType::TargetCell, CellType::TargetBlock};
  // INT_MIN takes eleven characters and INT_MAX ten. Such cells lie far off the board, which is
  // fine because the record is written here and never parsed.
  for (const int wide : {INT_MIN, INT_MAX}) {
    PlayModel m;
    m.isLive = false;
    // 30 cells fill a board of 5 lanes by 6 rows. Coins repeat every 3 cells and types every 4, so
    // all 8 pairings of coin and type turn up within the first 12.
    for (int i = 0; i < 30; ++i) m.cells.push_back({wide, wide, wide, i % 3 == 0, types[i % 4]});
    m.nextBlock = m.score = m.maxNumber = m.speed = m.selectedLane = m.continueCount = wide;
    m.isPreviewEnabled = false;
    EXPECT_EQ(m.ToJsonText(), m.ToJson().dump());
  }
  // The other end of the scale: a default record, as it stands before anything is filled in.
  EXPECT_EQ(PlayModel{}.ToJsonText(), PlayModel{}.ToJson().dump());
}

// Zero is no power of two, yet Parse lets it through, while 6 is refused in the table of the next
// test. Whoever restores a game from the record must therefore cope with a next number below 2.
TEST(PlayModelTest, NextNumberBelowTwoIsAcceptedForTheRestoreToRaise) {
  const std::string text =
      R"({"isLive":true,"cells":[],"nextBlock":0,"score":0,"maxNumber":2,"speed":10,"selectedLane":2,)"
      R"("isPreviewEnabled":false,"continueCount":0})";
  std::optional<PlayModel> m = PlayModel::Parse(text);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->nextBlock, 0);
}

// Each text is one stored record a game could not have written; the reader refuses it and says why.
TEST(PlayModelTest, RefusesRecordsAGameCannotHaveWritten) {
  // The words in capitals are places to fill in. The search is case sensitive, so CELLS does not
  // match the member name "cells".
  const std::string good =
      R"({"isLive":true,"cells":[CELLS],"nextBlock":NEXT,"score":SCORE,"maxNumber":MAX,"speed":10,)"
      R"("selectedLane":LANE,"isPreviewEnabled":PREVIEW,"continueCount":CONT})";
  // The defaults give an acceptable record, so a case names the one value it spoils and those
  // before it. The score comes last here, unlike in the record.
  auto make = [&](std::string cells, std::string next = "4", std::string max = "8", std::string lane = "2",
                  std::string preview = "false", std::string cont = "0", std::string score = "12") {
    std::string t = good;
    // Replaces the first match. A key that is not in the text would make replace throw, since find
    // then returns npos.
    auto put = [&t](const std::string& key, const std::string& value) { t.replace(t.find(key), key.size(), value); };
    put("CELLS", cells);
    put("NEXT", next);
    put("SCORE", score);
    put("MAX", max);
    put("LANE", lane);
    put("PREVIEW", preview);
    put("CONT", cont);
    return t;
  };
  const std::string cell = R"({"x":2,"y":0,"blockNumber":8,"hasCoin":false,"cellType":"None"})";
  // Were this record refused, the cases built on it could fail for a fault of the shared text
  // instead of their own.
  ASSERT_TRUE(PlayModel::Parse(make(cell)));  // the table's base record is fine

  struct Case {
    const char* what;
    std::string text;
    const char* reason;  // part of the logged line
  };
  // Limits are probed with the first value beyond them: lane 5, x 5, y 6 and y -1. 99999999999
  // does not fit an int, whose top is 2147483647. 1 is a power of two and still refused, because
  // the smallest number a cell may hold is 2.
  const Case cases[] = {
      {"empty", "", "not JSON"},
      {"not json", "{\"isLive\":tru", "not JSON"},
      {"an array", "[1,2]", "not an object"},
      {"missing member", R"({"isLive":true,"cells":[]})", "missing \"nextBlock\""},
      {"bool as int", make(cell, "4", "8", "2", "0"), "isPreviewEnabled"},
      {"number as text", make(cell, "\"4\""), "nextBlock"},
      {"fraction", make(cell, "4.5"), "nextBlock"},
      {"too large", make(cell, "4", "8", "2", "false", "0", "99999999999"), "score"},
      {"next not a power", make(cell, "6"), "nextBlock 6"},
      {"max not a power", make(cell, "4", "12"), "maxNumber 12"},
      {"lane off the board", make(cell, "4", "8", "5"), "selectedLane 5"},
      {"negative revives", make(cell, "4", "8", "2", "false", "-1"), "continueCount"},
      {"cell not a power", make(R"({"x":2,"y":0,"blockNumber":12,"hasCoin":false,"cellType":"None"})"), "holds 12"},
      {"cell of one", make(R"({"x":2,"y":0,"blockNumber":1,"hasCoin":false,"cellType":"None"})"), "holds 1"},
      {"cell empty", make(R"({"x":2,"y":0,"blockNumber":0,"hasCoin":false,"cellType":"None"})"), "holds 0"},
      {"cell off right", make(R"({"x":5,"y":0,"blockNumber":8,"hasCoin":false,"cellType":"None"})"), "off the board"},
      {"cell off top", make(R"({"x":0,"y":6,"blockNumber":8,"hasCoin":false,"cellType":"None"})"), "off the board"},
      {"cell below", make(R"({"x":0,"y":-1,"blockNumber":8,"hasCoin":false,"cellType":"None"})"), "off the board"},
      {"cell twice", make(cell + "," + cell), "appears twice"},
      {"cell type unknown", make(R"({"x":2,"y":0,"blockNumber":8,"hasCoin":false,"cellType":"Lava"})"), "Lava"},
      {"cell type as number", make(R"({"x":2,"y":0,"blockNumber":8,"hasCoin":false,"cellType":0})"), "cellType"},
      {"cell coin missing", make(R"({"x":2,"y":0,"blockNumber":8,"cellType":"None"})"), "hasCoin"},
      {"cell not object", make("8"), "not an object"},
  };
  for (const Case& c : cases) {
    // Emptied for every case, so a line logged for an earlier record cannot satisfy this one.
    eng::logsink::Clear();
    EXPECT_FALSE(PlayModel::Parse(c.text)) << c.what;
    bool logged = false;
    for (const std::string& line : eng::logsink::All()) {
      // Both parts must stand in the same line. The reason shows that the record was refused by
      // the intended check and not by an earlier one.
      if (line.find("PlayModel") != std::string::npos && line.find(c.reason) != std::string::npos) logged = true;
    }
    EXPECT_TRUE(logged) << c.what << ": no log line with \"" << c.reason << "\"";
  }
}

// A 6 x 4 picture whose pixel (x, row-from-top) carries x in red and the row in green.
eng::Image Numbered(int w, int h) {
  eng::Image img;
  img.width = w;
  img.height = h;
  // The cast comes first so that the product is worked out in size_t and not in int.
  img.rgba.resize(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows are stored top first, four bytes to a pixel. In a picture 6 wide, pixel (2, 1) starts
      // at byte (1 * 6 + 2) * 4 = 32.
      uint8_t* p = &img.rgba[(static_cast<size_t>(y) * w + x) * 4];
      // One byte holds the column, so pictures wider than 256 would repeat their values.
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = 0;
      p[3] = 255;
    }
  return img;
}

TEST(CropWithRectTest, CutsTheCentredAreaShiftedByTheOffset) {
  const eng::Image screen = Numbered(6, 4);
  struct Case {
    CropRect rect;
    int xMod, yMod;
    int left, top;  // expected first pixel in the capture (column, row from the top)
  };
  // The rectangle is measured from the middle of the capture, (3, 2), with y going up. For the
  // first case left is 3 - 1 = 2, the bottom edge is 2 - 1 = 1, and the top row is 4 - 1 - 2 = 1.
  // In the last case 3 - 1.5 = 1.5 gives column 1, and the width 3.5 becomes 3.
  const Case cases[] = {
      {{-1, -1, 2, 2}, 0, 0, 2, 1},   // centred
      {{-1, -1, 2, 2}, 1, 0, 3, 1},   // one to the right
      {{-1, -1, 2, 2}, 0, 1, 2, 0},   // one up: the rows run top first
      {{-1, -1, 2, 2}, -2, -1, 0, 2}, // to the lower-left corner
      {{-1.5f, -1, 3.5f, 2}, 0, 0, 1, 1},  // fractional size: floor of the origin and the size
  };
  for (const Case& c : cases) {
    eng::Image out = CropWithRect(screen, c.rect, c.xMod, c.yMod);
    const int w = static_cast<int>(c.rect.width), h = static_cast<int>(c.rect.height);
    ASSERT_EQ(out.width, w);
    ASSERT_EQ(out.height, h);
    EXPECT_EQ(out.rgba[0], c.left) << c.xMod << "," << c.yMod;
    EXPECT_EQ(out.rgba[1], c.top) << c.xMod << "," << c.yMod;
    // Checking the last pixel as well as the first catches a wrong row step. For the centred case
    // it starts at byte 12 and must hold column 3, row 2.
    EXPECT_EQ(out.rgba[(static_cast<size_t>(h) * w - 1) * 4], c.left + w - 1);
    EXPECT_EQ(out.rgba[(static_cast<size_t>(h) * w - 1) * 4 + 1], c.top + h - 1);
  }
}

TEST(CropWithRectTest, KeepsTheCaptureWhenTheAreaDoesNotFit) {
  const eng::Image screen = Numbered(6, 4);
  struct Case {
    const char* what;
    CropRect rect;
    int xMod, yMod;
  };
  // The edges follow the same sums as above. Shifted right by 3, the area would span columns 5 to
  // 6 of a picture that ends at 5; shifted up by 2, its bottom edge is 3 and its upper edge 5,
  // above the height of 4.
  const Case cases[] = {
      {"negative width", {0, 0, -2, 2}, 0, 0},
      {"negative height", {0, 0, 2, -1}, 0, 0},
      {"wider than the capture", {-4, -1, 8, 2}, 0, 0},
      {"taller than the capture", {-1, -3, 2, 6}, 0, 0},
      {"shifted off the left", {-1, -1, 2, 2}, -3, 0},
      {"shifted off the bottom", {-1, -1, 2, 2}, 0, -2},
      {"shifted off the right", {-1, -1, 2, 2}, 3, 0},  // would read past the row's end
      {"shifted off the top", {-1, -1, 2, 2}, 0, 2},
  };
  for (const Case& c : cases) {
    eng::Image out = CropWithRect(screen, c.rect, c.xMod, c.yMod);
    EXPECT_EQ(out.width, 6) << c.what;
    EXPECT_EQ(out.height, 4) << c.what;
    EXPECT_EQ(out.rgba, screen.rgba) << c.what;
  }
  // Zero width is no misfit, unlike a negative one: the result is an empty picture that keeps its
  // height.
  eng::Image empty = CropWithRect(screen, {0, 0, 0, 3}, 0, 0);
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.height, 3);
  EXPECT_TRUE(empty.rgba.empty());
}

}  // namespace
