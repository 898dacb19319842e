// Tournament rounds played by the real client from the lobby, in-process through the console,
// against a voltara-server the test starts on a free loopback port with a one-minute tournament cycle. The
// game's clock is the console's virtual clock; the server's is real, and the cycle's anchor puts
// each test at a known point of its tournament.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/wall_clock.h"
#include "play_field/Block.h"
#include "player/GameData.h"
#include "protocol/TournamentModel.h"
#include "server/NetworkManager.h"
#include "shell/LumPopup.h"
#include "shell/TutorialPopup.h"
#include "tests/support/BoardSetup.h"
#include "tests/support/DelayProxy.h"
#include "tests/support/HeadlessApp.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempFolder.h"
#include "tournament/TournamentCountDown.h"
#include "tournament/TournamentGameScene.h"
#include "tournament/TournamentResultPopup.h"

using json = nlohmann::json;
using std::chrono::seconds;

namespace {

std::string IsoUtc(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// A server whose one-minute tournaments (55 s Active, 5 s Pending) put the current one
// `startedAgo` into its run; one bonus round for the lowest score.
std::string MinuteTournament(seconds startedAgo) {
  const auto anchor = std::chrono::floor<seconds>(std::chrono::system_clock::now()) - startedAgo;
  return R"({"tournament":{"anchor":")" + IsoUtc(anchor) +
         R"(","cycleSeconds":60,"pendingSeconds":5,"bonusRoundMode":1,"bonusRounds":1}})";
}

// One player's app: booted on the title with the server, signed in, past the lobby's first-visit
// popups and the first-play finger hint.
class Player {
 public:
  explicit Player(const std::string& serverUrl) : data_("voltara_tourney"), app_(Options(data_.path(), serverUrl)) {
    Do({{"cmd", "kvset"}, {"key", "PLAY_COUNT"}, {"int", 3}});
    Do({{"cmd", "kvset"}, {"key", "IS_PROFILE_POPUP_SHOWN"}, {"int", 1}});
    Do({{"cmd", "kvset"}, {"key", "IS_TOURNAMENT_INFO_SHOWN"}, {"int", 1}});
    Do({{"cmd", "waitNetwork"}, {"seconds", 10}});
  }
  ~Player() { eng::WallClock::Clear(); }
  static AppOptions Options(const std::string& dataDir, const std::string& serverUrl) {
    AppOptions o = HeadlessApp::Options(dataDir, "Title", 5);
    o.serverUrl = serverUrl;
    return o;
  }
  bool Booted() const { return app_.Booted(); }
  json Do(const json& cmd) { return app_.Do(cmd); }
  void Step(double s) { Do({{"cmd", "step"}, {"seconds", s}}); }
  bool WaitNetwork() { return Do({{"cmd", "waitNetwork"}, {"seconds", 10}})["idle"] == true; }

  // The record as the server holds it now.
  std::shared_ptr<proto::TournamentModel> FetchRecord() {
    GameData::Instance()->tournamentData.reset();
    NetworkManager::Instance()->GetTournamentData();
    WaitNetwork();
    return GameData::Instance()->tournamentData;
  }

  // From the lobby with a fresh record: its join button for a regular round, or "Game" with the
  // bonus round set as the lobby's bonus video does; then the start popup and the countdown. The
  // round is playing.
  TournamentGameScene* StartRound(int bonusRound = 0) {
    // The stepped clock runs ahead of the server's (a 30 s pause takes no real time): the device
    // clock is put right again for the lobby's countdown.
    eng::WallClock::Set(std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count());
    Do({{"cmd", "load"}, {"scene", "Tournament"}});
    WaitNetwork();
    Step(0.5);
    if (!GameData::Instance()->tournamentData) {
      ADD_FAILURE() << "no tournament record";
      return nullptr;
    }
    if (bonusRound > 0) {
      GameData::Instance()->gameMode = GameMode::Tournament;
      GameData::Instance()->tournamentBonusRound = bonusRound;
      Do({{"cmd", "load"}, {"scene", "Game"}});
    } else if (const json join = Do({{"cmd", "click"}, {"node", "btnJoin"}}); join["ok"] != true) {
      ADD_FAILURE() << "join: " << join.dump();
      return nullptr;
    }
    Step(3);  // the fade, then the start popup
    if (const json start = Do({{"cmd", "click"}, {"node", "btnStart"}}); start["ok"] != true) {
      ADD_FAILURE() << "start: " << start.dump();
      return nullptr;
    }
    // Frame by frame up to the countdown, to know when it opened.
    for (int i = 0; i < 120 && !eng::Engine::Get().FindActive("TournamentCountDown"); ++i) Do({{"cmd", "frames"}, {"n", 1}});
    countdownAt = eng::Engine::Get().Time();
    Step(TournamentCountDown::kLength + 0.2);
    auto* scene = dynamic_cast<TournamentGameScene*>(BaseGameScene::Current());
    return scene && scene->GetGameState() == GameState::Playing ? scene : nullptr;
  }

