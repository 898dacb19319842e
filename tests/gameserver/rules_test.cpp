// The server's rules without HTTP: the tournament cycle, round posts, bonus rounds and retries,
// the stage check.
#include <gtest/gtest.h>

#include <chrono>

#include "gameserver/LevelCheck.h"
#include "gameserver/ServerConfig.h"
#include "gameserver/TournamentCycle.h"
#include "gameserver/TournamentRules.h"

namespace {

using namespace std::chrono;
using proto::Json;
using proto::TournamentBonusRoundMode;
using proto::TournamentServerStatus;

// Checks both sides of the two boundaries in a default cycle: where play gives way to the pending
// hour, and where the next cycle begins.
TEST(TournamentCycle, DefaultIsAWeekFromMondayWithAPendingHour) {
  gs::ServerConfig config;
  gs::TournamentCycle cycle(config);
  const sys_seconds monday = sys_days{2026y / December / 21};
  // Wednesday 15:00 lies inside the cycle, so At has to go back to Monday 00:00 for startTime.
  // endTime is when play stops, Sunday 23:00, not when the next cycle begins an hour later.
  const auto wed = cycle.At(monday + days{2} + 15h);
  EXPECT_EQ(wed.startTime, monday);
  EXPECT_EQ(wed.endTime, monday + days{7} - 1h);
  EXPECT_EQ(wed.status, TournamentServerStatus::Active);
  // Sunday 23:30 is past endTime but keeps the id of the cycle that is closing; the id goes up by
  // one only at Monday 00:00.
  const auto pending = cycle.At(monday + days{7} - 30min);
  EXPECT_EQ(pending.id, wed.id);
  EXPECT_EQ(pending.status, TournamentServerStatus::Pending);
  const auto next = cycle.At(monday + days{7});
  EXPECT_EQ(next.id, wed.id + 1);
  EXPECT_EQ(next.status, TournamentServerStatus::Active);
  // The end is exclusive: 22:59:59 on Sunday is still Active and 23:00:00 is already Pending.
  EXPECT_EQ(cycle.At(monday + days{7} - 1h - 1s).status, TournamentServerStatus::Active);
  EXPECT_EQ(cycle.At(monday + days{7} - 1h).status, TournamentServerStatus::Pending);

  // A new cycle is built after the change, so the check does not depend on whether the first one
  // would notice an edited config.
  config.tournamentEnabled = false;
  EXPECT_EQ(gs::TournamentCycle(config).At(monday).status, TournamentServerStatus::Disabled);
}

TEST(TournamentCycle, ConfigSetsAShortTestCycle) {
  std::string why;
  // FromJsonText returns an empty optional for a config it refuses and puts the reason in why,
  // which the assertion prints.
  auto config = gs::ServerConfig::FromJsonText(
      R"({"tournament":{"cycleSeconds":60,"pendingSeconds":10,"anchor":"2026-12-23T12:00:00Z"}})", &why);
  ASSERT_TRUE(config.has_value()) << why;
  gs::TournamentCycle cycle(*config);
  const sys_seconds anchor = sys_days{2026y / December / 23} + 12h;
  // Cycles are counted from the anchor, starting at id 1. A moment before it belongs to no cycle
  // and reports Unknown.
  EXPECT_EQ(cycle.At(anchor - 1s).status, TournamentServerStatus::Unknown);
  EXPECT_EQ(cycle.At(anchor).id, 1);
  // 60 - 10 leaves 50 seconds of play: second 49 is Active, second 50 is Pending. At 121 seconds
  // two full cycles have passed, so the id is 3.
  EXPECT_EQ(cycle.At(anchor + 49s).status, TournamentServerStatus::Active);
  EXPECT_EQ(cycle.At(anchor + 50s).status, TournamentServerStatus::Pending);
  EXPECT_EQ(cycle.At(anchor + 121s).id, 3);
  // Each text breaks one rule: a pending time as long as the cycle leaves no time to play, a prize
  // row must not run from a higher rank to a lower one, and the others give a value of the wrong
  // type or an anchor that is not a time.
  for (const char* bad : {R"({"tournament":{"cycleSeconds":10,"pendingSeconds":10}})", R"({"tournament":{"cycleSeconds":"x"}})",
                          R"({"tournament":{"prizeTable":[{"from":3,"to":1}]}})", R"({"admins":"me"})", R"([1])", R"({"limits":3})",
                          R"({"tournament":{"anchor":"Monday"}})",
                          // tournament times around these anchors would fall outside four-digit years
                          R"({"tournament":{"anchor":"0000-01-01T00:00:00Z","cycleSeconds":2,"pendingSeconds":1}})",
                          R"({"tournament":{"anchor":"9999-12-31T23:59:59Z","cycleSeconds":2,"pendingSeconds":1}})"}) {
    EXPECT_FALSE(gs::ServerConfig::FromJsonText(bad, &why).has_value()) << bad;
  }
}

// Puts the round number first for readable calls; RoundPost itself takes the scores first. Scores
// are the single merge results of the round, not its total.
gs::RoundPost Round(int round, std::vector<std::int32_t> scores, bool bonus = false) {
  return gs::RoundPost{std::move(scores), round, bonus};
}

// ApplyRound returns nothing when it accepts a round and a refusal with status and message
// otherwise, so ASSERT_FALSE means accepted. Its last argument is the time of the post, which may
// become bestAt.
TEST(TournamentRules, FourRegularRoundsInOrder) {
  gs::ServerConfig config;
  gs::TournamentRules rules(config);
  auto e = rules.FreshEntry();
  EXPECT_EQ(e.bonusLeft, 1);
  ASSERT_FALSE(rules.ApplyRound(e, Round(1, {4, 16, 8}), 10));
  // The record holds one sum for each round played: 4 + 16 + 8 = 28.
  EXPECT_EQ(e.record, std::vector<std::int32_t>({28}));
  EXPECT_TRUE(e.placed);
  EXPECT_EQ(e.bestAt, 10);
  // The next round follows from the length of the record: one entry, so round 2 is due and round 3
  // is refused.
  auto outOfOrder = rules.ApplyRound(e, Round(3, {4}), 11);
  ASSERT_TRUE(outOfOrder);
  EXPECT_EQ(outOfOrder->status, gs::kRoundRefused);
  EXPECT_EQ(outOfOrder->message, "round 3 out of order: next is round 2");
  ASSERT_FALSE(rules.ApplyRound(e, Round(2, {}), 12));  // a round without merges scores 0
  ASSERT_FALSE(rules.ApplyRound(e, Round(3, {64}), 13));
  ASSERT_FALSE(rules.ApplyRound(e, Round(4, {32}), 14));
  EXPECT_EQ(e.record, std::vector<std::int32_t>({28, 0, 64, 32}));
  // bestScore is the total over the rounds, 28 + 0 + 64 + 32 = 124, and bestAt is the time of the
  // post that last raised it.
  EXPECT_EQ(e.bestScore, 124);
  EXPECT_EQ(e.bestAt, 14);
  // A full record gets its own message instead of the one about order, and the refused post must
  // not add a fifth entry.
  auto fifth = rules.ApplyRound(e, Round(5, {4}), 15);
  ASSERT_TRUE(fifth);
  EXPECT_EQ(fifth->message, "all four rounds are played");
  EXPECT_EQ(e.record.size(), 4u);
}

// The smallest merge is 2 + 2, so a score must be a power of two from 4 up; that rules out 2, 0,
// -4 and 12. 512 + 512 = 1024 passes the cap of 1000, and six fours sum to only 24 but exceed the
// five entries allowed. An empty list is valid.
TEST(TournamentRules, ScoresMustBeMergeResultsWithinTheCap) {
  gs::ServerConfig config;
  config.maxRoundScore = 1000;
  config.maxScoreEntries = 5;
  gs::TournamentRules rules(config);
  const std::pair<std::vector<std::int32_t>, bool> cases[] = {
      {{}, true},           {{4, 8, 512}, true}, {{2}, false},   {{-4}, false},  {{12}, false},
      {{512, 512}, false},  {{4, 4, 4, 4, 4, 4}, false},     {{0}, false},
  };
  for (const auto& [scores, ok] : cases) {
    std::int64_t sum = 0;
    auto refused = rules.CheckScores(scores, sum);
    EXPECT_EQ(!refused, ok) << ::testing::PrintToString(scores);
    if (refused) {
      EXPECT_EQ(refused->status, gs::kImplausibleScore);
    }
  }
}

// Runs each mode against one finished record and checks that the rounds offered are exactly the
// rounds ApplyRound then accepts.
TEST(TournamentRules, BonusRoundsFollowTheModeAndAllowance) {
  struct Case {
    TournamentBonusRoundMode mode;
    int allowance;
    // Round numbers count from 1; an empty list means no bonus round is offered.
    std::vector<std::int32_t> offered;
  } cases[] = {
      {TournamentBonusRoundMode::Disabled, 5, {}},
      {TournamentBonusRoundMode::MinScore, 1, {2}},  // [500, 300, 300, 900]: the first lowest
      {TournamentBonusRoundMode::MinScore, 0, {}},
      {TournamentBonusRoundMode::AllRound, 1, {1, 2, 3, 4}},
      {TournamentBonusRoundMode::AllRound, 0, {}},
      {TournamentBonusRoundMode::Unlimited, 0, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    gs::ServerConfig config;
    config.bonusRoundMode = c.mode;
    gs::TournamentRules rules(config);
    // The entry is filled by hand instead of being played, so the fields must agree with each
    // other: 500 + 300 + 300 + 900 = 2000 for bestScore.
    gs::TournamentEntry e;
    e.record = {500, 300, 300, 900};
    e.bonusLeft = c.allowance;
    e.placed = true;
    e.bestScore = 2000;
    EXPECT_EQ(rules.OfferedBonusRounds(e), c.offered) << static_cast<int>(c.mode) << "/" << c.allowance;
    for (int round = 1; round <= 4; ++round) {
      // Each round is tried on its own copy; otherwise the first accepted one would use up the
      // allowance and the later ones would be refused for that reason.
      gs::TournamentEntry copy = e;
      const bool offered = std::find(c.offered.begin(), c.offered.end(), round) != c.offered.end();
      auto refused = rules.ApplyRound(copy, Round(round, {256, 256}, true), 99);
      EXPECT_EQ(!refused, offered) << round;
      if (!refused) {
        // A bonus round can only raise a result. The post is worth 256 + 256 = 512, so round 2
        // goes from 300 to 512 while round 4 stays at 900.
        EXPECT_EQ(copy.record[round - 1], std::max(e.record[round - 1], 512));
        // An accepted bonus round costs one from the allowance even when it does not improve the
        // result, as with round 4 under AllRound. Unlimited leaves the count alone, so 0 does not
        // turn into -1.
        EXPECT_EQ(copy.bonusLeft, c.mode == TournamentBonusRoundMode::Unlimited ? c.allowance : c.allowance - 1);
      } else {
        EXPECT_EQ(copy.record, e.record);
      }
    }
  }
  // No bonus round before the four regular ones.
  gs::ServerConfig config;
  config.bonusRoundMode = TournamentBonusRoundMode::Unlimited;
  gs::TournamentRules rules(config);
  gs::TournamentEntry e;
  // Unlimited needs no allowance, so with three entries the refusal comes from the unfinished
  // record.
  e.record = {4, 4, 4};
  EXPECT_TRUE(rules.ApplyRound(e, Round(1, {8}, true), 1));
}

// Follows one entry through a full attempt, a bonus round, a retry and a second attempt, to show
// which fields a retry resets and which outlive it.
TEST(TournamentRules, RetryClearsTheRecordButKeepsTheBest) {
  gs::ServerConfig config;
  gs::TournamentRules rules(config);
  auto e = rules.FreshEntry();
  EXPECT_TRUE(rules.ApplyRetry(e));  // nothing to clear yet
  for (int r = 1; r <= 4; ++r) ASSERT_FALSE(rules.ApplyRound(e, Round(r, {64}), r));
  // The four rounds tie at 64, so the first of them is the one to replay. It goes to 128 and the
  // total from 256 to 320, at time 5.
  ASSERT_FALSE(rules.ApplyRound(e, Round(1, {128}, true), 5));
  EXPECT_EQ(e.bonusLeft, 0);
  ASSERT_FALSE(rules.ApplyRetry(e));
  EXPECT_TRUE(e.record.empty());
  EXPECT_EQ(e.retryCount, 1);
  // The new attempt gets its bonus round back, although the one before had spent it.
  EXPECT_EQ(e.bonusLeft, 1);
  EXPECT_EQ(e.bestScore, 320);
  // A weaker second attempt leaves the best where it was; a stronger one raises it.
  ASSERT_FALSE(rules.ApplyRound(e, Round(1, {16}), 6));
  EXPECT_EQ(e.bestScore, 320);
  EXPECT_EQ(e.bestAt, 5);
  // 16 + 512 = 528 beats 320 after only two rounds: the running total is compared after each post,
  // not just at the end of an attempt.
  ASSERT_FALSE(rules.ApplyRound(e, Round(2, {512}), 7));
  EXPECT_EQ(e.bestScore, 528);
  EXPECT_EQ(e.bestAt, 7);
}

// Normalize returns the level in one fixed form, or nothing plus a reason in why.
TEST(LevelCheck, NormalisesAGoodLevel) {
  gs::ServerConfig config;
  gs::LevelCheck check(config);
  const Json level = Json::parse(R"({"cells":[{"x":0,"y":0,"blockNumber":2,"hasCoin":false,"cellType":"None"},
      {"x":4,"y":5,"cellType":"Fixed"},{"x":1,"y":0,"blockNumber":8,"cellType":"TargetBlock"}],
      "mission":"Score","targetNumber":3000,"targetCount":90,"blockRange":[2,4],"nextNumbers":[],"map":3,"extra":1})");
  std::string why;
  auto normal = check.Normalize(level, 12, &why);
  ASSERT_TRUE(normal.has_value()) << why;
  // Comparing the dumped text also pins the key order. Values equal to their defaults are dropped
  // (x or y of 0, hasCoin false, cellType None), the unknown key "extra" disappears, and the level
  // number, absent from the input, comes from the argument 12.
  EXPECT_EQ(normal->dump(),
            R"({"level":12,"map":3,"mission":"Score","targetNumber":3000,"targetCount":90,"blockRange":[2,4],)"
            R"("nextNumbers":[],"cells":[{"blockNumber":2},{"x":4,"y":5,"cellType":"Fixed"},)"
            R"({"x":1,"blockNumber":8,"cellType":"TargetBlock"}]})");
}

