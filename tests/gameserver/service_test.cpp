// The endpoints in-process with a clock the test moves, on each store (SQLite in memory and a
// PostgreSQL database): a whole tournament cycle from the first round to the collected prize,
// and the world ranking.
#include <gtest/gtest.h>

#include <chrono>

#include "gameserver/GameService.h"
#include "protocol/Base64.h"
#include "protocol/CheckValue.h"
#include "protocol/ServerAnswer.h"
#include "protocol/TournamentModel.h"
#include "tests/gameserver/StoreBackend.h"

namespace {

using namespace std::chrono;
using proto::Json;

// Calls GameService directly, with no HTTP between. The service reads its time from now_, so a
// test moves through a tournament by assigning to it, and the store comes from the backend the
// test runs on.
class ServiceTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // setup would go on after it.
    if (HasFatalFailure()) return;
    storage_ = OpenStore(":memory:");
    ASSERT_TRUE(storage_);
    // A row starts with its first and last rank and ends with its points: 30 for rank 1, 0 for
    // ranks 2 and 3.
    config_.prizeTable = {{1, 1, 500, 30}, {2, 3, 200, 0}};
    config_.cycleSeconds = 600;
    config_.pendingSeconds = 60;
    config_.cycleAnchor = sys_days{2026y / December / 21};
    // Ten seconds into the first cycle. Play lasts 600 - 60 = 540 seconds from the anchor, so the
    // tests start in an Active tournament.
    now_ = config_.cycleAnchor + 10s;
    service_ = std::make_unique<gs::GameService>(config_, *storage_, [this] { return now_; });
  }

  Json Call(const std::string& path, Json params) { return service_->Handle(path, params); }
  // 0 means success; refusals carry one of the gs:: codes.
  static int Status(const Json& answer) { return answer["result"]["status"].get<int>(); }

  // Signing in yields the id, and signing up then attaches the name and avatar that the rankings
  // show. Players share one device id and are still separate users.
  std::string NewPlayer(const std::string& name) {
    Json answer = Call("/Auth/signIn", {{"deviceId", "d"}});
    EXPECT_EQ(Status(answer), 0);
    const std::string id = answer["userId"].get<std::string>();
    EXPECT_EQ(Status(Call("/User/signUp", {{"userId", id}, {"name", name}, {"avatar", 2}})), 0);
    return id;
  }

  // The score travels as the text of a JSON list, and "c" is computed over that same text, so the
  // two agree. Returns the status instead of asserting it, because many callers expect a refusal.
  int PostRound(const std::string& id, int tournament, int round, const std::string& score, bool bonus = false) {
    return Status(Call(bonus ? "/Tournament/finishBonusRound" : "/Tournament/finishRound",
                       {{"userId", id}, {"tournamentId", tournament}, {"score", score}, {"c", proto::CheckValue(score)},
                        {"round", round}, {"playtime", 170}, {"hammer", 1}}));
  }

  // On an unreadable answer the failure is recorded and a default model returned, so the caller
  // can carry on without touching an empty optional.
  proto::TournamentModel Data(const std::string& id) {
    Json answer = Call("/Tournament/getTournamentData", {{"userId", id}});
    EXPECT_EQ(Status(answer), 0) << answer.dump();
    auto t = proto::TournamentModel::FromJson(answer["tournament"]);
    EXPECT_TRUE(t.has_value());
    return t.value_or(proto::TournamentModel{});
  }

  gs::ServerConfig config_;
  std::unique_ptr<gs::Storage> storage_;
  system_clock::time_point now_;
  // Declared last and so destroyed first: the service goes before the store it was given and the
  // now_ its clock reads.
  std::unique_ptr<gs::GameService> service_;
};

TEST_P(ServiceTest, WorldRankCountsHigherScoresAndGivesTiesToTheEarlierScore) {
  const std::string a = NewPlayer("A"), b = NewPlayer("B"), c = NewPlayer("C");
  auto post = [&](const std::string& id, int score) {
    // Time moves before each post so that equal scores have different times; the tie between A and
    // B is decided by this.
    now_ += 1s;
    return Call("/Leaderboard/postScore", {{"userId", id}, {"score", score}});
  };
  EXPECT_EQ(post(a, 500)["rank"], 1);
  EXPECT_EQ(post(b, 500)["rank"], 2);  // same score, reached later
  EXPECT_EQ(post(c, 900)["rank"], 1);
  Json lower = post(c, 100);  // a lower post keeps the best
  EXPECT_EQ(lower["topScore"], 900);
  EXPECT_EQ(lower["rank"], 1);
  // C's 900 has pushed both down by one, and A keeps its place ahead of B.
  EXPECT_EQ(Call("/Leaderboard/getUserRank", {{"userId", a}})["rank"], 2);
  EXPECT_EQ(Call("/Leaderboard/getUserRank", {{"userId", b}})["rank"], 3);
  EXPECT_EQ(Call("/Leaderboard/getLeaderboard", Json::object())["leaderboard"].dump(),
            R"([{"rank":1,"score":900,"name":"C"},{"rank":2,"score":500,"name":"A"},{"rank":3,"score":500,"name":"B"}])");
  // A player who never posted ranks after everyone who did.
  const std::string d = NewPlayer("D");
  // Three players have posted, so the rank is 3 + 1 = 4.
  EXPECT_EQ(Call("/Leaderboard/getUserRank", {{"userId", d}})["rank"], 4);
}

