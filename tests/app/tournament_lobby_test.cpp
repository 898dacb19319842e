// The tournament lobby against the real game server, through the console in-process: the first
// visit, the bonus-round offers of each mode, the retry by video and free, Pending, a previous
// result with its prize and level-up, the countdown's five-minute and zero marks and the reload
// after a day. The server runs on a free loopback port with a short tournament cycle anchored
// around the real time; the client's wall clock is set with the console where the test needs it.
// Other players are made through the server's own endpoints.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/device_info.h"
#include "engine/engine.h"
#include "engine/kv_store.h"
#include "engine/wall_clock.h"
#include "player/GameData.h"
#include "protocol/CheckValue.h"
#include "server/ScrollListAdapter.h"
#include "services/AdsManager.h"
#include "play_field/Block.h"
#include "tests/gameserver/ServerClient.h"
#include "tests/support/BoardSetup.h"
#include "tests/support/HeadlessApp.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempFolder.h"
#include "tournament/TournamentCountDown.h"
#include "tournament/TournamentGameScene.h"
#include "tournament/TournamentInfoPopup.h"
#include "tournament/TournamentPrizeRow.h"
#include "tournament/TournamentResultPopup.h"
#include "tournament/TournamentScene.h"

using json = nlohmann::json;
using namespace std::chrono;