  // Lays a block of `number` on lane 2's landing cell and drops a falling `number` onto it.
  void Merge(TournamentGameScene* scene, int number) {
    scene->RebuildTopBlockCells();
    const Cell* landing = scene->topBlockCells[2];
    PlaceBlocks(scene, {{2, landing->y, number}});
    scene->newBlock->SetNumber(number);
    Do({{"cmd", "lane"}, {"lane", 2}, {"action", "release"}});
    Step(1.2);
  }

  // Runs the clock out; the result popup opens (once the merges are done) and posts.
  TournamentResultPopup* TimeOut(TournamentGameScene* scene) {
    scene->tournamentTimeLeft = 0.01f;
    Step(0.5);
    return Result();
  }

  static TournamentResultPopup* Result() {
    for (LumPopup* p : LumPopup::listPopup) {
      if (auto* r = dynamic_cast<TournamentResultPopup*>(p)) return r;
    }
    return nullptr;
  }

  std::vector<std::string> Events() {
    std::vector<std::string> names;
    const json answer = Do({{"cmd", "events"}});
    for (const json& e : answer["events"]) {
      if (e.value("t", "") == "event") names.push_back(e.value("name", ""));
    }
    return names;
  }

  double countdownAt = 0;

 private:
  TempFolder data_;
  HeadlessApp app_;
};

bool Has(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

TEST(TournamentRound, FourRoundsInOrderThenABonusRoundAndTheEndlessGameStaysSaved) {
  ServerProcess server(MinuteTournament(seconds(1)));
  ASSERT_TRUE(server.ok()) << server.error();
  Player player(server.url());
  ASSERT_TRUE(player.Booted());
  const std::string saved =
      R"({"isLive":true,"cells":[{"x":1,"y":0,"blockNumber":64,"hasCoin":false,"cellType":"None"}],"nextBlock":4,)"
      R"("score":4321,"maxNumber":64,"speed":17,"selectedLane":1,"isPreviewEnabled":false,"continueCount":0})";
  player.Do({{"cmd", "kvset"}, {"key", "GAME_STATUS"}, {"string", saved}});

  const int merged[] = {4, 8, 16, 32};  // round n scores 2 × merged[n - 1]
  for (int round = 1; round <= 4; ++round) {
    TournamentGameScene* scene = player.StartRound();
    ASSERT_NE(scene, nullptr) << "round " << round;
    json game = player.Do({{"cmd", "state"}})["game"];
    EXPECT_EQ(game["mode"], "Tournament");
    EXPECT_GT(game["timeLeft"].get<double>(), 178.0);
    EXPECT_LE(game["timeLeft"].get<double>(), 180.0);
    player.Merge(scene, merged[round - 1]);
    EXPECT_EQ(scene->scoreStack, std::vector<int>{2 * merged[round - 1]});
    TournamentResultPopup* result = player.TimeOut(scene);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Round(), round);
    EXPECT_FALSE(result->IsBonusRound());
    EXPECT_EQ(result->txtScore->GetText(), std::to_string(2 * merged[round - 1]));
    ASSERT_TRUE(player.WaitNetwork());
    EXPECT_EQ(result->Posted(), std::optional<bool>(true)) << server.LogText();
    EXPECT_TRUE(result->btnClose->interactable);
    EXPECT_EQ(player.Do({{"cmd", "click"}, {"node", "btnClose"}})["ok"], true);
    player.Step(2.5);
    EXPECT_EQ(eng::Engine::Get().ActiveScene(), "Tournament");
  }
  auto record = player.FetchRecord();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->record, (std::vector<int>{8, 16, 32, 64}));

  // The bonus round replays the lowest round (the first) and posts to its own endpoint.
  TournamentGameScene* scene = player.StartRound(1);
  ASSERT_NE(scene, nullptr);
  player.Merge(scene, 64);
  TournamentResultPopup* result = player.TimeOut(scene);
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->IsBonusRound());
  EXPECT_EQ(result->Round(), 1);
  ASSERT_TRUE(player.WaitNetwork());
  EXPECT_EQ(result->Posted(), std::optional<bool>(true)) << server.LogText();
  EXPECT_NE(server.LogText().find("method=POST path=/Tournament/finishBonusRound status=200 result=0"), std::string::npos);
  record = player.FetchRecord();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->record, (std::vector<int>{128, 16, 32, 64}));

  // No round touched the endless game's saved round.
  EXPECT_EQ(player.Do({{"cmd", "kv"}, {"key", "GAME_STATUS"}})["value"], saved);
  const std::vector<std::string> events = player.Events();
  EXPECT_TRUE(Has(events, "ShowPopup_TournamentResultPopup"));
  EXPECT_TRUE(Has(events, "ShowPopup_TournamentCountDown"));
}