// The steps build on each other: each expected rank and total depends on the posts before it, and
// the clock only moves forward, from play to pending to the next tournament.
TEST_P(ServiceTest, AWholeTournamentFromRoundsToCollectedPrize) {
  const std::string a = NewPlayer("A"), b = NewPlayer("B"), idle = NewPlayer("Idle");
  auto t = Data(a);
  ASSERT_EQ(t.status, proto::TournamentServerStatus::Active);
  EXPECT_EQ(t.startTime, config_.cycleAnchor);
  EXPECT_EQ(t.endTime, config_.cycleAnchor + 540s);
  EXPECT_TRUE(t.record.empty());
  // Rank 0 stands for not placed yet; a first accepted round changes that.
  EXPECT_EQ(t.rank, 0);
  const int id = t.id;

  EXPECT_EQ(PostRound(a, id, 1, "[4,16,8]"), 0);
  EXPECT_EQ(PostRound(a, id, 2, "[64]"), 0);
  EXPECT_EQ(PostRound(a, id, 2, "[64]"), gs::kRoundRefused);  // twice the same round
  EXPECT_EQ(PostRound(a, id, 3, "[]"), 0);
  EXPECT_EQ(PostRound(a, id, 4, "[32]"), 0);
  EXPECT_EQ(PostRound(a, id, 5, "[32]"), gs::kRoundRefused);
  t = Data(a);
  EXPECT_EQ(t.record, std::vector<std::int32_t>({28, 64, 0, 32}));
  // Round 1 gives 4 + 16 + 8 = 28, and 28 + 64 + 0 + 32 = 124.
  EXPECT_EQ(t.bestScore, 124);
  EXPECT_EQ(t.rank, 1);
  EXPECT_EQ(t.bonusRound, 1);

  // MinScore: only round 3 (the lowest) may be replayed, once.
  EXPECT_EQ(PostRound(a, id, 1, "[128]", true), gs::kRoundRefused);
  EXPECT_EQ(PostRound(a, id, 3, "[128]", true), 0);
  // Round 4 with 32 is not the lowest at this point, and the single bonus round is spent as well.
  EXPECT_EQ(PostRound(a, id, 4, "[128]", true), gs::kRoundRefused);
  t = Data(a);
  EXPECT_EQ(t.record, std::vector<std::int32_t>({28, 64, 128, 32}));
  EXPECT_EQ(t.bonusRound, 0);
  // The 128 replaces the 0 of round 3: 124 + 128 = 252.
  EXPECT_EQ(t.bestScore, 252);

  // One round is enough to be placed, and 1024 beats A's 252.
  EXPECT_EQ(PostRound(b, id, 1, "[1024]"), 0);
  EXPECT_EQ(Data(a).rank, 2);
  // Retry: the record goes, the best stays.
  EXPECT_EQ(Status(Call("/Tournament/resetTournamentRecord", {{"userId", a}, {"tournamentId", id}})), 0);
  t = Data(a);
  EXPECT_TRUE(t.record.empty());
  EXPECT_EQ(t.retryCount, 1);
  EXPECT_EQ(t.bestScore, 252);
  // The new attempt's 2048 passes both A's old best and B's 1024, so A is first again.
  EXPECT_EQ(PostRound(a, id, 1, "[2048]"), 0);
  EXPECT_EQ(Data(a).rank, 1);

  Json page = Call("/Tournament/getLeaderboard", {{"begin", 0}});
  // Three players signed up, but only the two who posted a round are counted.
  EXPECT_EQ(page["rankMax"], 2);
  EXPECT_EQ(page["leaderboard"].dump(),
            R"([{"rank":1,"score":2048,"name":"A","avatar":2},{"rank":2,"score":1024,"name":"B","avatar":2}])");
  // "begin" is the number of rows to skip: 1 leaves just B, and a value past the end gives an
  // empty list.
  EXPECT_EQ(Call("/Tournament/getLeaderboard", {{"begin", 1}})["leaderboard"].size(), 1u);
  EXPECT_EQ(Call("/Tournament/getLeaderboard", {{"begin", 5}})["leaderboard"].size(), 0u);

  // Pending: no more rounds or retries, nothing to collect yet.
  now_ = config_.cycleAnchor + 545s;
  EXPECT_EQ(Data(a).status, proto::TournamentServerStatus::Pending);
  EXPECT_EQ(PostRound(a, id, 2, "[4]"), gs::kRoundRefused);
  EXPECT_EQ(Status(Call("/Tournament/resetTournamentRecord", {{"userId", a}, {"tournamentId", id}})), gs::kRoundRefused);
  EXPECT_FALSE(Data(a).tournamentResult.has_value());
  EXPECT_EQ(Status(Call("/Tournament/collectTournamentReward", {{"userId", a}, {"tp", 0}})), gs::kNothingToCollect);

  // The next tournament carries the result until it is collected.
  now_ = config_.cycleAnchor + 600s;
  t = Data(b);
  EXPECT_EQ(t.id, id + 1);
  EXPECT_EQ(t.status, proto::TournamentServerStatus::Active);
  // The new tournament starts from an empty record, while the old standing arrives separately in
  // tournamentResult.
  EXPECT_TRUE(t.record.empty());
  ASSERT_TRUE(t.tournamentResult.has_value());
  EXPECT_EQ(t.tournamentResult->id, id);
  EXPECT_EQ(t.tournamentResult->rank, 2);
  ASSERT_EQ(t.tournamentResult->topRankers.size(), 2u);
  EXPECT_EQ(t.tournamentResult->topRankers[0].name, "A");
  EXPECT_EQ(t.tournamentResult->topRankers[0].score, 2048);
  EXPECT_FALSE(Data(idle).tournamentResult.has_value());  // never played, never placed

  EXPECT_EQ(PostRound(a, id, 2, "[4]"), gs::kRoundRefused);  // the old tournament is closed
  EXPECT_EQ(Status(Call("/Tournament/collectTournamentReward", {{"userId", a}, {"tp", 30}})), 0);
  // Collecting works once for each result; the repeat finds nothing, so the prize cannot be paid
  // twice.
  EXPECT_EQ(Status(Call("/Tournament/collectTournamentReward", {{"userId", a}, {"tp", 30}})), gs::kNothingToCollect);
  EXPECT_FALSE(Data(a).tournamentResult.has_value());
  EXPECT_EQ(Status(Call("/Tournament/collectTournamentReward", {{"userId", b}, {"tp", 0}})), 0);
  // The points go to the players' totals: 30 for first place, at least 1 for a row without points.
  EXPECT_EQ(PostRound(a, id + 1, 1, "[4]"), 0);
  EXPECT_EQ(PostRound(b, id + 1, 1, "[8]"), 0);
  page = Call("/Tournament/getLeaderboard", {{"begin", 0}});
  EXPECT_EQ(page["leaderboard"][0]["tp"], 1);
  EXPECT_EQ(page["leaderboard"][1]["tp"], 30);
}

