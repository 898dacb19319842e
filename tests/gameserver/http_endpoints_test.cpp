// The real voltara-server over real HTTP on a loopback port, on each store (SQLite and
// PostgreSQL): every endpoint's main path, a whole short tournament cycle, the editor calls after
// a restart, and a table of bad requests that are all refused without storing anything.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "protocol/Base64.h"
#include "protocol/CheckValue.h"
#include "protocol/LeaderboardModel.h"
#include "protocol/RequestEnvelope.h"
#include "protocol/ServerAnswer.h"
#include "protocol/TournamentModel.h"
#include "tests/gameserver/ServerClient.h"
#include "tests/gameserver/ServerSnapshot.h"
#include "tests/gameserver/StoreBackend.h"
#include "tests/support/ServerProcess.h"

namespace {

using proto::Json;
using namespace std::chrono;

// The common fields every game request starts with, then the endpoint's own.
Json Params(std::initializer_list<std::pair<const char*, Json>> fields) {
  // Starts as an explicit empty object, so Params({}) still yields a request with the common
  // fields and nothing else.
  Json p = Json::object();
  p["appVersion"] = "1.0.0";
  p["bundleId"] = "com.voltara.game";
  p["platform"] = "Google";
  p["country"] = "KR";
  p["language"] = "Korean";
  p["deviceModel"] = "Test Phone";
  p["osVersion"] = "14";
  // The endpoint's fields are written last, so one that shares a name with a common field replaces
  // it. The bad-request table relies on this: passing {"appVersion", 100} turns the text "1.0.0"
  // into a number.
  for (const auto& [k, v] : fields) p[k] = v;
  return p;
}

// A signed-up player driven over HTTP. Construction makes two requests, sign-in for the user id
// and then sign-up for the name and avatar 1, and each later call sends that id. It keeps only a
// reference to the client, so the client has to outlive it.
class Player {
 public:
  Player(ServerClient& client, const std::string& name) : client_(client) {
    // A constructor cannot use the ASSERT macros, so a refused sign-in is recorded as a failure
    // and construction goes on. An answer object without a userId leaves the id empty.
    auto reply = client_.Post("/Auth/signIn", Params({{"deviceId", "device-" + name}}));
    EXPECT_EQ(reply.status(), 0) << reply.body.dump();
    id = reply.body.value("userId", "");
    auto up = client_.Post("/User/signUp", Params({{"userId", id}, {"name", name}, {"avatar", 1}}));
    EXPECT_EQ(up.status(), 0) << up.body.dump();
  }
  // Sends one finished round. The check value is computed from the very text that goes out as
  // score, so the two agree; a test that wants a mismatch has to build the request itself, as the
  // bad-request table does.
  ServerReply Round(int tournament, int round, const std::string& score, bool bonus = false) {
    return client_.Post(bonus ? "/Tournament/finishBonusRound" : "/Tournament/finishRound",
                        Params({{"userId", id}, {"tournamentId", tournament}, {"score", score},
                                {"c", proto::CheckValue(score)}, {"round", round}, {"playtime", 180}, {"hammer", 0}}));
  }
  // Asks for the player's current view of the tournament. An answer that does not parse becomes a
  // default model instead of an empty optional, so WaitFor can keep polling and callers fail on
  // the field values they compare.
  proto::TournamentModel Data() {
    auto reply = client_.Post("/Tournament/getTournamentData", Params({{"userId", id}}));
    EXPECT_EQ(reply.status(), 0) << reply.body.dump();
    return proto::TournamentModel::FromJson(reply.body["tournament"]).value_or(proto::TournamentModel{});
  }
  std::string id;

