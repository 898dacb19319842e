/*
 * Checks levels as JSON text and as playable boards. The writer leaves out members that hold their
 * defaults but keeps the three lists, and the reader starts from the defaults and sets what it
 * finds. IsPlayable is a separate, stricter step: "{}" reads without complaint, yet its empty
 * blockRange cannot be played. Sample supplies the valid level that the table of changes and the
 * damaged texts start from.
 */
#include "protocol/LevelModel.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Must stay playable, since the table of changes expects no reason for the untouched sample. The
// list sizes matter too: with three entries in blockRange and two in nextNumbers, appended values
// are reported as entry 3 and entry 2.
LevelModel Sample() {
  LevelModel m;
  m.level = 12;
  m.map = 14;
  m.hard = 1;
  m.mission = MissionType::RemoveTarget;
  m.targetCount = 2;
  m.blockRange = {2, 4, 8};
  m.nextNumbers = {4, 2};
  m.cells = {{0, 0, 0, false, CellType::Fixed}, {2, 0, 8, false, CellType::TargetBlock},
             {3, 1, 16, false, CellType::TargetBlock}, {4, 2, 2, false, CellType::None}};
  return m;
}

TEST(LevelModel, AnEmptyObjectIsANewRecord) {
  std::optional<LevelModel> m = LevelModel::FromText("{}");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(*m, LevelModel{});
  EXPECT_EQ(m->mission, MissionType::Undefined);
  EXPECT_TRUE(m->blockRange.empty() && m->nextNumbers.empty() && m->cells.empty());
  // A new record still writes its three lists, and only them.
  EXPECT_EQ(LevelModel{}.ToText(), R"({"blockRange":[],"nextNumbers":[],"cells":[]})");
}

TEST(LevelModel, WriterOmitsDefaultsAndKeepsRecordOrder) {
  // map and hard are left unset here, and the expected text has no trace of them.
  LevelModel score;
  score.level = 3;
  score.mission = MissionType::Score;
  score.targetNumber = 3000;
  score.targetCount = 90;
  score.blockRange = {2, 4};
  const std::string text = score.ToText();
  EXPECT_EQ(text, R"({"level":3,"mission":"Score","targetNumber":3000,"targetCount":90,"blockRange":[2,4],)"
                  R"("nextNumbers":[],"cells":[]})");
  std::optional<LevelModel> back = LevelModel::FromText(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, score);
  // Getting the same text again shows that the omitted members came back as their defaults.
  EXPECT_EQ(back->ToText(), text);

  const LevelModel full = Sample();
  // The first cell sits at 0,0 without a block, so only its type is written. The last one has type
  // None, so its type is what is missing.
  EXPECT_EQ(full.ToText(),
            R"({"level":12,"map":14,"hard":1,"mission":"RemoveTarget","targetCount":2,"blockRange":[2,4,8],)"
            R"("nextNumbers":[4,2],"cells":[{"cellType":"Fixed"},{"x":2,"blockNumber":8,"cellType":"TargetBlock"},)"
            R"({"x":3,"y":1,"blockNumber":16,"cellType":"TargetBlock"},{"x":4,"y":2,"blockNumber":2}]})");
  // An empty optional is unequal to any record, so a refused read fails here as well.
  EXPECT_EQ(LevelModel::FromText(full.ToText()), full);
}

TEST(LevelModel, CellsWriteOnlyWhatDiffersFromDefaults) {
  // The values are x, y, blockNumber, hasCoin and cellType. The outer parentheses keep the commas
  // inside the braces from splitting the macro's arguments.
  EXPECT_EQ((CellModel{0, 0, 0, false, CellType::Fixed}.ToLevelJson().dump()), R"({"cellType":"Fixed"})");
  EXPECT_EQ((CellModel{0, 0, 2, false, CellType::None}.ToLevelJson().dump()), R"({"blockNumber":2})");
  EXPECT_EQ((CellModel{}.ToLevelJson().dump()), "{}");
  // The saved endless game keeps writing every member.
  EXPECT_EQ((CellModel{0, 0, 2, false, CellType::None}.ToJson().dump()),
            R"({"x":0,"y":0,"blockNumber":2,"hasCoin":false,"cellType":"None"})");
}