TEST_P(ServiceTest, OnlyAdministratorsUseTheEditor) {
  const std::string admin = NewPlayer("Dev"), player = NewPlayer("P");
  // The admin list takes a key derived from the user id, with a "sha256:" prefix, instead of the
  // id itself.
  config_.admins = {"sha256:" + gs::GameService::UserKey(admin)};
  // The service is rebuilt to work with the changed config; the store stays, so both players still
  // exist.
  service_ = std::make_unique<gs::GameService>(config_, *storage_, [this] { return now_; });
  EXPECT_EQ(Status(Call("/Editor/IsAdmin", {{"userId", admin}, {"name", "Dev"}})), 0);
  EXPECT_EQ(Status(Call("/Editor/IsAdmin", {{"userId", player}, {"name", "P"}})), gs::kNotAllowed);
  const std::string data = proto::Base64Encode(R"({"level":7,"mission":"MakeNumber","targetNumber":256,"targetCount":2,"blockRange":[2,4]})");
  EXPECT_EQ(Status(Call("/Editor/SaveStage", {{"userId", player}, {"level", 7}, {"data", data}})), gs::kNotAllowed);
  // Not found also shows that the refused save just before stored nothing.
  EXPECT_EQ(Status(Call("/Editor/LoadStage", {{"userId", admin}, {"level", 7}})), gs::kNotFound);
  EXPECT_EQ(Status(Call("/Editor/SaveStage", {{"userId", admin}, {"level", 7}, {"data", data}})), 0);
  // The stage comes back in its normalised form: the Base64 text was decoded, and the missing
  // nextNumbers and cells were filled in as empty lists.
  EXPECT_EQ(Call("/Editor/LoadStage", {{"userId", admin}, {"level", 7}})["stageData"].dump(),
            R"({"level":7,"mission":"MakeNumber","targetNumber":256,"targetCount":2,"blockRange":[2,4],"nextNumbers":[],"cells":[]})");
}

// Runs the tests above once for each store that StoreBackends supplies, with the store's name in
// the test name.
INSTANTIATE_TEST_SUITE_P(Stores, ServiceTest, StoreBackends(), StoreBackendName);

}  // namespace