// Someone whose first game ever is a tournament round sees how to play after the start popup;
// the countdown waits until that closes.
TEST(TournamentRound, AFirstEverRoundShowsHowToPlayBeforeTheCountdown) {
  ServerProcess server(MinuteTournament(seconds(1)));
  ASSERT_TRUE(server.ok()) << server.error();
  Player player(server.url());
  ASSERT_TRUE(player.Booted());
  player.Do({{"cmd", "kvset"}, {"key", "PLAY_COUNT"}, {"int", 0}});
  player.Do({{"cmd", "load"}, {"scene", "Tournament"}});
  ASSERT_TRUE(player.WaitNetwork());
  player.Step(0.5);
  ASSERT_EQ(player.Do({{"cmd", "click"}, {"node", "btnJoin"}})["ok"], true);
  player.Step(3);
  ASSERT_EQ(player.Do({{"cmd", "click"}, {"node", "btnStart"}})["ok"], true);
  player.Step(1);
  auto openTutorial = [] {
    for (LumPopup* p : LumPopup::listPopup) {
      if (dynamic_cast<TutorialPopup*>(p) && !p->IsClosed()) return true;
    }
    return false;
  };
  ASSERT_TRUE(openTutorial());
  EXPECT_EQ(eng::Engine::Get().FindActive("TournamentCountDown"), nullptr);
  EXPECT_EQ(GameData::Instance()->PlayCount(), 0);

  ASSERT_EQ(player.Do({{"cmd", "click"}, {"node", "btnClose"}})["ok"], true);
  player.Step(1);
  EXPECT_FALSE(openTutorial());
  EXPECT_NE(eng::Engine::Get().FindActive("TournamentCountDown"), nullptr);
  EXPECT_EQ(GameData::Instance()->PlayCount(), 1);
}