TEST(LevelModel, ReaderSetsOnlyPresentMembersAndIgnoresUnknownOnesAndNulls) {
  std::optional<LevelModel> m = LevelModel::FromText(
      R"({"map":null,"extra":{"deep":[1,2]},"mission":"FillCell","targetNumber":64,"blockRange":[8],)"
      R"("cells":[{"y":5,"cellType":"TargetCell","note":"x"},{"hasCoin":null}]})");
  ASSERT_TRUE(m.has_value());
  // A null counts as absent, so the member keeps its default instead of causing a refusal.
  EXPECT_EQ(m->map, 0);
  EXPECT_EQ(m->mission, MissionType::FillCell);
  EXPECT_EQ(m->targetNumber, 64);
  EXPECT_EQ(m->blockRange, std::vector<int>{8});
  EXPECT_TRUE(m->nextNumbers.empty());
  ASSERT_EQ(m->cells.size(), 2u);
  // Only y and cellType were given. The other members hold their defaults, and "note" is ignored
  // just like "extra" at the top level.
  EXPECT_EQ(m->cells[0], (CellModel{0, 5, 0, false, CellType::TargetCell}));
  EXPECT_EQ(m->cells[1], CellModel{});
}

TEST(LevelModel, ReaderRefusesWhatItCannotHoldAndSaysWhy) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // The two range cases are 2^32 and one below the smallest 32-bit integer, which a narrowing cast
  // would silently turn into other numbers. Enumeration names are case-sensitive: "Score" is a
  // mission and "score" is not. Entries and cells are counted from 0 in the messages.
  const Case cases[] = {
      {"[]", "a level is not a JSON object"},
      {R"({"level":"7"})", "\"level\" is not an integer"},
      {R"({"map":1.5})", "\"map\" is not an integer"},
      {R"({"hard":4294967296})", "\"hard\" is out of range"},
      {R"({"targetCount":-2147483649})", "\"targetCount\" is out of range"},
      {R"({"mission":3})", "\"mission\" is not a string"},
      {R"({"mission":"score"})", "unknown mission \"score\""},
      {R"({"blockRange":{"a":2}})", "\"blockRange\" is not a list"},
      {R"({"nextNumbers":[2,"4"]})", "\"nextNumbers\" entry 1 is not an int32"},
      {R"({"cells":{}})", "\"cells\" is not a list"},
      {R"({"cells":[{},7]})", "cell 1: a cell is not an object"},
      {R"({"cells":[{"cellType":"Wall"}]})", "cell 0: unknown cellType \"Wall\""},
      {R"({"cells":[{"hasCoin":1}]})", "cell 0: \"hasCoin\" is not a boolean"},
      {R"({"level":)", "not valid JSON"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(LevelModel::FromText(c.text, &why).has_value()) << c.text;
    // Looks for the reason anywhere in the message, so the message may carry more text around it.
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.text << " gave: " << why;
  }
  // A huge enumeration name is quoted only in part.
  std::string why;
  EXPECT_FALSE(LevelModel::FromText(R"({"mission":")" + std::string(10000, 'A') + "\"}", &why).has_value());
  // Quoting the whole name would give over 10000 characters, so this bound holds only while the
  // quote is cut.
  EXPECT_LT(why.size(), 100u);
}