 private:
  ServerClient& client_;
};

// Adds nothing to StoreTest; it gives the tests a suite name. On PostgreSQL SetUp creates a new
// database for each test, on SQLite an empty argument list lets the server pick its own fresh
// file.
class ServerHttp : public StoreTest {};

TEST_P(ServerHttp, UserAndLeaderboardEndpoints) {
  ServerProcess server("{}", ServerArgs());
  ASSERT_TRUE(server.ok()) << server.error();
  ServerClient client(server.host(), server.port());
  Player ann(client, "Ann"), bo(client, "Bo");

  auto posted = client.Post("/Leaderboard/postScore", Params({{"userId", ann.id}, {"score", 4096}}));
  // The whole answer has to pass the protocol's own reader before single fields are compared.
  ASSERT_TRUE(proto::ServerAnswer::Read(posted.body.dump()).has_value()) << posted.body.dump();
  EXPECT_EQ(posted.body["topScore"], 4096);
  EXPECT_EQ(posted.body["rank"], 1);
  // Bo's 8192 passes Ann's 4096, so Bo takes rank 1 and Ann, who was first a moment ago, is found
  // at rank 2 without posting again.
  EXPECT_EQ(client.Post("/Leaderboard/postScore", Params({{"userId", bo.id}, {"score", 8192}})).body["rank"], 1);
  EXPECT_EQ(client.Post("/Leaderboard/getUserRank", Params({{"userId", ann.id}})).body["rank"], 2);

  // The rename comes after the score was posted, and the board below must show the new name, so a
  // name copied at posting time would fail here. The Korean text also shows that UTF-8 survives
  // the trip through envelope, store and answer.
  EXPECT_EQ(client.Post("/User/setName", Params({{"userId", ann.id}, {"name", "안나"}})).status(), 0);
  EXPECT_EQ(client.Post("/User/setAvatar", Params({{"userId", ann.id}, {"avatar", 7}})).status(), 0);
  auto board = client.Post("/Leaderboard/getLeaderboard", Params({}));
  ASSERT_EQ(board.status(), 0);
  auto rows = proto::LeaderboardModel::ListFromJson(board.body["leaderboard"]);
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0], (proto::LeaderboardModel{1, 8192, "Bo"}));
  EXPECT_EQ((*rows)[1], (proto::LeaderboardModel{2, 4096, "안나"}));

  // Built by hand rather than with Params because the play log has its own field set: no user id,
  // and only two of the common fields.
  Json log = Json::object();
  log["bundleId"] = "com.voltara.game";
  log["appVersion"] = "1.0.0";
  log["deviceId"] = "0a1b2c";
  log["stage"] = 12;
  log["extraMove"] = 1;
  log["isWin"] = 1;
  log["testGroup"] = "Default";
  EXPECT_EQ(client.Post("/Analytics/logPlay", log).status(), 0);
  // The snapshot joins a row's values with '|', so this text matches only if the seven values sit
  // in neighbouring columns in this order. Columns before or after them do not matter.
  EXPECT_NE(ServerSnapshot(server.dbPath()).find("com.voltara.game|1.0.0|0a1b2c|12|1|1|Default|"), std::string::npos);

  // The user id is the credential: no answer but sign-in carries it, no log line shows it.
  EXPECT_EQ(board.body.dump().find(ann.id), std::string::npos);
  // The server is stopped before its log is read, so no later request can add lines to the text
  // being searched.
  EXPECT_EQ(server.Stop(), 0);
  const std::string text = server.LogText();
  EXPECT_EQ(text.find(ann.id), std::string::npos);
  EXPECT_EQ(text.find(bo.id), std::string::npos);
  // In a log line status is the HTTP status and result is the status inside the answer; a refused
  // request can have 200 in the first and a nonzero number in the second.
  EXPECT_NE(text.find("method=POST path=/Leaderboard/postScore status=200 result=0"), std::string::npos) << text;
}

// Polls the tournament until `done` holds for its record, or the time is up.
template <typename Pred>
proto::TournamentModel WaitFor(Player& p, Pred done, seconds limit = 10s) {
  // At least one request is made, whatever the limit. On timeout the last model is returned
  // although the condition does not hold, so callers have to check the field they waited for.
  const auto deadline = steady_clock::now() + limit;
  proto::TournamentModel t = p.Data();
  while (!done(t) && steady_clock::now() < deadline) {
    // The pause has to stay well below the shortest phase waited for. With a pending phase of one
    // second, 50 ms leaves room for up to about twenty polls in it.
    std::this_thread::sleep_for(50ms);
    t = p.Data();
  }
  return t;
}