// The rules of a round that matter for what is posted, each on a fresh round of one player.
TEST(TournamentRound, WhatARoundPosts) {
  ServerProcess server(MinuteTournament(seconds(1)));
  ASSERT_TRUE(server.ok()) << server.error();
  Player player(server.url());
  ASSERT_TRUE(player.Booted());

  {
    SCOPED_TRACE("the countdown's sounds at 0, 1, 2 and 3 s; no merge posts an empty list");
    eng::GetAudio().ClearPlayed();
    TournamentGameScene* scene = player.StartRound();
    ASSERT_NE(scene, nullptr);
    std::vector<std::pair<std::string, double>> counts;
    for (const eng::PlayRecord& r : eng::GetAudio().Played()) {
      if (r.clip == "Count" || r.clip == "Count End") counts.emplace_back(r.clip, r.time - player.countdownAt);
    }
    ASSERT_EQ(counts.size(), 4u);
    const double expected[] = {0, 1, 2, 3};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(counts[i].first, i < 3 ? "Count" : "Count End");
      EXPECT_NEAR(counts[i].second, expected[i], 1.5 / 60) << i;
    }
    TournamentResultPopup* result = player.TimeOut(scene);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(scene->scoreStack.empty());
    EXPECT_EQ(result->txtScore->GetText(), "0");
    ASSERT_TRUE(player.WaitNetwork());
    EXPECT_EQ(result->Posted(), std::optional<bool>(true)) << server.LogText();
  }
  {
    SCOPED_TRACE("time runs out during a merge chain: the chain ends first and is posted whole");
    TournamentGameScene* scene = player.StartRound();
    ASSERT_NE(scene, nullptr);
    PlaceBlocks(scene, {{2, 0, 8}, {2, 1, 4}});
    scene->newBlock->SetNumber(4);
    player.Do({{"cmd", "lane"}, {"lane", 2}, {"action", "release"}});
    player.Step(0.25);  // landed, first merge running
    ASSERT_TRUE(scene->isMerging);
    scene->tournamentTimeLeft = 0.01f;
    player.Do({{"cmd", "frames"}, {"n", 2}});
    EXPECT_EQ(scene->GetGameState(), GameState::Die);
    EXPECT_EQ(Player::Result(), nullptr) << "the result waits for the chain";
    player.Step(1.5);
    TournamentResultPopup* result = Player::Result();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(scene->scoreStack, (std::vector<int>{8, 16}));
    EXPECT_EQ(result->txtScore->GetText(), "24");
    EXPECT_EQ(scene->newBlock, nullptr) << "no new block after the end";
    ASSERT_TRUE(player.WaitNetwork());
    EXPECT_EQ(result->Posted(), std::optional<bool>(true));
  }
  {
    SCOPED_TRACE("a 30 s pause keeps the clock but counts as play time");
    TournamentGameScene* scene = player.StartRound();
    ASSERT_NE(scene, nullptr);
    player.Step(1);
    const float before = scene->tournamentTimeLeft;
    ASSERT_EQ(player.Do({{"cmd", "click"}, {"node", "btnPause"}})["ok"], true);
    player.Step(30);
    EXPECT_EQ(scene->GetGameState(), GameState::Pause);
    EXPECT_EQ(scene->tournamentTimeLeft, before);
    ASSERT_EQ(player.Do({{"cmd", "click"}, {"node", "btnPLay"}})["ok"], true);
    player.Step(0.5);
    ASSERT_EQ(player.Do({{"cmd", "click"}, {"node", "TapToPlay"}})["ok"], true);
    EXPECT_EQ(scene->GetGameState(), GameState::Playing);
    TournamentResultPopup* result = player.TimeOut(scene);
    ASSERT_NE(result, nullptr);
    // Countdown, 1 s of play, the pause and the steps around it.
    EXPECT_GE(result->PlayTime(), 34);
    EXPECT_LE(result->PlayTime(), 37);
    ASSERT_TRUE(player.WaitNetwork());
    EXPECT_EQ(result->Posted(), std::optional<bool>(true));
  }
  {
    SCOPED_TRACE("a new 1024 plays on; freeze keeps the block falling; a hammer is counted; a rocket does nothing");
    player.Events();  // forget the earlier rounds' events
    player.Do({{"cmd", "kvset"}, {"key", "HAMMER"}, {"int", 2}});
    player.Do({{"cmd", "kvset"}, {"key", "ROCKET_H"}, {"int", 1}});
    player.Do({{"cmd", "kvset"}, {"key", "FREEZE"}, {"int", 1}});
    TournamentGameScene* scene = player.StartRound();
    ASSERT_NE(scene, nullptr);
    player.Merge(scene, 512);
    EXPECT_EQ(scene->scoreStack, std::vector<int>{1024});
    EXPECT_EQ(scene->GetGameState(), GameState::Playing);
    EXPECT_TRUE(LumPopup::listPopup.empty()) << "no share popup";

    ASSERT_NE(scene->newBlock, nullptr);
    const float high = scene->newBlock->position.y;
    ASSERT_EQ(player.Do({{"cmd", "click"}, {"node", "btnFreeze"}})["ok"], true);
    player.Step(1);
    EXPECT_TRUE(scene->isFrozen);
    EXPECT_EQ(player.Do({{"cmd", "kv"}, {"key", "FREEZE"}})["value"], 0);
    EXPECT_LT(scene->newBlock->position.y, high - 10);

    PlaceBlocks(scene, {{0, 0, 2}, {4, 0, 8}});
    ASSERT_EQ(player.Do({{"cmd", "click"}, {"node", "btnRocketH"}})["ok"], true);
    ASSERT_EQ(scene->GetGameState(), GameState::RocketH);
    player.Do({{"cmd", "tapCell"}, {"x", 4}, {"y", 0}});
    player.Step(1.5);
    EXPECT_NE(scene->GetCell(4, 0)->block, nullptr);
    EXPECT_EQ(player.Do({{"cmd", "kv"}, {"key", "ROCKET_H"}})["value"], 1);
    scene->OnClickItemPopupClose();

    ASSERT_EQ(player.Do({{"cmd", "click"}, {"node", "btnHammer"}})["ok"], true);
    ASSERT_EQ(scene->GetGameState(), GameState::Hammer);
    player.Do({{"cmd", "tapCell"}, {"x", 0}, {"y", 0}});
    EXPECT_TRUE(scene->isMerging);
    player.Step(1.5);
    EXPECT_FALSE(scene->isMerging);
    EXPECT_EQ(scene->GetCell(0, 0)->block, nullptr);
    EXPECT_EQ(scene->hammerUsed, 1);
    EXPECT_EQ(player.Do({{"cmd", "kv"}, {"key", "HAMMER"}})["value"], 1);
    scene->OnClickItemPopupClose();
    TournamentResultPopup* result = player.TimeOut(scene);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Hammer(), 1);
    EXPECT_EQ(scene->scoreStack, std::vector<int>{1024}) << "the hammer made no merge";
    const std::vector<std::string> events = player.Events();
    EXPECT_TRUE(Has(events, "UseItem_Hammer"));
    EXPECT_FALSE(Has(events, "UseItem_RocketH"));
    ASSERT_TRUE(player.WaitNetwork());
    EXPECT_EQ(result->Posted(), std::optional<bool>(true));
  }
  auto record = player.FetchRecord();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->record, (std::vector<int>{0, 24, 0, 1024}));
}

