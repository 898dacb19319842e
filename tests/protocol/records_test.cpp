/*
 * Checks how server answers and the records inside them are read and written. ServerAnswer::Read
 * lets an answer through only when its result block reports success, and single fields are then
 * taken with TreeNumber or a record's FromJson. Leaderboard rows leave out default values, while
 * tournaments write them and omit only an absent tournamentResult. SampleTournament serves both
 * the round trip and the prize lookup.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "protocol/JsonFields.h"
#include "protocol/LeaderboardModel.h"
#include "protocol/ServerAnswer.h"
#include "protocol/TournamentModel.h"
#include "protocol/UserLevel.h"

namespace {

using proto::Json;
using namespace std::chrono;

// The result block must be there and not null, but its members may be missing: "{\"result\":{}}"
// passes because the status defaults to 0. A status of the wrong type, such as the string "0", is
// refused rather than converted.
TEST(ServerAnswer, AppliesTheSuccessTest) {
  struct Case {
    std::optional<std::string> text;
    bool ok;
  } cases[] = {
      {std::nullopt, false},
      {"", false},
      {"not json", false},
      {"[1,2]", false},
      {"{}", false},
      {"{\"result\":null}", false},
      {"{\"result\":{\"status\":3,\"message\":\"no such user\"}}", false},
      {"{\"result\":{\"status\":\"0\"}}", false},
      {"{\"result\":{\"status\":0}}", true},
      {"{\"result\":{}}", true},
      {"{\"result\":{\"status\":0,\"message\":null},\"rank\":4}", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(proto::ServerAnswer::Read(c.text).has_value(), c.ok) << c.text.value_or("<none>");
  }
  proto::ServerResultModel result;
  std::string why;
  // Read fills result and why even though it returns nothing, which is how a caller gets at the
  // server's own status and message.
  EXPECT_FALSE(proto::ServerAnswer::Read(std::string("{\"result\":{\"status\":3,\"message\":\"busy\"}}"), &result, &why));
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.message, "busy");
  EXPECT_FALSE(result.IsOk());
  EXPECT_EQ(why, "refused with status 3: busy");
}

TEST(ServerAnswer, BuildsAnswersTheReaderAccepts) {
  Json data = Json::object();
  data["rank"] = 7;
  const std::string ok = proto::ServerAnswer::Ok(data).dump();
  // The exact text also fixes the order: the result block first, then the data fields.
  EXPECT_EQ(ok, "{\"result\":{\"status\":0,\"message\":\"\"},\"rank\":7}");
  auto read = proto::ServerAnswer::Read(ok);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(proto::TreeNumber((*read)["rank"]), 7);
  EXPECT_FALSE(proto::ServerAnswer::Read(proto::ServerAnswer::Refusal(5, "x").dump()).has_value());
}

TEST(JsonFields, TreeNumbersTruncateThroughFloatAndRefuseOutOfRange) {
  EXPECT_EQ(proto::TreeNumber(Json(12.9)), 12);
  // Truncation goes toward zero. Rounding down would give -4.
  EXPECT_EQ(proto::TreeNumber(Json(-3.7)), -3);
  // This is 2^24 + 1. A float has 24 significant bits, so the value falls halfway between two
  // floats and rounds to the even one, 2^24.
  EXPECT_EQ(proto::TreeNumber(Json(16777217)), 16777216);  // a float cannot hold it exactly
  EXPECT_FALSE(proto::TreeNumber(Json(1e12)).has_value());
  EXPECT_FALSE(proto::TreeNumber(Json("5")).has_value());
  EXPECT_FALSE(proto::TreeNumber(Json()).has_value());
}

TEST(JsonFields, ReadersKeepDefaultsForNullAndRefuseWrongTypes) {
  Json j = Json::parse(R"({"rank":null,"score":9000000000,"name":"Ann","extra":[1]})");
  auto row = proto::LeaderboardModel::FromJson(j);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->rank, 0);
  // Too large for 32 bits, so score has to stay a 64-bit member.
  EXPECT_EQ(row->score, 9000000000LL);
  EXPECT_EQ(row->name, "Ann");
  std::string why;
  // Unlike TreeNumber, the record reader does not truncate: 1.5 is refused. 4294967296 is 2^32,
  // which would wrap to 0 in 32 bits.
  for (const char* bad : {R"({"rank":"1"})", R"({"rank":1.5})", R"({"rank":4294967296})", R"({"name":3})",
                          R"({"score":true})"}) {
    EXPECT_FALSE(proto::LeaderboardModel::FromJson(Json::parse(bad), &why).has_value()) << bad;
  }
  // why still holds the reason from the last text in the loop, so the score case has to stay last
  // in that list.
  EXPECT_EQ(why, "score: expected a 64-bit integer");
  // The shared settings omit defaults.
  EXPECT_EQ(proto::LeaderboardModel{}.ToJson().dump(), "{}");
  EXPECT_EQ((proto::LeaderboardModel{2, 0, "Bo"}).ToJson().dump(), R"({"rank":2,"name":"Bo"})");
}

TEST(JsonFields, UtcTimesRoundTripAndHonourOffsets) {
  const sys_seconds t = sys_days{2026y / December / 21} + 13h + 5min + 9s;
  EXPECT_EQ(proto::FormatUtc(t), "2026-12-21T13:05:09Z");
  EXPECT_EQ(proto::ParseUtc("2026-12-21T13:05:09Z"), t);
  // A time without a zone is read as UTC, and the fraction is dropped.
  EXPECT_EQ(proto::ParseUtc("2026-12-21T13:05:09.1234567"), t);
  // 15:05:09 at two hours ahead is 13:05:09 in UTC.
  EXPECT_EQ(proto::ParseUtc("2026-12-21T15:05:09+02:00"), t);
  for (const char* edge : {"0000-01-01T00:00:00Z", "9999-12-31T23:59:59Z"}) {
    EXPECT_EQ(proto::FormatUtc(proto::ParseUtc(edge).value()), edge);
  }
  // An offset needs its colon, and hour 24 and February 30 are refused rather than carried over.
  // In the last two, one hour ahead moves the start of year 0 into the year before, and one hour
  // behind moves the end of 9999 into 10000.
  for (const char* bad : {"", "2026-12-21", "2026-02-30T00:00:00Z", "2026-12-21T24:00:00Z", "2026-12-21T13:05:09Q",
                          "2026-12-21T13:05:09+0200",
                          // in range as written, but outside the years 0000 to 9999 in UTC
                          "0000-01-01T00:00:00+01:00", "9999-12-31T23:59:59-01:00"}) {
    EXPECT_FALSE(proto::ParseUtc(bad).has_value()) << bad;
  }
}

// Most members differ from their defaults, so one lost on the way through JSON shows up in the
// comparison. The record list is unsorted and repeats 300, which would expose a reader that sorted
// it or dropped duplicates. The prize rows cover ranks 1, 2 to 3 and 4 to 10.
proto::TournamentModel SampleTournament() {
  proto::TournamentModel t;
  t.id = 12;
  t.status = proto::TournamentServerStatus::Active;
  t.bonusRoundMode = proto::TournamentBonusRoundMode::MinScore;
  t.retryAdsEnabled = true;
  t.startTime = sys_days{2026y / December / 21};
  t.endTime = t.startTime + days{7};
  t.prizeTable = {{1, 1, 500, 30}, {2, 3, 200, 20}, {4, 10, 0, 10}};
  t.record = {500, 300, 300, 900};
  t.bonusRound = 1;
  t.rank = 4;
  t.bestScore = 900;
  t.tournamentResult = proto::TournamentResultModel{11, 2, {{1, 4000, "Ann", 3, 120}, {2, 3500, "Bo", 0, 0}}};
  return t;
}

TEST(TournamentModel, WritesEveryMemberAndReadsItBack) {
  const auto t = SampleTournament();
  const Json j = t.ToJson();
  EXPECT_EQ(j["status"], 1);
  EXPECT_EQ(j["startTime"], "2026-12-21T00:00:00Z");
  EXPECT_EQ(j["retryCount"], 0);  // plain style writes defaults
  EXPECT_EQ(j["tournamentResult"]["topRankers"][1]["tp"], 0);
  // Going through text, not just the tree in memory, also covers the times and enumerations as
  // they are sent.
  auto back = proto::TournamentModel::FromJson(Json::parse(j.dump()));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, t);

  proto::TournamentModel empty;
  // Null for a list or a nested record counts as absent, so the result equals a new tournament.
  auto none = proto::TournamentModel::FromJson(Json::parse(R"({"tournamentResult":null,"record":null})"));
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, empty);
  EXPECT_FALSE(empty.ToJson().contains("tournamentResult"));

  std::string why;
  EXPECT_FALSE(proto::TournamentModel::FromJson(Json::parse(R"({"record":[1,"2"]})"), &why));
  EXPECT_EQ(why, "record: expected a list of 32-bit integers");
  // A wrong value inside a prize row or the nested result refuses the whole tournament, not just
  // that part.
  EXPECT_FALSE(proto::TournamentModel::FromJson(Json::parse(R"({"endTime":"soon"})"), &why));
  EXPECT_FALSE(proto::TournamentModel::FromJson(Json::parse(R"({"prizeTable":[{"to":"x"}]})"), &why));
  EXPECT_FALSE(proto::TournamentModel::FromJson(Json::parse(R"({"tournamentResult":{"topRankers":{}}})"), &why));
}

TEST(TournamentPrize, LookupTakesTheFirstRowReachingTheRank) {
  const auto table = SampleTournament().prizeTable;
  struct Case {
    int rank;
    int coin;  // -1: no row
  } cases[] = {{1, 500}, {2, 200}, {3, 200}, {4, 0}, {10, 0}, {11, -1}, {0, 500}};
  for (const auto& c : cases) {
    // The match is the first row whose `to` is at least the rank. Rank 4 passes over 1 and 3 and
    // stops at 10, rank 11 finds nothing, and rank 0 already stops at the first row.
    const auto* row = proto::FindPrize(table, c.rank);
    if (c.coin < 0) {
      EXPECT_EQ(row, nullptr) << c.rank;
    } else {
      ASSERT_NE(row, nullptr) << c.rank;
      EXPECT_EQ(row->coin, c.coin) << c.rank;
    }
  }
  // `from` is not consulted: an out-of-order table still answers with the first row that reaches.
  const std::vector<proto::TournamentPrizeModel> odd = {{5, 9, 1, 1}, {1, 4, 2, 2}};
  // Rank 2 lies in the second row's range, but the first row's `to` of 9 already reaches it.
  // Tables therefore need to be in ascending order.
  EXPECT_EQ(proto::FindPrize(odd, 2)->coin, 1);
}

TEST(UserLevel, StartsEachLevelAtItsThreshold) {
  // Level n starts at 50 * n * (n - 1): 100 for level 2, 300 for level 3, 600 for level 4. 49999
  // lies between 49600 and 52800, so it is level 32. Negative experience counts as level 1. The
  // largest int gives 6554, whose successor would start at 2148073500, beyond 32-bit range.
  const std::pair<int, int> cases[] = {{0, 1},   {99, 1},   {100, 2},  {299, 2},       {300, 3},
                                       {599, 3}, {600, 4},  {1000, 5}, {-40, 1},       {49999, 32},
                                       {50 * 100 * 99, 100}, {2147483647, 6554}};
  for (auto [exp, level] : cases) EXPECT_EQ(proto::GetUserLevel(exp), level) << exp;
}

}  // namespace