// Plays one tournament in real time: rounds, a bonus round, a retry, the pending phase, then the
// prizes in the next tournament. The steps depend on the clock, so slow work added to the active
// part can push the later rounds past the three seconds.
TEST_P(ServerHttp, AShortTournamentCycle) {
  ServerProcess server(R"({"tournament":{"cycleSeconds":4,"pendingSeconds":1,"bonusRoundMode":1,"bonusRounds":1,
      "prizeTable":[{"from":1,"to":1,"coin":500,"tp":30},{"from":2,"to":10,"coin":0,"tp":10}]}})", ServerArgs());
  ASSERT_TRUE(server.ok()) << server.error();
  ServerClient client(server.host(), server.port());
  Player a(client, "A"), b(client, "B");

  // Start at the beginning of a tournament so the rounds fit in its three active seconds.
  auto first = a.Data();
  // A cycle lasts 4 seconds, so a new id shows up at most about 4 seconds after the first call,
  // inside the default limit of 10.
  auto t = WaitFor(a, [&](const proto::TournamentModel& m) { return m.id != first.id; });
  ASSERT_NE(t.id, first.id);
  ASSERT_EQ(t.status, proto::TournamentServerStatus::Active);
  // The end time closes the active part, not the cycle: 4 seconds minus 1 pending gives 3.
  EXPECT_EQ(t.endTime - t.startTime, 3s);
  const int id = t.id;
  // Each round scores 4 + 8 = 12, so all four tie, and the fifth is refused because a record holds
  // four rounds.
  for (int round = 1; round <= 4; ++round) EXPECT_EQ(a.Round(id, round, "[4,8]").status(), 0);
  EXPECT_EQ(a.Round(id, 5, "[4]").status(), 6);
  EXPECT_EQ(a.Round(id, 2, "[64]", true).status(), 6);  // MinScore offers round 1 only
  EXPECT_EQ(a.Round(id, 1, "[64]", true).status(), 0);
  EXPECT_EQ(a.Round(id, 1, "[64]", true).status(), 6);  // the allowance is spent
  t = a.Data();
  // The bonus round replaces the first round's 12 with 64 instead of adding to it: 64 + 12 + 12 +
  // 12 = 100.
  EXPECT_EQ(t.record, std::vector<std::int32_t>({64, 12, 12, 12}));
  EXPECT_EQ(t.bestScore, 100);
  EXPECT_EQ(t.bonusRound, 0);
  // The reset is what lets round 1 be posted again below; with the four rounds still in place it
  // would be refused as out of order.
  EXPECT_EQ(client.Post("/Tournament/resetTournamentRecord", Params({{"userId", a.id}, {"tournamentId", id}})).status(), 0);
  EXPECT_TRUE(a.Data().record.empty());
  EXPECT_EQ(a.Round(id, 1, "[512]").status(), 0);
  EXPECT_EQ(b.Round(id, 1, "[256]").status(), 0);
  auto page = client.Post("/Tournament/getLeaderboard", Params({{"begin", 0}}));
  EXPECT_EQ(page.body["rankMax"], 2);
  auto ranks = proto::TournamentRankModel::ListFromJson(page.body["leaderboard"]);
  ASSERT_TRUE(ranks.has_value());
  ASSERT_EQ(ranks->size(), 2u);
  // The score is 512 alone, so nothing of the 100 from before the reset is left in the ranking.
  EXPECT_EQ((*ranks)[0], (proto::TournamentRankModel{1, 512, "A", 1, 0}));

  // The condition looks only at the status, so if polling missed this pending phase it would stop
  // in a later one; the id comparison that follows catches that.
  t = WaitFor(a, [&](const proto::TournamentModel& m) { return m.status != proto::TournamentServerStatus::Active; });
  EXPECT_EQ(t.id, id);
  EXPECT_EQ(t.status, proto::TournamentServerStatus::Pending);
  // Round 2 would be the next one in order for A, so the refusal comes from the pending phase and
  // not from the round number.
  EXPECT_EQ(a.Round(id, 2, "[4]").status(), 6);

  // The result is delivered with the data of the following tournament, whose id is one higher. B's
  // 256 against A's 512 makes rank 2.
  t = WaitFor(b, [&](const proto::TournamentModel& m) { return m.id != id; });
  EXPECT_EQ(t.id, id + 1);
  ASSERT_TRUE(t.tournamentResult.has_value());
  EXPECT_EQ(t.tournamentResult->id, id);
  EXPECT_EQ(t.tournamentResult->rank, 2);
  ASSERT_EQ(t.tournamentResult->topRankers.size(), 2u);
  EXPECT_EQ(t.tournamentResult->topRankers[1].name, "B");
  // The points passed in below follow the prize table in the config: B's rank 2 falls in the row
  // from 2 to 10 with tp 10, A's rank 1 in the row with tp 30.
  auto collect = [&](Player& p, int tp) {
    return client.Post("/Tournament/collectTournamentReward", Params({{"userId", p.id}, {"tp", tp}})).status();
  };
  EXPECT_EQ(collect(b, 10), 0);
  // The same call again gets status 8, the code for nothing to collect, so a prize pays once.
  EXPECT_EQ(collect(b, 10), 8);
  EXPECT_FALSE(b.Data().tournamentResult.has_value());
  EXPECT_TRUE(a.Data().tournamentResult.has_value());  // still waiting for A
  EXPECT_EQ(collect(a, 30), 0);
  EXPECT_FALSE(a.Data().tournamentResult.has_value());
}