// A round the server does not record still lets the player leave, and says so plainly.
TEST(TournamentRound, ARoundThatIsNotRecordedSaysSoAndStillCloses) {
  struct Case {
    const char* name;
    seconds startedAgo;  // into the tournament's 55 s Active phase
    std::function<void(Player&, ServerProcess&, TournamentGameScene*)> beforeEnd;
    const char* reason;  // part of the shown text
  };
  const Case cases[] = {
      {"the server is gone", seconds(1), [](Player&, ServerProcess& server, TournamentGameScene*) { server.Stop(); },
       "not recorded"},
      {"the tournament ended during the round", seconds(47),
       [](Player& player, ServerProcess&, TournamentGameScene* scene) {
         // Paused until the server's tournament is over, then left through the pause menu.
         ASSERT_EQ(player.Do({{"cmd", "click"}, {"node", "btnPause"}})["ok"], true);
         ASSERT_TRUE(GameData::Instance()->tournamentData);
         const auto end = GameData::Instance()->tournamentData->endTime;
         while (std::chrono::system_clock::now() < end + std::chrono::milliseconds(300)) {
           std::this_thread::sleep_for(std::chrono::milliseconds(50));
         }
         ASSERT_EQ(player.Do({{"cmd", "click"}, {"node", "btnExit"}})["ok"], true);
         player.Step(0.5);
         EXPECT_EQ(scene->GetGameState(), GameState::Die);
       },
       "no tournament is running"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerProcess server(MinuteTournament(c.startedAgo));
    ASSERT_TRUE(server.ok()) << server.error();
    Player player(server.url());
    ASSERT_TRUE(player.Booted());
    TournamentGameScene* scene = player.StartRound();
    ASSERT_NE(scene, nullptr);
    player.Merge(scene, 8);
    c.beforeEnd(player, server, scene);
    TournamentResultPopup* result = Player::Result();
    if (!result) result = player.TimeOut(scene);
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(player.WaitNetwork());
    EXPECT_EQ(result->Posted(), std::optional<bool>(false));
    EXPECT_NE(result->txtStatus->GetText().find("This round was not recorded."), std::string::npos);
    EXPECT_NE(result->txtStatus->GetText().find(c.reason), std::string::npos) << result->txtStatus->GetText();
    EXPECT_TRUE(result->btnClose->interactable);
    EXPECT_EQ(player.Do({{"cmd", "back"}})["ok"], true);
    player.Step(2.5);
    EXPECT_EQ(eng::Engine::Get().ActiveScene(), "Tournament");
  }
}

TEST(TournamentRound, ASlowServerLosesNothing) {
  ServerProcess server(MinuteTournament(seconds(1)));
  ASSERT_TRUE(server.ok()) << server.error();
  DelayProxy slow(server.port(), std::chrono::seconds(1));
  ASSERT_TRUE(slow.ok());
  Player player(slow.url());
  ASSERT_TRUE(player.Booted());
  TournamentGameScene* scene = player.StartRound();
  ASSERT_NE(scene, nullptr);
  player.Merge(scene, 16);
  const auto posted = std::chrono::steady_clock::now();
  TournamentResultPopup* result = player.TimeOut(scene);
  ASSERT_NE(result, nullptr);

  // While the post is on its way the popup cannot be left, by its button or the back key.
  EXPECT_FALSE(result->Posted().has_value());
  EXPECT_FALSE(result->btnClose->interactable);
  player.Do({{"cmd", "back"}});
  player.Step(2);
  EXPECT_EQ(Player::Result(), result);
  ASSERT_TRUE(player.WaitNetwork());
  EXPECT_GE(std::chrono::steady_clock::now() - posted, std::chrono::milliseconds(900));
  EXPECT_EQ(result->Posted(), std::optional<bool>(true)) << server.LogText();
  EXPECT_TRUE(result->btnClose->interactable);
  EXPECT_GT(slow.HeldChunks(), 0);

  auto record = player.FetchRecord();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->record, std::vector<int>{32});
}

}  // namespace