TEST(LevelModel, PlayableRecordsStayOnTheBoardAndTheMapList) {
  struct Case {
    const char* name;
    void (*change)(LevelModel&);
    const char* reason;  // nullptr: playable
  };
  // Cases come in pairs around the limits: map 64 passes and 65 fails, row 5 passes and row 6
  // fails. Columns run from 0 to 4. Block values of 6, 1 and 12 are refused, while an ordinary
  // cell may hold 0. The lambdas capture nothing, which is what lets them convert to the plain
  // function pointer in Case.
  const Case cases[] = {
      {"sample", [](LevelModel&) {}, nullptr},
      {"last map", [](LevelModel& m) { m.map = 64; }, nullptr},
      {"top row block", [](LevelModel& m) { m.cells.push_back({4, 5, 2, false, CellType::None}); }, nullptr},
      {"map past the list", [](LevelModel& m) { m.map = 65; }, "map 65"},
      {"negative map", [](LevelModel& m) { m.map = -1; }, "map -1"},
      {"no block range", [](LevelModel& m) { m.blockRange.clear(); }, "blockRange is empty"},
      {"odd range entry", [](LevelModel& m) { m.blockRange.push_back(6); }, "blockRange entry 3 (6)"},
      {"one in the queue", [](LevelModel& m) { m.nextNumbers.push_back(1); }, "nextNumbers entry 2 (1)"},
      {"column 5", [](LevelModel& m) { m.cells.push_back({5, 0, 2, false, CellType::None}); }, "off the 5 x 6 board"},
      {"row 6", [](LevelModel& m) { m.cells.push_back({0, 6, 0, false, CellType::TargetCell}); }, "off the 5 x 6 board"},
      {"negative row", [](LevelModel& m) { m.cells.push_back({0, -1, 0, false, CellType::None}); }, "off the 5 x 6 board"},
      {"block 12", [](LevelModel& m) { m.cells.push_back({1, 1, 12, false, CellType::None}); }, "holds 12"},
      {"empty target block", [](LevelModel& m) { m.cells.push_back({1, 1, 0, false, CellType::TargetBlock}); },
       "target block without a block"},
      {"blocked with block", [](LevelModel& m) { m.cells.push_back({1, 1, 4, false, CellType::Fixed}); },
       "blocked but holds a block"},
  };
  for (const Case& c : cases) {
    // Each case changes a fresh sample, so no change carries over into the next one.
    LevelModel m = Sample();
    c.change(m);
    std::string why;
    EXPECT_EQ(m.IsPlayable(&why), c.reason == nullptr) << c.name << ": " << why;
    if (c.reason) { EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << " gave: " << why; }
  }
}

// Damaged copies of a real level (cut short, bytes flipped, bytes dropped or doubled) never crash
// the reader; whatever it accepts writes back to a text that reads as the same record.
TEST(LevelModel, DamagedTextsAreRefusedOrReadConsistently) {
  const std::string good = Sample().ToText();
  // JSON punctuation, digits and letters from the field names keep many edits close to valid text.
  // The last two are a control character and a byte that UTF-8 does not allow.
  const std::string alphabet = "{}[]\":,0123456789-.eE ntrufalsxyScellTypeFixedTarget\\\x01\xff";
  // The fixed seed repeats the same damage on each run. Taking remainders of rng() keeps this true
  // across standard libraries, whose distributions may differ.
  std::mt19937 rng(20261223);
  int accepted = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text = good;
    const int edits = 1 + static_cast<int>(rng() % 4);
    // Cutting at position 0 or erasing a short rest can empty the text. Without the second
    // condition the next edit would take a remainder by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = rng() % text.size();
      switch (rng() % 4) {
        case 0: text.resize(at); break;
        case 1: text[at] = alphabet[rng() % alphabet.size()]; break;
        // erase and substr both stop at the end of the text, so the random lengths need no
        // clamping.
        case 2: text.erase(at, 1 + rng() % 8); break;
        default: text.insert(at, text.substr(at, 1 + rng() % 16)); break;
      }
    }
    std::string why;
    std::optional<LevelModel> m = LevelModel::FromText(text, &why);
    if (!m) {
      // A refusal has to come with a reason, since callers have nothing else to report.
      EXPECT_FALSE(why.empty()) << text;
      continue;
    }
    ++accepted;
    // Compares records rather than texts, because the damaged text may hold unknown members or
    // nulls that are not written back.
    std::optional<LevelModel> again = LevelModel::FromText(m->ToText());
    ASSERT_TRUE(again.has_value()) << text;
    EXPECT_EQ(*again, *m) << text;
    m->IsPlayable(&why);  // must answer, whatever the values
  }
  EXPECT_GT(accepted, 0);  // the damage also produced readable records, so both paths ran
}

}  // namespace