// Needs two server runs on one database: user ids exist only after sign-in, and the
// administrator's id has to be in the config at start.
TEST_P(ServerHttp, EditorCallsForAnAdministratorNamedInTheConfig) {
  ServerProcess first("{}", ServerArgs());
  ASSERT_TRUE(first.ok()) << first.error();
  std::string adminId, playerId;
  {
    // The inner block ends the client, and its connection, before the server is stopped. The
    // players are temporaries; only their ids are kept.
    ServerClient client(first.host(), first.port());
    adminId = Player(client, "Dev").id;
    playerId = Player(client, "P").id;
  }
  // The first server has to be down before the second one opens the same data. On SQLite the path
  // handed over carries the players across; on PostgreSQL ServerArgs ignores it and names the
  // test's database again.
  first.Stop();
  // Same database, now with the administrator listed.
  ServerProcess server(R"({"admins":[")" + adminId + R"("]})", ServerArgs(first.dbPath()));
  ASSERT_TRUE(server.ok()) << server.error();
  ServerClient client(server.host(), server.port());
  EXPECT_EQ(client.Post("/Editor/IsAdmin", Params({{"userId", adminId}, {"name", "Dev"}})).status(), 0);
  EXPECT_EQ(client.Post("/Editor/IsAdmin", Params({{"userId", playerId}, {"name", "P"}})).status(), 4);

  // The stage record is Base64 text inside the data field, and the request envelope then encodes
  // the whole object once more.
  auto save = [&](int level, const std::string& record) {
    return client.Post("/Editor/SaveStage",
                       Params({{"userId", adminId}, {"level", level}, {"data", proto::Base64Encode(record)}}));
  };
  EXPECT_EQ(save(3, R"({"level":3,"mission":"Score","targetNumber":3000,"targetCount":90,"blockRange":[2,4]})").status(), 0);
  EXPECT_EQ(save(1, R"({"mission":"FillCell","targetNumber":64,"targetCount":1,"blockRange":[8],"cells":[{"x":2,"cellType":"TargetCell"}]})").status(), 0);
  EXPECT_EQ(save(3, R"({"mission":"KeepNumber","targetNumber":32,"targetCount":3,"blockRange":[2,4,8]})").status(), 0);  // replaces

  auto one = client.Post("/Editor/LoadStage", Params({{"userId", adminId}, {"level", 3}}));
  ASSERT_EQ(one.status(), 0);
  // Compares the full text, field order included. The record saved last had no level, nextNumbers
  // or cells, so the level comes from the request and the two lists are filled in as empty.
  EXPECT_EQ(one.body["stageData"].dump(),
            R"({"level":3,"mission":"KeepNumber","targetNumber":32,"targetCount":3,"blockRange":[2,4,8],"nextNumbers":[],"cells":[]})");
  auto all = client.Post("/Editor/LoadAllStages", Params({{"userId", adminId}}));
  ASSERT_EQ(all.status(), 0);
  // Three saves leave two stages, because the second save of level 3 replaced the first.
  ASSERT_EQ(all.body["stageData"].size(), 2u);
  // Level 3 was saved before level 1, so the list is ordered by level and not by time of saving.
  EXPECT_EQ(all.body["stageData"][0]["level"], 1);
  EXPECT_EQ(all.body["stageData"][0]["cells"][0].dump(), R"({"x":2,"cellType":"TargetCell"})");
  // The level 9 sent was never saved; the 9 expected back is a status code and only happens to be
  // the same number.
  EXPECT_EQ(client.Post("/Editor/LoadStage", Params({{"userId", adminId}, {"level", 9}})).status(), 9);
}

