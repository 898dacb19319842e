// What the lobby offers for a record: the bonus rounds by mode and allowance, the retry's
// five-minute cut-off, the countdown text and the level bar.
#include <gtest/gtest.h>

#include <chrono>

#include "tournament/TournamentLobbyRules.h"

using namespace std::chrono;
using proto::TournamentBonusRoundMode;
using Offer = std::array<bool, 4>;

namespace {

// The number of entries in record matters as much as their values, because the bonus offers and
// the retry both depend on four rounds having been played.
proto::TournamentModel Record(TournamentBonusRoundMode mode, int allowance, std::vector<int32_t> record) {
  proto::TournamentModel t;
  t.status = proto::TournamentServerStatus::Active;
  t.bonusRoundMode = mode;
  t.bonusRound = allowance;
  t.record = std::move(record);
  // A fixed end time lets the tests derive the current time from it instead of reading the wall
  // clock.
  t.endTime = sys_seconds(seconds(1'800'000'000));
  return t;
}

TEST(TournamentLobbyRules, BonusRoundsByModeAndAllowance) {
  struct Case {
    TournamentBonusRoundMode mode;
    int allowance;
    std::vector<int32_t> record;
    Offer offer;
  };
  // MinScore opens only the lowest round, the first one on a tie: 500, 300, 300, 900 gives index 1
  // and four 7s give index 0. Unlimited ignores the allowance, but still offers nothing for two
  // rounds. An empty {} is an array of four false values.
  const Case cases[] = {
      {TournamentBonusRoundMode::MinScore, 1, {500, 300, 300, 900}, {false, true, false, false}},
      {TournamentBonusRoundMode::MinScore, 1, {100, 300, 300, 50}, {false, false, false, true}},
      {TournamentBonusRoundMode::MinScore, 1, {7, 7, 7, 7}, {true, false, false, false}},
      {TournamentBonusRoundMode::MinScore, 0, {500, 300, 300, 900}, {}},
      {TournamentBonusRoundMode::MinScore, 1, {500, 300, 300}, {}},
      {TournamentBonusRoundMode::AllRound, 0, {500, 300, 300, 900}, {}},
      {TournamentBonusRoundMode::AllRound, 2, {500, 300, 300, 900}, {true, true, true, true}},
      {TournamentBonusRoundMode::Unlimited, 0, {500, 300, 300, 900}, {true, true, true, true}},
      {TournamentBonusRoundMode::Unlimited, 0, {500, 300}, {}},
      {TournamentBonusRoundMode::Disabled, 5, {500, 300, 300, 900}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode) * 100 + c.allowance);
    EXPECT_EQ(TournamentLobbyRules::BonusOffer(Record(c.mode, c.allowance, c.record)), c.offer);
  }
}

TEST(TournamentLobbyRules, TheRetryNeedsFourRoundsAndFiveMinutesLeft) {
  const auto full = Record(TournamentBonusRoundMode::Disabled, 0, {1, 2, 3, 4});
  const microseconds end(full.endTime.time_since_epoch());
  // The limit is inclusive: exactly five minutes left is still enough, and one microsecond less is
  // not.
  EXPECT_TRUE(TournamentLobbyRules::RetryOffered(full, end - minutes(5)));
  EXPECT_FALSE(TournamentLobbyRules::RetryOffered(full, end - minutes(5) + microseconds(1)));
  // An hour is left here, so only the missing fourth round can cause the refusal.
  EXPECT_FALSE(TournamentLobbyRules::RetryOffered(Record(TournamentBonusRoundMode::Disabled, 0, {1, 2, 3}), end - hours(1)));
}

TEST(TournamentLobbyRules, TheCountdownShowsWholeHoursAndStopsAtZero) {
  const sys_seconds end(seconds(1'800'000'000));
  const microseconds at(end.time_since_epoch());
  // Days are folded into the hours: 3 * 24 + 5 = 77.
  EXPECT_EQ(TournamentLobbyRules::TimeLeftText(end, at - seconds(3 * 86400 + 5 * 3600 + 7 * 60 + 9)), "77 : 07 : 09");
  // Fractions of a second are dropped, not rounded: 300.9 s left shows as 300 s.
  EXPECT_EQ(TournamentLobbyRules::TimeLeftText(end, at - milliseconds(300'900)), "00 : 05 : 00");
  EXPECT_EQ(TournamentLobbyRules::TimeLeftText(end, at), "00 : 00 : 00");
  // The end instant itself does not count as ended, although the countdown already shows zero
  // there.
  EXPECT_FALSE(TournamentLobbyRules::Ended(end, at));
  EXPECT_TRUE(TournamentLobbyRules::Ended(end, at + microseconds(1)));
  EXPECT_EQ(TournamentLobbyRules::TimeLeftText(end, at + seconds(90)), "00 : 00 : 00");
}

TEST(TournamentLobbyRules, TheLevelBarAndMarks) {
  EXPECT_FLOAT_EQ(TournamentLobbyRules::LevelFraction(0), 0.0f);
  EXPECT_FLOAT_EQ(TournamentLobbyRules::LevelFraction(50), 0.5f);    // level 1: 0 ... 100
  // Progress is measured within the current level: (150 - 100) / (300 - 100) = 0.25.
  EXPECT_FLOAT_EQ(TournamentLobbyRules::LevelFraction(150), 0.25f);  // level 2: 100 ... 300
  EXPECT_FLOAT_EQ(TournamentLobbyRules::LevelFraction(-40), 0.0f);
  EXPECT_EQ(TournamentLobbyRules::LevelMarkIndex(1, 10), 0);
  // Levels count from 1 and marks from 0; levels outside the ten marks are clamped to the last or
  // first one.
  EXPECT_EQ(TournamentLobbyRules::LevelMarkIndex(14, 10), 9);
  EXPECT_EQ(TournamentLobbyRules::LevelMarkIndex(0, 10), 0);
}

}  // namespace