namespace {

// Writes UTC in whole seconds, whatever the machine's time zone, because gmtime_r does the
// conversion. A result such as "2000-01-02T03:04:05Z" has 20 characters, so 32 bytes hold it.
// SetClock relies on the closing Z being the last character.
std::string Iso(sys_seconds t) {
  const std::time_t tt = system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// Cuts the time to whole seconds because Iso cannot write a fraction. An anchor made from it can
// therefore lie up to a second earlier than the exact offset a test asks for.
sys_seconds NowSeconds() { return time_point_cast<seconds>(system_clock::now()); }

// The expected values in the tests come from these rows. Rank 1 brings 500 coins and enough tp for
// a level, rank 2 brings no coins, and rank 3's tp of 30 is the amount passed to Seeder::Collect.
// The four rows are also the four rows expected in the info popup. Change them together.
const char* kPrizeTable =
    R"([{"from":1,"to":1,"coin":500,"tp":150},{"from":2,"to":2,"coin":0,"tp":0},)"
    R"({"from":3,"to":3,"coin":100,"tp":30},{"from":4,"to":10,"coin":50,"tp":10}])";

// A server config whose first tournament began at `anchor`.
std::string Config(sys_seconds anchor, int cycle, int pending, int mode = 1, int bonusRounds = 1,
                   bool retryAds = true) {
  // The dates are put in quotes, while the numbers, the flag and the prize table go in bare, so
  // the table must itself be valid JSON. The Active part lasts the cycle less the pending time: a
  // cycle of 60 with 30 pending is Active for the first 30 seconds.
  return R"({"tournament":{"anchor":")" + Iso(anchor) + R"(","cycleSeconds":)" + std::to_string(cycle) +
         R"(,"pendingSeconds":)" + std::to_string(pending) + R"(,"bonusRoundMode":)" + std::to_string(mode) +
         R"(,"bonusRounds":)" + std::to_string(bonusRounds) + R"(,"retryAdsEnabled":)" + (retryAds ? "true" : "false") +
         R"(,"prizeTable":)" + kPrizeTable + "}}";
}

// Players made and driven through the server's endpoints.
class Seeder {
 public:
  explicit Seeder(const ServerProcess& server) : client_(server.host(), server.port()) {}

  // Signs in first because signUp needs the id that signIn returns. The device id is built from
  // the name, so players on one server need different names. An empty id marks the test as failed
  // but does not stop it.
  std::string NewPlayer(const std::string& name, int avatar) {
    json params = {{"appVersion", "1.0.0"}, {"deviceId", "seed-" + name}};
    const std::string id = client_.Post("/Auth/signIn", params).body.value("userId", "");
    EXPECT_FALSE(id.empty());
    client_.Post("/User/signUp", {{"userId", id}, {"name", name}, {"avatar", avatar}});
    return id;
  }
  // Gives a null json when the reply has no tournament. Calling value() on null throws, which is
  // why WaitFor tests is_object() before it reads a field.
  json Tournament(const std::string& id) {
    return client_.Post("/Tournament/getTournamentData", {{"userId", id}}).body.value("tournament", json());
  }
  // Posts one round whose score list is `entries` (merge results); the result status.
  int Round(const std::string& id, const std::vector<int>& entries, int round, bool bonus = false) {
    // The score list travels as text inside the request, and the check value is computed over that
    // same text. Serialise it once and use the one string for both, or the two may stop matching.
    const std::string score = json(entries).dump();
    // The tournament id is asked for on each call, so the round is posted to the tournament the
    // server reports at that moment and not to one remembered from earlier.
    json params = {{"userId", id},  {"tournamentId", Tournament(id).value("id", 0)}, {"score", score},
                   {"c", proto::CheckValue(score)}, {"round", round}, {"playtime", 180}, {"hammer", 0}};
    return client_.Post(bonus ? "/Tournament/finishBonusRound" : "/Tournament/finishRound", params).status();
  }
  // Rounds 1... in order, each the sum of powers of two making `totals[i]` (multiples of 4).
  void Rounds(const std::string& id, const std::vector<int>& totals) {
    // Numbering starts at 1 on each call, so the player's record must be empty. The retry test can
    // call this again for the same player because a reset comes in between.
    for (size_t i = 0; i < totals.size(); ++i) EXPECT_EQ(Round(id, Split(totals[i]), static_cast<int>(i) + 1), 0);
  }
  int Collect(const std::string& id, int tp) {
    return client_.Post("/Tournament/collectTournamentReward", {{"userId", id}, {"tp", tp}}).status();
  }
  int Reset(const std::string& id) {
    return client_.Post("/Tournament/resetTournamentRecord", {{"userId", id}, {"tournamentId", Tournament(id).value("id", 0)}})
        .status();
  }
  // Waits (real time) until the tournament the server reports is `status` with an id of at least
  // `minId`.
  bool WaitFor(const std::string& id, int status, int minId, double seconds) {
    // Measures the limit on the steady clock, so a change of the system's time cannot stretch or
    // cut the wait. Status 1 is Active and 2 is Pending. With a minId of 2, the first tournament's
    // own Active part does not end the wait too early.
    const auto end = steady_clock::now() + milliseconds(static_cast<int>(seconds * 1000));
    while (steady_clock::now() < end) {
      const json t = Tournament(id);
      if (t.is_object() && t.value("status", 0) == status && t.value("id", 0) >= minId) return true;
      std::this_thread::sleep_for(milliseconds(100));
    }
    return false;
  }

  // Takes the largest power of two that still fits, from 1048576 down to 4, each at most once. 400
  // becomes 256, 128 and 16; 100 becomes 64, 32 and 4. A remainder of 1 to 3 would be dropped, and
  // totals of 2097152 or more do not fit, so keep to multiples of 4 below that.
  static std::vector<int> Split(int total) {
    std::vector<int> parts;
    for (int bit = 1 << 20; bit >= 4; bit >>= 1) {
      if (total >= bit) {
        parts.push_back(bit);
        total -= bit;
      }
    }
    return parts;
  }

 private:
  ServerClient client_;
};

// The game, in-process, as a given player: the store of `dataDir` holds the player's id and the
// registration flag before the app starts, so the app signs in as that player (and the title's
// tutorial counts as seen).
class LobbyRun {
 public:
  // An empty userId writes no player into the store, as the offline test needs. The inner block
  // closes the store before the app is created on the same folder, so the app finds the values
  // already written.
  LobbyRun(const std::string& dataDir, const std::string& serverUrl, const std::string& userId, bool offline = false) {
    {
      eng::KvStore store;
      EXPECT_TRUE(store.Open(dataDir));
      store.SetInt("TUTORIAL", 1);  // the title's first-run tutorial has been seen
      if (!userId.empty()) {
        store.SetString("RANK_USER_ID", userId);
        store.SetInt("IS_SIGNED_UP", 1);
        store.SetString("RANK_USER_NAME", "Me");
      }
      store.Close();
    }
    AppOptions o = HeadlessApp::Options(dataDir, "Title", 5);
    o.serverUrl = serverUrl;
    o.offline = offline;
    // Reachability, the ads mode and the wall clock live outside this object, so an earlier test
    // may have left other values there. They are set before the app is created so that its start
    // already runs under them.
    eng::Device().reachable = true;
    AdsManager::SetMode("reward");
    eng::WallClock::Clear();
    app_ = std::make_unique<HeadlessApp>(o);
    eng::Engine::Get().renderEveryFrame = false;
    // Lets the requests made at the start, such as the sign-in, finish before the test acts, so
    // that they do not mix with the requests it is about to check.
    Do({{"cmd", "waitNetwork"}, {"seconds", 10}});
  }
  // Resets the app by hand because members are destroyed only after this body has run. Without it
  // the app would still be alive when the clock jumps back to real time.
  ~LobbyRun() {
    app_.reset();
    eng::WallClock::Clear();  // a clock a test set stays with that test
  }
  bool Booted() const { return app_->Booted(); }
  json Do(const json& cmd) { return app_->Do(cmd); }
  // Each call asks the console again and returns a copy. A json kept by a test stays as it was, so
  // tests fetch it anew after a step or a click.
  json State() { return Do({{"cmd", "state"}}); }
  json Lobby() { return State()["tournament"]; }
  json Popups() { return State()["popups"]; }
  void Step(double seconds) { Do({{"cmd", "step"}, {"seconds", seconds}}); }
  // The short step after the network wait runs some frames, so the scene can act on the replies
  // before the test looks at it.
  void Wait() {
    Do({{"cmd", "waitNetwork"}, {"seconds", 10}});
    Step(0.1);
  }
  // Records the failure here, together with the console's answer, and also returns the outcome so
  // that a caller can stop with ASSERT_TRUE when the rest depends on the click.
  bool Click(const std::string& node) {
    const json answer = Do({{"cmd", "click"}, {"node", node}});
    EXPECT_TRUE(answer.value("ok", false)) << answer.dump();
    return answer.value("ok", false);
  }
  // A node that is not found reads as an empty text, so a check against an expected text fails
  // without a separate test that the node exists.
  std::string Text(const std::string& node) { return Do({{"cmd", "find"}, {"node", node}}).value("text", ""); }
  bool Active(const std::string& node) { return Do({{"cmd", "find"}, {"node", node}}).value("ok", false); }
  void SetClock(sys_seconds at, milliseconds offset = {}) {
    const long long ms = duration_cast<milliseconds>(offset).count();
    std::string utc = Iso(at);
    // The console takes fractions of a second: "…:SS.mmmZ", with a signed offset folded in.
    const sys_time<milliseconds> t = at + milliseconds(ms);
    // Splits the time into a whole second and a fraction that is never negative. For a
    // whole-second `at` and an offset of -300900 ms, the remainder is 100, so the text names the
    // second 301 s before `at` and ends in ".100Z". Adding 1000 before the second modulo keeps the
    // remainder positive for times before 1970 too.
    const long long frac = (duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000 + 1000) % 1000;
    utc = Iso(time_point_cast<seconds>(t - milliseconds(frac)));
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%03lld", frac);
    // Puts the fraction in front of the closing Z, where Iso's format leaves room for it.
    utc.insert(utc.size() - 1, buf);
    EXPECT_TRUE(Do({{"cmd", "clock"}, {"utc", utc}}).value("ok", false)) << utc;
  }
  // Opens the lobby as the title's button does and waits for its record.
  void Enter() {
    // An ASSERT in a helper leaves only the helper, not the test that called it. After a failure
    // here the test goes on, and its later checks may fail as a result.
    ASSERT_TRUE(Click("btnTournament"));
    Step(1.2);
    ASSERT_EQ(State()["scene"], "Tournament");
    Wait();
    Step(0.6);  // the fade clears
  }
  // Tells whether the name occurs in the events the console returns, not how often, so it cannot
  // show that something was logged a second time.
  bool EventLogged(const std::string& name) {
    const json events = Do({{"cmd", "events"}})["events"];
    for (const auto& e : events) {
      if (e.value("name", "") == name) return true;
    }
    return false;
  }
  void Screenshot(const std::string& name) {
    // Pictures are taken only when the variable names a folder. The answer is ignored, so a failed
    // picture does not fail a test.
    const char* dir = std::getenv("VOLTARA_SCREENSHOT_DIR");
    if (dir && *dir) Do({{"cmd", "screenshot"}, {"path", std::string(dir) + "/" + name + ".png"}});
  }

 private:
  std::unique_ptr<HeadlessApp> app_;
};

// From the lobby's fade into "Game": the start popup, the countdown, then the round is playing.
TournamentGameScene* PlayingRound(LobbyRun& run) {
  // Returns null as soon as one stage is not reached, so callers must check the result before use.
  // The pointer belongs to this visit to "Game"; after FinishRound the scene has changed, and the
  // next round needs a new call.
  run.Step(1.2);
  if (eng::Engine::Get().ActiveScene() != "Game") return nullptr;
  run.Step(2);
  if (!run.Click("btnStart")) return nullptr;
  run.Step(TournamentCountDown::kLength + 1.0);
  auto* scene = dynamic_cast<TournamentGameScene*>(BaseGameScene::Current());
  return scene && scene->GetGameState() == GameState::Playing ? scene : nullptr;
}

// Drops a falling `number` onto an equal block in lane 2: one merge scoring 2 × number.
void Merge(LobbyRun& run, TournamentGameScene* scene, int number) {
  // The top cells are rebuilt first because the next line reads the lane's landing height from
  // them. The falling block then gets the same number as the placed one: two blocks of 32 merge
  // and score 64. The last step gives the drop and the merge time to play out.
  scene->RebuildTopBlockCells();
  PlaceBlocks(scene, {{2, scene->topBlockCells[2]->y, number}});
  scene->newBlock->SetNumber(number);
  run.Do({{"cmd", "lane"}, {"lane", 2}, {"action", "release"}});
  run.Step(1.2);
}

// Runs the round's clock out, waits for the post and closes the result back to the lobby.
void FinishRound(LobbyRun& run, TournamentGameScene* scene) {
  // Leaves a hundredth of a second on the round, so the game ends it itself on the next frames and
  // posts the score in its usual way. The result popup is checked only after the post has been
  // waited for.
  scene->tournamentTimeLeft = 0.01f;
  run.Step(1.0);
  run.Wait();
  ASSERT_EQ(run.Popups(), json({"TournamentResultPopup"}));
  run.Screenshot("round_result");
  ASSERT_TRUE(run.Click("TournamentResultPopup/Panel/btnClose"));
  run.Step(1.2);
  ASSERT_EQ(run.State()["scene"], "Tournament");
  run.Wait();
  run.Step(0.6);
}

// Moves on by one character after each hit, so overlapping matches count too. The reload test
// compares the counts taken before and after an action, not the absolute number.
int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(TournamentLobby, AFirstVisitShowsTheProfileThenThePrizeTableOnce) {
  // 100 of the 120 seconds are Active and 10 have gone, which leaves about 90 seconds of real time
  // for the seeding and both visits.
  ServerProcess server(Config(NowSeconds() - seconds(10), 120, 20));
  ASSERT_TRUE(server.ok()) << server.error();
  Seeder seed(server);
  seed.Rounds(seed.NewPlayer("Ada", 3), {400, 200});
  seed.Rounds(seed.NewPlayer("Bo", 7), {100});
  const std::string me = seed.NewPlayer("Me", 1);
  TempFolder dir("voltara_lobby_first");
  LobbyRun run(dir.path(), server.url(), me);
  ASSERT_TRUE(run.Booted());
  run.Enter();

  const json lobby = run.Lobby();
  EXPECT_EQ(lobby["status"], "Active");
  EXPECT_EQ(lobby["record"], json::array());
  EXPECT_EQ(lobby["join"], true);
  EXPECT_EQ(lobby["retry"], false);
  EXPECT_EQ(lobby["bonus"], json({false, false, false, false}));
  EXPECT_EQ(lobby["calculating"], false);
  EXPECT_FALSE(run.State()["indicator"]["busy"].get<bool>());
  ASSERT_TRUE(TournamentScene::Current());
  // Only Ada and Bo have posted rounds. The player signed in here has none and so takes no row in
  // the ranking.
  EXPECT_EQ(TournamentScene::Current()->scroll->Items().size(), 2u);
  EXPECT_FALSE(run.Active("txtRankingEmpty"));
  EXPECT_EQ(run.Text("ProfileCard/txtName"), "Me");

  EXPECT_EQ(run.Popups(), json({"UserProfilePopup"}));
  EXPECT_EQ(run.Do({{"cmd", "kv"}, {"key", "IS_PROFILE_POPUP_SHOWN"}})["value"], 1);
  // The info popup's flag is still unset while the profile popup is open, which shows that the
  // second popup waits for the first to close and is not merely hidden beneath it.
  EXPECT_TRUE(run.Do({{"cmd", "kv"}, {"key", "IS_TOURNAMENT_INFO_SHOWN"}})["value"].is_null());
  run.Do({{"cmd", "back"}});
  run.Step(0.5);
  EXPECT_EQ(run.Popups(), json({"TournamentInfoPopup"}));
  EXPECT_EQ(run.Do({{"cmd", "kv"}, {"key", "IS_TOURNAMENT_INFO_SHOWN"}})["value"], 1);
  EXPECT_TRUE(run.EventLogged("ShowPopup_TournamentInfoPopup"));
  // One row per prize-table row: a single rank as one ordinal, a range as two.
  auto* info = dynamic_cast<TournamentInfoPopup*>(LumPopup::listPopup.back());
  ASSERT_TRUE(info);
  ASSERT_EQ(info->Rows().size(), 4u);
  EXPECT_EQ(info->Rows()[0]->txtRank->GetText(), "1st");
  EXPECT_EQ(info->Rows()[3]->txtRank->GetText(), "4th ~ 10th");
  EXPECT_EQ(info->Rows()[0]->txtCoin->GetText(), "500");
  run.Screenshot("lobby_info_popup");
  run.Do({{"cmd", "back"}});
  run.Step(0.5);
  EXPECT_EQ(run.Popups(), json::array());
  run.Screenshot("lobby_first_visit");

  // The second visit opens nothing; back with no popup goes to the title.
  run.Do({{"cmd", "back"}});
  run.Step(2);
  ASSERT_EQ(run.State()["scene"], "Title");
  run.Enter();
  EXPECT_EQ(run.Popups(), json::array());
  // Join starts a regular round.
  ASSERT_TRUE(run.Click("btnJoin"));
  // There is no step between the click and these checks: the click itself must choose the mode,
  // set the regular round and start the fade.
  EXPECT_EQ(GameData::Instance()->gameMode, GameMode::Tournament);
  EXPECT_EQ(GameData::Instance()->tournamentBonusRound, 0);
  EXPECT_TRUE(run.State()["indicator"]["fading"].get<bool>());
}

// One player's situation and the lobby expected for it. The mode and the allowance go into the
// server's config, and `record` holds the round totals to post. `bonus` has one flag for each of
// the four rounds, even when fewer have been played.
struct BonusCase {
  const char* name;
  int mode, allowance;
  std::vector<int> record;
  std::vector<bool> bonus;
  bool join, retry;
};

TEST(TournamentLobby, BonusRoundsAreOfferedByTheTournamentsMode) {
  const BonusCase cases[] = {
      {"MinScore offers the first lowest", 1, 1, {500, 300, 300, 900}, {false, true, false, false}, false, true},
      {"MinScore offers none before four rounds", 1, 1, {500, 300, 300}, {false, false, false, false}, true, false},
      {"AllRound without an allowance offers none", 2, 0, {500, 300, 300, 900}, {false, false, false, false}, false, true},
      {"AllRound with an allowance offers all", 2, 1, {500, 300, 300, 900}, {true, true, true, true}, false, true},
      {"Unlimited offers all without an allowance", 3, 0, {500, 300, 300, 900}, {true, true, true, true}, false, true},
  };
  for (const BonusCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own server because the mode is part of the config. With an hour's cycle
    // the end is far more than five minutes off, so the countdown's limit on retries does not
    // affect the result.
    ServerProcess server(Config(NowSeconds() - seconds(10), 3600, 60, c.mode, c.allowance));
    ASSERT_TRUE(server.ok()) << server.error();
    Seeder seed(server);
    const std::string me = seed.NewPlayer("Me", 2);
    seed.Rounds(me, c.record);
    TempFolder dir("voltara_lobby_bonus");
    LobbyRun run(dir.path(), server.url(), me);
    // Marks both first-visit popups as already shown. Otherwise they would open over the lobby and
    // the popup checks below would fail.
    run.Do({{"cmd", "kvset"}, {"key", "IS_PROFILE_POPUP_SHOWN"}, {"int", 1}});
    run.Do({{"cmd", "kvset"}, {"key", "IS_TOURNAMENT_INFO_SHOWN"}, {"int", 1}});
    // A player past the review threshold is offered the review once the four rounds are played.
    const bool minScoreFull = c.mode == 1 && c.record.size() == 4;
    if (minScoreFull) run.Do({{"cmd", "kvset"}, {"key", "PLAY_COUNT"}, {"int", 6}});
    run.Enter();
    if (minScoreFull) {
      EXPECT_EQ(run.Popups(), json({"ReviewPopup"}));
      EXPECT_EQ(run.Do({{"cmd", "kv"}, {"key", "REVIEW_POPUP_ID"}})["value"], 1);
      run.Do({{"cmd", "back"}});
      run.Step(0.5);
    }
    EXPECT_EQ(run.Popups(), json::array());
    const json lobby = run.Lobby();
    EXPECT_EQ(lobby["record"], json(c.record));
    // In the first case the lowest total, 300, stands in rounds 2 and 3, and only the earlier one
    // is offered. That is why btnBonusRound2 is the button pressed further down.
    EXPECT_EQ(lobby["bonus"], json(c.bonus));
    EXPECT_EQ(lobby["join"], c.join);
    EXPECT_EQ(lobby["retry"], c.retry);
    if (minScoreFull) {
      run.Screenshot("lobby_bonus_min_score");
      // A video that is closed early grants nothing; a finished one starts the bonus round.
      run.Do({{"cmd", "ads"}, {"mode", "close-early"}});
      ASSERT_TRUE(run.Click("btnBonusRound2"));
      // Waits longer than the rewarded run below, so that a round started by mistake would have
      // time to show up.
      run.Step(2);
      EXPECT_EQ(GameData::Instance()->tournamentBonusRound, 0);
      EXPECT_FALSE(run.EventLogged("Reward_Tournament_BonusRound"));
      run.Do({{"cmd", "ads"}, {"mode", "reward"}});
      ASSERT_TRUE(run.Click("btnBonusRound2"));
      // Kept short so that the fade into the game is still running when it is checked below.
      run.Step(0.3);
      EXPECT_TRUE(run.EventLogged("Reward_Tournament_BonusRound"));
      EXPECT_EQ(GameData::Instance()->tournamentBonusRound, 2);
      EXPECT_EQ(GameData::Instance()->gameMode, GameMode::Tournament);
      EXPECT_TRUE(run.State()["indicator"]["fading"].get<bool>());
    }
  }
}

TEST(TournamentLobby, TheRetryByVideoOrFreeClearsTheRecordAndARefusedOneStays) {
  for (bool byVideo : {true, false}) {
    SCOPED_TRACE(byVideo ? "by video" : "free");
    // The last argument switches retry by video on or off, and the server's setting alone decides
    // which button the shop popup shows.
    ServerProcess server(Config(NowSeconds() - seconds(10), 3600, 60, 1, 1, byVideo));
    ASSERT_TRUE(server.ok()) << server.error();
    Seeder seed(server);
    const std::string me = seed.NewPlayer("Me", 2);
    seed.Rounds(me, {400, 400, 400, 400});
    TempFolder dir("voltara_lobby_retry");
    LobbyRun run(dir.path(), server.url(), me);
    run.Do({{"cmd", "kvset"}, {"key", "IS_PROFILE_POPUP_SHOWN"}, {"int", 1}});
    run.Do({{"cmd", "kvset"}, {"key", "IS_TOURNAMENT_INFO_SHOWN"}, {"int", 1}});
    run.Enter();
    ASSERT_EQ(run.Lobby()["retry"], true);
    // Despite its name, this label is expected when the retry costs a video and not when it is
    // free.
    EXPECT_EQ(run.Active("txtRetryFree"), byVideo);
    ASSERT_TRUE(run.Click("btnRetry"));
    run.Step(0.5);
    ASSERT_EQ(run.Popups(), json({"TournamentShopPopup"}));
    EXPECT_EQ(run.Active("btnRewardAds"), byVideo);
    EXPECT_EQ(run.Active("btnRetryFree"), !byVideo);
    run.Screenshot(byVideo ? "lobby_retry_video" : "lobby_retry_free");
    const std::string button = byVideo ? "btnRewardAds" : "btnRetryFree";

    // Cleared meanwhile elsewhere: the server refuses, the popup stays.
    ASSERT_EQ(seed.Reset(me), 0);
    ASSERT_TRUE(run.Click(button));
    run.Wait();
    EXPECT_EQ(run.Popups(), json({"TournamentShopPopup"}));
    EXPECT_FALSE(run.State()["indicator"]["fading"].get<bool>());
    // The video's reward event is logged although the server refused the reset, so it records a
    // video watched to its end and not a retry granted.
    EXPECT_EQ(run.EventLogged("Reward_Tournament_Retry"), byVideo);

    // Fills the record again on the server so that the same button, in the popup that stayed open,
    // now has something to clear.
    seed.Rounds(me, {400, 400, 400, 400});
    ASSERT_TRUE(run.Click(button));
    run.Wait();
    EXPECT_EQ(run.EventLogged("Reward_Tournament_Retry"), byVideo);
    EXPECT_TRUE(run.State()["indicator"]["fading"].get<bool>());
    run.Step(1.2);
    run.Wait();
    run.Step(0.6);
    const json lobby = run.Lobby();
    EXPECT_EQ(lobby["record"], json::array());
    EXPECT_EQ(lobby["join"], true);
    EXPECT_EQ(lobby["retry"], false);
    EXPECT_EQ(lobby["bestScore"], 1600) << "the best total stays";
    // The refused attempt adds nothing to the count: three resets were asked for and two were
    // accepted.
    EXPECT_EQ(seed.Tournament(me).value("retryCount", 0), 2) << "the reset elsewhere and this retry";
  }
}

TEST(TournamentLobby, PendingShowsTheCalculatingLabelAndNoJoin) {
  // The tournament's Active part ends two seconds from now; two rounds are posted before that.
  ServerProcess server(Config(NowSeconds() - seconds(28), 60, 30));
  ASSERT_TRUE(server.ok()) << server.error();
  Seeder seed(server);
  const std::string me = seed.NewPlayer("Me", 2);
  seed.Rounds(me, {400, 200});
  // Waits for the real change to Pending before the app starts. That part lasts 30 seconds, which
  // is the time left for the start and all the checks.
  ASSERT_TRUE(seed.WaitFor(me, 2, 1, 5.0));
  TempFolder dir("voltara_lobby_pending");
  LobbyRun run(dir.path(), server.url(), me);
  run.Do({{"cmd", "kvset"}, {"key", "IS_PROFILE_POPUP_SHOWN"}, {"int", 1}});
  run.Do({{"cmd", "kvset"}, {"key", "IS_TOURNAMENT_INFO_SHOWN"}, {"int", 1}});
  run.Enter();
  const json lobby = run.Lobby();
  EXPECT_EQ(lobby["status"], "Pending");
  EXPECT_EQ(lobby["record"], json({400, 200}));
  EXPECT_EQ(lobby["join"], false);
  EXPECT_EQ(lobby["retry"], false);
  EXPECT_EQ(lobby["calculating"], true);
  EXPECT_EQ(lobby["timeLeft"], "00 : 00 : 00");
  EXPECT_EQ(run.Text("txtMyTotalScore"), "600");
  run.Screenshot("lobby_pending");
}

TEST(TournamentLobby, APreviousResultOpensThePrizeThenTheLevelUpAndTheRewardFliesIn) {
  // Three players place in a six-second tournament; the next one carries their results.
  TempFolder a("voltara_lobby_a"), b("voltara_lobby_b"), c("voltara_lobby_c");
  // The first tournament is Active for five seconds and one has passed, so about four remain for
  // signing up three players and posting their rounds. The next one begins about five seconds from
  // now, well within the wait of 12 below.
  ServerProcess server(Config(NowSeconds() - seconds(1), 6, 1));
  ASSERT_TRUE(server.ok()) << server.error();
  Seeder seed(server);
  const std::string first = seed.NewPlayer("First", 4), second = seed.NewPlayer("Second", 5),
                    third = seed.NewPlayer("Third", 6);
  seed.Rounds(first, {800});
  seed.Rounds(second, {400});
  seed.Rounds(third, {200});
  ASSERT_TRUE(seed.WaitFor(first, 1, 2, 12.0));

  // `dir` is a reference to one of the folders declared at the top, which outlive the table.
  // `coinGained` is a difference from the balance before the visit, while `expAfter` is the full
  // value, as these new players start from zero.
  struct Case {
    const char* name;
    const TempFolder& dir;
    std::string id;
    const char* rank;
    bool coinShown;
    int coinGained, expAfter;
    bool levelUp, collected;
  };
  const Case cases[] = {
      {"first: coins and a level", a, first, "1st", true, 500, 150, true, true},
      {"second: no coins, one point", b, second, "2nd", false, 0, 1, false, true},
      {"third: the collection fails", c, third, "3rd", true, 0, 0, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LobbyRun run(k.dir.path(), server.url(), k.id);
    // Read once the app has started but before the lobby opens, so it is the balance without the
    // prize.
    const int coinBefore = GameData::Instance()->Coin();
    run.Enter();
    // The result comes first, even on the very first visit.
    ASSERT_EQ(run.Popups(), json({"TournamentPrizePopup"}));
    EXPECT_TRUE(run.Do({{"cmd", "kv"}, {"key", "IS_PROFILE_POPUP_SHOWN"}})["value"].is_null());
    EXPECT_EQ(run.Text("TournamentPrizePopup/Panel/txtRank"), k.rank);
    EXPECT_EQ(run.Active("TournamentPrizePopup/Panel/Prize/prizeCoin"), k.coinShown);
    EXPECT_EQ(run.Text("TournamentPrizePopup/Panel/Ranker1/txtName"), "First");
    EXPECT_EQ(run.Text("TournamentPrizePopup/Panel/Ranker3/txtName"), "Third");
    if (k.levelUp) run.Screenshot("lobby_prize_popup");
    // The third player's prize is collected on another device meanwhile: this collection is refused.
    if (!k.collected) {
      // Uses rank 3's tp from the prize table. The server accepts this collection, so the app's
      // own attempt below comes second and must change neither coins nor experience.
      ASSERT_EQ(seed.Collect(k.id, 30), 0);
    }
    run.Do({{"cmd", "back"}});
    run.Step(0.5);
    ASSERT_EQ(run.Popups(), json({"TournamentPrizePopup"})) << "the back key does nothing";

    ASSERT_TRUE(run.Click("btnCollect"));
    run.Wait();
    run.Step(0.5);
    // The player's data already holds the prize here, while the labels on the screen are still
    // checked against the old values further down. Only the flight of the reward brings the two
    // together.
    EXPECT_EQ(GameData::Instance()->Coin(), coinBefore + k.coinGained);
    EXPECT_EQ(GameData::Instance()->Exp(), k.expAfter);
    if (!k.collected) {
      EXPECT_EQ(run.Popups(), json({"TournamentPrizePopup"}));
      EXPECT_TRUE(run.Active("btnCollect"));
      continue;
    }
    if (k.levelUp) {
      ASSERT_EQ(run.Popups(), json({"TournamentLevelUpPopup"}));
      EXPECT_EQ(run.Text("txtLastLevel"), "Lv.1");
      EXPECT_EQ(run.Text("TournamentLevelUpPopup/Panel/txtLevel"), "Lv.2");
      run.Screenshot("lobby_level_up");
      run.Do({{"cmd", "back"}});
      run.Step(0.5);
      ASSERT_EQ(run.Popups(), json({"TournamentLevelUpPopup"})) << "the back key does nothing";
      ASSERT_TRUE(run.Click("TournamentLevelUpPopup/Panel/btnClose"));
      run.Step(0.4);
    }
    // The first-visit popups do not follow the prize on this visit, although neither of their
    // flags was set beforehand.
    EXPECT_EQ(run.Popups(), json::array());
    // The counter still shows the old coins; the reward then counts and flies in.
    EXPECT_EQ(run.Text("Top/txtCoin"), std::to_string(coinBefore));
    EXPECT_EQ(run.Text("ProfileCard/txtLevel"), "Lv.1");
    run.Step(0.7);
    int tokens = 0;
    TournamentScene::Current()->uiPopup->ForEachDescendant([&](eng::Node* n) { tokens += n->Name() == "EffectTpFly"; });
    // One token flies for each point gained, up to ten: 150 points give 10 tokens and 1 point
    // gives 1. `expAfter` can stand for the gain because the player began at zero.
    EXPECT_EQ(tokens, std::min(k.expAfter, 10));
    if (k.levelUp) run.Screenshot("lobby_reward_flight");
    run.Step(3);
    EXPECT_EQ(run.Text("Top/txtCoin"), std::to_string(coinBefore + k.coinGained));
    EXPECT_EQ(run.Text("ProfileCard/txtLevel"), k.levelUp ? "Lv.2" : "Lv.1");
    tokens = 0;
    TournamentScene::Current()->uiPopup->ForEachDescendant([&](eng::Node* n) { tokens += n->Name() == "EffectTpFly"; });
    EXPECT_EQ(tokens, 0);
  }
}

TEST(TournamentLobby, TheCountdownOffersTheRetryFromFiveMinutesAndStopsAtZero) {
  const sys_seconds anchor = NowSeconds() - seconds(10);
  // The countdown runs to the end of the Active part, 3540 seconds after the anchor, and not to
  // the end of the cycle.
  const sys_seconds end = anchor + seconds(3600 - 60);
  ServerProcess server(Config(anchor, 3600, 60));
  ASSERT_TRUE(server.ok()) << server.error();
  Seeder seed(server);
  const std::string full = seed.NewPlayer("Full", 2), three = seed.NewPlayer("Three", 3);
  seed.Rounds(full, {400, 400, 400, 400});
  seed.Rounds(three, {400, 400, 400});

  struct Case {
    const char* name;
    const std::string& id;
    // Given as a positive distance and negated when passed to SetClock: 300'900 sets the clock to
    // 5 minutes and 0.9 seconds before the end.
    milliseconds beforeEnd;  // the client's clock when the lobby opens
    const char* shown;
    bool join, retry;
  };
  // The clock runs on for the few frames until the record arrives: 0.9 s over a whole second shows
  // as that second when it arrives.
  const Case cases[] = {
      {"5:00 left: retry", full, milliseconds(300'900), "00 : 05 : 00", false, true},
      {"4:59 left: no retry", full, milliseconds(299'900), "00 : 04 : 59", false, false},
      {"2 s left, three rounds: join", three, milliseconds(2'900), "00 : 00 : 02", true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempFolder dir("voltara_lobby_clock");
    LobbyRun run(dir.path(), server.url(), k.id);
    run.Do({{"cmd", "kvset"}, {"key", "IS_PROFILE_POPUP_SHOWN"}, {"int", 1}});
    run.Do({{"cmd", "kvset"}, {"key", "IS_TOURNAMENT_INFO_SHOWN"}, {"int", 1}});
    run.SetClock(end, -k.beforeEnd);
    // Loads the scene directly instead of calling Enter, whose steps add up to more than the 0.9
    // seconds to spare and would move the countdown past the expected second.
    ASSERT_TRUE(run.Do({{"cmd", "load"}, {"scene", "Tournament"}}).value("ok", false));
    run.Wait();
    json lobby = run.Lobby();
    EXPECT_EQ(lobby["timeLeft"], k.shown);
    EXPECT_EQ(lobby["join"], k.join);
    EXPECT_EQ(lobby["retry"], k.retry);
    run.Step(0.6);
    if (k.retry) run.Screenshot("lobby_retry_offered");
    // At zero the countdown stops and neither join nor retry stays.
    run.SetClock(end, -milliseconds(500));
    // Starts half a second before the end and runs for 1.5, so the countdown crosses zero while
    // the lobby is open. Only the client's clock was moved; by the server's time the tournament is
    // still Active.
    run.Step(1.5);
    lobby = run.Lobby();
    EXPECT_EQ(lobby["timeLeft"], "00 : 00 : 00");
    EXPECT_EQ(lobby["join"], false);
    EXPECT_EQ(lobby["retry"], false);
    EXPECT_FALSE(TournamentScene::Current()->isTimerRunning);
  }
}

TEST(TournamentLobby, ComingBackMoreThanADayAfterTheStartReloads) {
  const sys_seconds anchor = NowSeconds() - seconds(10);
  // A three-day cycle keeps the tournament Active on both sides of the 24-hour mark, so a reload
  // can come only from the day that has passed and not from the tournament's end.
  ServerProcess server(Config(anchor, 3 * 86400, 3600));
  ASSERT_TRUE(server.ok()) << server.error();
  Seeder seed(server);
  const std::string me = seed.NewPlayer("Me", 2);
  TempFolder dir("voltara_lobby_day");
  LobbyRun run(dir.path(), server.url(), me);
  run.Do({{"cmd", "kvset"}, {"key", "IS_PROFILE_POPUP_SHOWN"}, {"int", 1}});
  run.Do({{"cmd", "kvset"}, {"key", "IS_TOURNAMENT_INFO_SHOWN"}, {"int", 1}});
  run.Enter();
  const std::string path = "/Tournament/getTournamentData";
  for (const auto& [after, reloads] : {std::pair<seconds, bool>{hours(24) - minutes(1), false}, std::pair<seconds, bool>{hours(24) + seconds(5), true}}) {
    SCOPED_TRACE(reloads ? "a day and five seconds" : "a minute short of a day");
    const int asked = CountOf(server.LogText(), path);
    run.SetClock(anchor + after);
    // The clock is moved before the focus is lost and regained, because the return is the moment
    // at which the lobby compares the times.
    run.Do({{"cmd", "focus"}, {"value", false}});
    run.Do({{"cmd", "focus"}, {"value", true}});
    EXPECT_EQ(run.State()["indicator"]["fading"].get<bool>(), reloads);
    run.Step(1.2);
    run.Wait();
    run.Step(0.6);
    EXPECT_EQ(run.State()["scene"], "Tournament");
    // Exactly one more request is allowed after a reload and none without one, so this also
    // catches a lobby that asks the server again without fading.
    EXPECT_EQ(CountOf(server.LogText(), path), asked + (reloads ? 1 : 0));
  }
}

TEST(TournamentLobby, ARoundAndABonusRoundFromTheLobbyComeBackIntoTheRecord) {
  ServerProcess server(Config(NowSeconds() - seconds(10), 3600, 60, 1, 1));
  ASSERT_TRUE(server.ok()) << server.error();
  Seeder seed(server);
  const std::string me = seed.NewPlayer("Me", 2);
  // Leaves exactly the fourth round open, with the 100 in round 2 as the lowest so far.
  seed.Rounds(me, {400, 100, 400});
  TempFolder dir("voltara_lobby_round");
  LobbyRun run(dir.path(), server.url(), me);
  run.Do({{"cmd", "kvset"}, {"key", "IS_PROFILE_POPUP_SHOWN"}, {"int", 1}});
  run.Do({{"cmd", "kvset"}, {"key", "IS_TOURNAMENT_INFO_SHOWN"}, {"int", 1}});
  run.Do({{"cmd", "kvset"}, {"key", "PLAY_COUNT"}, {"int", 3}});
  run.Enter();

  // The fourth regular round: one merge of 32 scores 64.
  ASSERT_TRUE(run.Click("btnJoin"));
  TournamentGameScene* round = PlayingRound(run);
  ASSERT_TRUE(round);
  EXPECT_EQ(run.State()["game"]["mode"], "Tournament");
  Merge(run, round, 32);
  run.Screenshot("round_playing");
  FinishRound(run, round);
  json lobby = run.Lobby();
  EXPECT_EQ(lobby["record"], json({400, 100, 400, 64}));
  EXPECT_EQ(lobby["join"], false);
  EXPECT_EQ(lobby["bonus"], json({false, false, false, true})) << "the lowest round is now the fourth";

  // The bonus round for the fourth: one merge of 64 scores 128, which replaces the 64.
  ASSERT_TRUE(run.Click("btnBonusRound4"));
  round = PlayingRound(run);
  ASSERT_TRUE(round);
  EXPECT_EQ(GameData::Instance()->tournamentBonusRound, 4);
  Merge(run, round, 64);
  FinishRound(run, round);
  lobby = run.Lobby();
  EXPECT_EQ(lobby["record"], json({400, 100, 400, 128}));
  // Round 2 with its 100 is now the lowest again, but the config allows a single bonus round, so
  // no button appears.
  EXPECT_EQ(lobby["bonus"], json({false, false, false, false})) << "the allowance is used";
  // The total counts the replaced score: 400 + 100 + 400 + 128 = 1028.
  EXPECT_EQ(lobby["bestScore"], 1028);
  EXPECT_EQ(GameData::Instance()->tournamentBonusRound, 0) << "the lobby starts each visit on a regular round";
  run.Screenshot("lobby_after_rounds");
}

TEST(TournamentLobby, AFailedLoadLeavesNoJoinButton) {
  TempFolder dir("voltara_lobby_offline");
  // The empty id leaves the store without a registered player, and the last argument starts the
  // app offline.
  LobbyRun run(dir.path(), "http://127.0.0.1:9", "", true);
  ASSERT_TRUE(run.Booted());
  run.Enter();
  const json lobby = run.Lobby();
  EXPECT_EQ(lobby["status"], "Unknown");
  EXPECT_EQ(lobby["join"], false);
  EXPECT_EQ(lobby["retry"], false);
  EXPECT_EQ(lobby["bonus"], json({false, false, false, false}));
  EXPECT_FALSE(run.State()["indicator"]["busy"].get<bool>());
  // Neither first-visit flag was set here, so the empty list shows that a failed load does not
  // open the profile or the prize table.
  EXPECT_EQ(run.Popups(), json::array());
  EXPECT_EQ(TournamentScene::Current()->scroll->Items().size(), 0u);
  EXPECT_TRUE(run.Active("txtRankingEmpty"));
  run.Screenshot("lobby_offline");
}

}  // namespace