TEST_P(ServerHttp, RefusesBadRequestsAndStoresNothing) {
  // The low limits make the cases small: a body of 5007 bytes exceeds 4096, and a round of 65536 +
  // 65536 = 131072 exceeds 100000.
  ServerProcess server(R"({"limits":{"maxBodyBytes":4096,"maxRoundScore":100000}})", ServerArgs());
  ASSERT_TRUE(server.ok()) << server.error();
  ServerClient client(server.host(), server.port());
  Player p(client, "P"), full(client, "Full");
  const int id = p.Data().id;
  EXPECT_EQ(p.Round(id, 1, "[4]").status(), 0);
  // The table needs two starting states: P has one round, so round 2 is next, while Full has all
  // four, which leaves round 5 and an unoffered bonus round to be refused. ASSERT stops here
  // because those cases mean nothing without this state.
  for (int r = 1; r <= 4; ++r) ASSERT_EQ(full.Round(id, r, "[4]").status(), 0);
  // Taken after the last valid write and compared once the bad requests are through, so setup that
  // stores something has to stay above this line.
  const std::string before = ServerSnapshot(server.dbPath());

  // Wraps raw bytes correctly, whatever they hold. FormBody takes a JSON value, so it cannot carry
  // text that is not JSON or not UTF-8.
  auto envelope = [](const std::string& raw) {
    return "params=" + proto::RequestEnvelope::FormEncode(proto::Base64Encode(raw));
  };
  // Starts from a round 2 that P could really post and applies the given changes, so only the
  // change can cause the refusal. A case that alters the score text also has to pass a matching
  // check value, or it would end at status 5 before the score is judged.
  auto round = [&](std::initializer_list<std::pair<const char*, Json>> changes) {
    const std::string score = "[4,8]";
    Json q = Params({{"userId", p.id}, {"tournamentId", id}, {"score", score}, {"c", proto::CheckValue(score)},
                     {"round", 2}, {"playtime", 100}, {"hammer", 0}});
    for (const auto& [k, v] : changes) {
      // A discarded value marks a field to leave out. Null would not do, since it would be sent as
      // a field that is present.
      if (v.is_discarded()) {
        q.erase(k);
      } else {
        q[k] = v;
      }
    }
    return proto::RequestEnvelope::FormBody(q);
  };
  const Json drop(Json::value_t::discarded);
  // An id that no sign-in gave out. It gets status 3, unknown user, and not 2, so it passes as an
  // id in form.
  const std::string ghost(32, 'a');
  // Forty brackets opened and closed again: valid JSON, so it is the depth that gets it refused
  // and not the syntax.
  const std::string deep = std::string(40, '[') + std::string(40, ']');
  // One bad request: the label printed on failure, where it goes, its raw body, and the status
  // expected inside the answer. The number tells kinds of error apart: for a posted score, the
  // text "100" has the wrong type and gives 2, while -5 and 3.5 are numbers but no valid score and
  // give 7.
  struct Case {
    const char* what;
    std::string path;
    std::string body;
    int status;
  } cases[] = {
      {"empty body", "/Auth/signIn", "", 1},
      {"no params field", "/Auth/signIn", "other=1", 1},
      {"bad form encoding", "/Auth/signIn", "params=%G1", 1},
      {"bad Base64", "/Auth/signIn", "params=***", 1},
      {"Base64 of no JSON", "/Auth/signIn", envelope("deviceId=1"), 1},
      {"JSON but no object", "/Auth/signIn", envelope("[\"deviceId\"]"), 1},
      {"nested JSON", "/Auth/signIn", envelope("{\"deviceId\":" + deep + "}"), 1},
      {"not UTF-8", "/Auth/signIn", envelope("{\"deviceId\":\"\xc3\x28\"}"), 1},
      {"sign-in without device", "/Auth/signIn", proto::RequestEnvelope::FormBody(Params({})), 2},
      {"device id not a string", "/Auth/signIn", proto::RequestEnvelope::FormBody(Params({{"deviceId", {{"a", 1}}}})), 2},
      {"common field not a string", "/Auth/signIn",
       proto::RequestEnvelope::FormBody(Params({{"deviceId", "d"}, {"appVersion", 100}})), 2},
      {"unknown user", "/User/signUp", proto::RequestEnvelope::FormBody(Params({{"userId", ghost}, {"name", "X"}, {"avatar", 1}})), 3},
      {"user id not a string", "/User/setName", proto::RequestEnvelope::FormBody(Params({{"userId", Json::array({p.id})}, {"name", "X"}})), 2},
      {"missing name", "/User/setName", proto::RequestEnvelope::FormBody(Params({{"userId", p.id}})), 2},
      {"name with control characters", "/User/setName", proto::RequestEnvelope::FormBody(Params({{"userId", p.id}, {"name", "a\nb"}})), 2},
      {"name too long", "/User/setName", proto::RequestEnvelope::FormBody(Params({{"userId", p.id}, {"name", std::string(65, 'n')}})), 2},
      {"avatar as text", "/User/setAvatar", proto::RequestEnvelope::FormBody(Params({{"userId", p.id}, {"avatar", "3"}})), 2},
      {"huge avatar", "/User/setAvatar", proto::RequestEnvelope::FormBody(Params({{"userId", p.id}, {"avatar", 1e20}})), 2},
      {"negative score", "/Leaderboard/postScore", proto::RequestEnvelope::FormBody(Params({{"userId", p.id}, {"score", -5}})), 7},
      {"score above the cap", "/Leaderboard/postScore",
       proto::RequestEnvelope::FormBody(Params({{"userId", p.id}, {"score", 9007199254740993LL}})), 7},
      {"fractional score", "/Leaderboard/postScore", proto::RequestEnvelope::FormBody(Params({{"userId", p.id}, {"score", 3.5}})), 7},
      {"score as text", "/Leaderboard/postScore", proto::RequestEnvelope::FormBody(Params({{"userId", p.id}, {"score", "100"}})), 2},
      {"rank of unknown user", "/Leaderboard/getUserRank", proto::RequestEnvelope::FormBody(Params({{"userId", ghost}})), 3},
      {"wrong check value", "/Tournament/finishRound", round({{"c", proto::CheckValue("[4,8 ]")}}), 5},
      {"missing check value", "/Tournament/finishRound", round({{"c", drop}}), 2},
      {"round out of order", "/Tournament/finishRound", round({{"round", 3}}), 6},
      {"fifth regular round", "/Tournament/finishRound",
       round({{"userId", full.id}, {"round", 5}}), 6},
      {"round zero", "/Tournament/finishRound", round({{"round", 0}}), 2},
      {"another tournament", "/Tournament/finishRound", round({{"tournamentId", id + 1}}), 6},
      {"score list of text", "/Tournament/finishRound",
       round({{"score", "[\"4\"]"}, {"c", proto::CheckValue("[\"4\"]")}}), 7},
      {"score not a list", "/Tournament/finishRound", round({{"score", "{}"}, {"c", proto::CheckValue("{}")}}), 2},
      {"score as a list, not text", "/Tournament/finishRound", round({{"score", Json::array({4, 8})}}), 2},
      {"implausible round", "/Tournament/finishRound",
       round({{"score", "[65536,65536]"}, {"c", proto::CheckValue("[65536,65536]")}}), 7},
      {"negative merge", "/Tournament/finishRound", round({{"score", "[-4]"}, {"c", proto::CheckValue("[-4]")}}), 7},
      {"negative playtime", "/Tournament/finishRound", round({{"playtime", -1}}), 2},
      {"bonus round before four rounds", "/Tournament/finishBonusRound", round({{"round", 1}}), 6},
      {"bonus round not offered", "/Tournament/finishBonusRound", round({{"userId", full.id}, {"round", 9}}), 6},
      {"nothing to collect", "/Tournament/collectTournamentReward",
       proto::RequestEnvelope::FormBody(Params({{"userId", p.id}, {"tp", 10}})), 8},
      {"points as text", "/Tournament/collectTournamentReward",
       proto::RequestEnvelope::FormBody(Params({{"userId", p.id}, {"tp", "10"}})), 2},
      {"retry of another tournament", "/Tournament/resetTournamentRecord",
       proto::RequestEnvelope::FormBody(Params({{"userId", p.id}, {"tournamentId", id - 1}})), 6},
      {"negative page", "/Tournament/getLeaderboard", proto::RequestEnvelope::FormBody(Params({{"begin", -1}})), 2},
      {"editor for a player", "/Editor/IsAdmin", proto::RequestEnvelope::FormBody(Params({{"userId", p.id}, {"name", "P"}})), 4},
      {"stage save by a player", "/Editor/SaveStage",
       proto::RequestEnvelope::FormBody(Params({{"userId", p.id}, {"level", 1}, {"data", proto::Base64Encode("{\"mission\":\"Score\"}")}})), 4},
      {"stage load by a player", "/Editor/LoadAllStages", proto::RequestEnvelope::FormBody(Params({{"userId", p.id}})), 4},
      {"play log without stage", "/Analytics/logPlay",
       proto::RequestEnvelope::FormBody(Json{{"bundleId", "b"}, {"appVersion", "1"}, {"deviceId", "d"}, {"extraMove", 0},
                                             {"isWin", 1}, {"testGroup", "Default"}}), 2},
      {"play log with isWin 2", "/Analytics/logPlay",
       proto::RequestEnvelope::FormBody(Json{{"bundleId", "b"}, {"appVersion", "1"}, {"deviceId", "d"}, {"stage", 3},
                                             {"extraMove", 0}, {"isWin", 2}, {"testGroup", "Default"}}), 2},
  };
  // EXPECT lets the loop run on after a failure, so one run reports each case that went wrong.
  for (const auto& c : cases) {
    auto reply = client.PostRaw(c.path, c.body);
    // A refusal by the game's rules still travels as HTTP 200; the reason is in the result object,
    // which also has to carry a message.
    EXPECT_EQ(reply.http, 200) << c.what;
    EXPECT_EQ(reply.status(), c.status) << c.what << ": " << reply.body.dump();
    EXPECT_FALSE(reply.body["result"].value("message", "").empty()) << c.what;
  }
  // A body over the cap is cut off before it is read; an unknown path is not ours.
  EXPECT_EQ(client.PostRaw("/Auth/signIn", "params=" + std::string(5000, 'A')).http, 413);
  // The fields are valid here, so only the path is wrong. The 404 still comes with a regular
  // answer object, status 13.
  auto unknown = client.PostRaw("/User/deleteEveryone", proto::RequestEnvelope::FormBody(Params({})));
  EXPECT_EQ(unknown.http, 404);
  EXPECT_EQ(unknown.status(), 13);

  EXPECT_EQ(ServerSnapshot(server.dbPath()), before);
  // The log names our paths and statuses only; an unknown path is not echoed.
  auto secret = client.PostRaw("/User/" + p.id, "params=x");
  // This path held P's user id, which makes the search for that id in the log below a real test.
  EXPECT_EQ(secret.http, 404);
  // Still serving, and it ends cleanly.
  EXPECT_EQ(client.Post("/Leaderboard/getLeaderboard", Params({})).status(), 0);
  EXPECT_EQ(server.Stop(), 0);
  const std::string log = server.LogText();
  EXPECT_EQ(log.find(p.id), std::string::npos);
  // The log puts a fixed word in place of a path the server does not know.
  EXPECT_NE(log.find("method=POST path=(unknown) status=404 result=13"), std::string::npos) << log;
  EXPECT_NE(log.find("method=POST path=/Auth/signIn status=413 result=11"), std::string::npos) << log;
  // This line comes from the case with the wrong check value, the only one in the table that
  // expects 5.
  EXPECT_NE(log.find("method=POST path=/Tournament/finishRound status=200 result=5"), std::string::npos) << log;
}

// Runs each of the four tests once per store, eight runs in all, with names ending in /Sqlite or
// /Postgres. A parameterised test runs only through such an instantiation.
INSTANTIATE_TEST_SUITE_P(Stores, ServerHttp, StoreBackends(), StoreBackendName);

}  // namespace