// Pairs each faulty level with a piece of the reason it must produce, so a level refused for some
// other fault fails the test.
TEST(LevelCheck, RefusesLevelsTheGameCannotPlay) {
  gs::ServerConfig config;
  gs::LevelCheck check(config);
  // x runs from 0 to 4 and y from 0 to 5, so 5 and 6 are the first values off the board. Block
  // numbers are powers of two from 2 up, which excludes 1, 3 and 6. The level may leave out its
  // own number, but one it gives must match the 12 passed in.
  const std::pair<const char*, const char*> bad[] = {
      {R"({"blockRange":[2],"mission":"Score","cells":[{"x":5,"y":0}]})", "off the board"},
      {R"({"blockRange":[2],"mission":"Score","cells":[{"x":0,"y":6}]})", "off the board"},
      {R"({"blockRange":[2],"mission":"Score","cells":[{"x":-1,"y":0}]})", "off the board"},
      {R"({"blockRange":[2],"mission":"Score","cells":[{"x":0,"y":0,"blockNumber":6}]})", "not a block number"},
      {R"({"blockRange":[2],"mission":"Score","cells":[{"x":0,"y":0,"blockNumber":1}]})", "not a block number"},
      {R"({"blockRange":[2],"mission":"Score","cells":[{"x":1,"y":1},{"x":1,"y":1}]})", "given twice"},
      {R"({"blockRange":[2],"mission":"Score","cells":[{"cellType":"Lava"}]})", "unknown cell type"},
      {R"({"blockRange":[2],"mission":"Score","cells":[{"cellType":"TargetBlock"}]})", "needs a block number"},
      {R"({"blockRange":[2],"mission":"Score","cells":[{"blockNumber":4,"cellType":"Fixed"}]})", "holds no block"},
      {R"({"blockRange":[2],"mission":"Score","cells":{}})", "cells: expected a list"},
      {R"({"blockRange":[2],"mission":"Score","cells":[3]})", "cells: expected objects"},
      {R"({"blockRange":[2],"mission":"Score","cells":[{"x":"1"}]})", "x: expected"},
      {R"({"blockRange":[2],"mission":"Undefined"})", "unknown mission"},
      {R"({"blockRange":[2],"mission":"Fly"})", "unknown mission"},
      {R"({"blockRange":[2]})", "unknown mission"},
      {R"({"blockRange":[2],"mission":2})", "mission: expected a string"},
      {R"({"mission":"Score"})", "blockRange"},
      {R"({"mission":"Score","blockRange":[]})", "blockRange"},
      {R"({"mission":"Score","blockRange":[3]})", "not a block number"},
      {R"({"blockRange":[2],"mission":"Score","nextNumbers":[2,"4"]})", "nextNumbers: expected"},
      {R"({"blockRange":[2],"mission":"Score","map":65})", "map: out of range"},
      {R"({"blockRange":[2],"mission":"Score","level":13})", "names level 13"},
      {R"({"blockRange":[2],"mission":"Score","targetCount":-1})", "must not be negative"},
      {R"([])", "expected an object"},
  };
  for (const auto& [text, reason] : bad) {
    // A fresh string for each case, so a reason left over from the one before cannot satisfy the
    // search.
    std::string why;
    EXPECT_FALSE(check.Normalize(Json::parse(text), 12, &why).has_value()) << text;
    EXPECT_NE(why.find(reason), std::string::npos) << text << " -> " << why;
  }
}

}  // namespace
