// The stage game driven through the console in-process, as the solver bot drives it: each mission
// won and lost on small fixture levels, the clock's warnings and its time-out, a revive, the
// start of every tutorial level, unlocking and coins, and levels that cannot be read.
#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Console.h"
#include "app/GameApp.h"
#include "engine/animator.h"
#include "engine/device_info.h"
#include "engine/engine.h"
#include "engine/renderer.h"
#include "engine/resources.h"
#include "engine/ui/text.h"
#include "player/GameData.h"
#include "services/AdsManager.h"
#include "stage/StageGameScene.h"
#include "tests/support/HeadlessApp.h"
#include "tests/support/LogLines.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Every fixture stacks lane 0 five high (2, 4, 2, 4, 2) so that a 4 dropped there ends in the
// top row and loses; lane 2 holds the mission's single winning drop.
const char* kLoseColumn =
    R"({"x":0,"y":0,"blockNumber":2},{"x":0,"y":1,"blockNumber":4},{"x":0,"y":2,"blockNumber":2},)"
    R"({"x":0,"y":3,"blockNumber":4},{"x":0,"y":4,"blockNumber":2})";

std::string Level(int level, const std::string& mission, int number, int count, const std::string& extraCells) {
  std::string cells = kLoseColumn;
  if (!extraCells.empty()) cells += "," + extraCells;
  return R"({"level":)" + std::to_string(level) + R"(,"mission":")" + mission + R"(","targetNumber":)" +
         std::to_string(number) + R"(,"targetCount":)" + std::to_string(count) +
         R"(,"blockRange":[2],"nextNumbers":[4,4,4],"cells":[)" + cells + "]}";
}

class StageScene : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("voltara-stage-test-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    fs::create_directories(dir_ / "res" / "Levels");
    // Earlier tests of this process may have left the device offline or the ads scripted otherwise.
    eng::Device().reachable = true;
    AdsManager::SetMode("reward");
    app_ = std::make_unique<HeadlessApp>(HeadlessApp::Options((dir_ / "data").string(), "Game", 11));
    ASSERT_TRUE(app_->Booted());
    eng::Engine::Get().renderEveryFrame = false;  // as the console binary: drawn only for screenshots
    // Fixture levels go first; the shipped ones stay readable behind them.
    std::vector<std::string> roots = eng::Res().Roots();
    roots.insert(roots.begin(), (dir_ / "res").string());
    eng::Res().SetRoots(roots);
  }
  void TearDown() override {
    app_.reset();
    StageGameScene::playLogSender = nullptr;
    fs::remove_all(dir_);
  }

  void WriteLevel(int level, const std::string& text) { std::ofstream(dir_ / "res" / "Levels" / ("level_" + std::to_string(level) + ".txt")) << text; }
  json Do(const std::string& line) { return app_->Do(line); }
  json Do(const char* line) { return Do(std::string(line)); }
  json Do(const json& cmd) { return Do(cmd.dump()); }
  json State() { return Do(R"({"cmd":"state"})"); }
  void Step(double seconds) { Do(json{{"cmd", "step"}, {"seconds", seconds}}); }
  bool Click(const std::string& node) { return Do(json{{"cmd", "click"}, {"node", node}}).value("ok", false); }
  bool HasPopup(const std::string& name) {
    const json state = State();
    for (auto& p : state["popups"]) {
      if (p == name) return true;
    }
    return false;
  }
  // Whether the analytics event was logged since the last look.
  bool EventLogged(const std::string& name) {
    const json events = Do(R"({"cmd":"events"})")["events"];
    for (const auto& e : events) {
      if (e.value("name", "") == name) return true;
    }
    return false;
  }
  StageGameScene* Scene() { return dynamic_cast<StageGameScene*>(BaseGameScene::Current()); }

  // Loads the level, starts it from its start popup and taps to play (tutorial levels play at once).
  void Play(int level) {
    ASSERT_TRUE(Do(json{{"cmd", "playStage"}, {"level", level}})["ok"].get<bool>());
    Step(1.7);
    ASSERT_TRUE(Click("btnStart"));
    Step(4.0);
    if (State()["game"]["state"] == "Pause") { ASSERT_TRUE(Click("TapToPlay")); }
    ASSERT_EQ(State()["game"]["state"], "Playing");
  }
  void Drop(int lane) {
    ASSERT_TRUE(Do(json{{"cmd", "lane"}, {"lane", lane}, {"action", "release"}})["ok"].get<bool>());
    Step(1.5);
  }

  fs::path dir_;
  std::unique_ptr<HeadlessApp> app_;
};

struct MissionCase {
  const char* mission;
  int number, count;
  const char* cells;  // besides the losing column
  int startProgress;
};

// One drop of a 4 into lane 2 fulfils each of these missions.
const MissionCase kMissions[] = {
    {"Score", 8, 45, R"({"x":2,"y":0,"blockNumber":4})", 0},
    {"MakeNumber", 8, 1, R"({"x":2,"y":0,"blockNumber":4})", 0},
    {"RemoveTarget", 0, 1, R"({"x":2,"y":0,"blockNumber":4,"cellType":"TargetBlock"})", 0},
    {"KeepNumber", 8, 2, R"({"x":4,"y":0,"blockNumber":8},{"x":2,"y":0,"blockNumber":4})", 1},
    {"FillCell", 8, 1, R"({"x":2,"y":0,"blockNumber":4,"cellType":"TargetCell"})", 0},
};

TEST_F(StageScene, EachMissionIsWonByTheDropThatFulfilsItAndLostInTheTopRow) {
  int level = 50;
  for (const MissionCase& m : kMissions) {
    SCOPED_TRACE(m.mission);
    // Won: the victory pays one coin per block left, raises the unlocked stage and ends in the
    // result popup.
    WriteLevel(level, Level(level, m.mission, m.number, m.count, m.cells));
    GameData::Instance()->SetStage(level);
    Play(level);
    EXPECT_EQ(State()["stage"]["progress"], m.startProgress);
    const int coins = State()["game"]["coin"];
    Drop(2);
    json s = State();
    EXPECT_EQ(s["game"]["state"], "Win");
    EXPECT_EQ(s["stage"]["mission"], m.mission);
    int blocks = 0;
    for (const auto& row : s["game"]["board"]) {
      for (const auto& n : row) blocks += n.get<int>() > 0 ? 1 : 0;
    }
    EXPECT_EQ(s["game"]["coin"].get<int>(), coins + blocks);
    EXPECT_EQ(Scene()->WinCoins(), blocks);
    EXPECT_EQ(GameData::Instance()->Stage(), level + 1);
    Step(3.0);
    EXPECT_EQ(Scene()->TumblingBlocks(), blocks);  // the ceremony's bodies
    Step(3.0);
    ASSERT_TRUE(Click("btnOk"));
    Step(0.5);
    EXPECT_TRUE(HasPopup("StageResultPopup"));

    // Lost: the 4 ends in the top row of lane 0; the revive offer follows.
    Play(level);
    Drop(0);
    EXPECT_EQ(State()["game"]["state"], "Die");
    EXPECT_TRUE(HasPopup("DiePopup"));
    ++level;
  }
}

TEST_F(StageScene, MakeNumberCountsOnlyTheExactNumberAndRemoveTargetCountsAbsorbedTargets) {
  // Three 4s in a row make a 16: past the 8 of the mission, so it does not count.
  WriteLevel(60, Level(60, "MakeNumber", 8, 1, R"({"x":1,"y":0,"blockNumber":4},{"x":3,"y":0,"blockNumber":4})"));
  Play(60);
  Drop(2);
  EXPECT_EQ(State()["game"]["board"][0][2], 16);
  EXPECT_EQ(State()["stage"]["progress"], 0);
  EXPECT_EQ(State()["game"]["state"], "Playing");

  // A target absorbed as the neighbour of the landed block is removed; the other stays.
  WriteLevel(61, Level(61, "RemoveTarget", 0, 2,
                       R"({"x":2,"y":0,"blockNumber":4,"cellType":"TargetBlock"},{"x":4,"y":0,"blockNumber":8,"cellType":"TargetBlock"})"));
  Play(61);
  EXPECT_EQ(State()["stage"]["targetsLeft"], 2);
  Drop(2);
  json s = State();
  EXPECT_EQ(s["stage"]["targetsLeft"], 1);
  EXPECT_EQ(s["stage"]["progress"], 1);
  EXPECT_EQ(s["game"]["state"], "Playing");
  // The hammer leaves a target block alone and keeps the hammer.
  const int hammers = s["game"]["items"]["hammer"];
  ASSERT_TRUE(Click("btnHammer"));
  const auto at = Scene()->BlockLayerToWorld(Scene()->GetCell(4, 0)->position);
  Do(json{{"cmd", "tap"}, {"x", at.x}, {"y", at.y}});
  Step(1.0);
  EXPECT_EQ(State()["game"]["board"][0][4], 8);
  EXPECT_EQ(State()["game"]["items"]["hammer"], hammers);
}

TEST_F(StageScene, TheClockWarnsAt60_40_20AndItsTimeOutLeadsToTheReviveOffer) {
  WriteLevel(70, R"({"level":70,"mission":"Score","targetNumber":99999,"targetCount":65,"blockRange":[2,4,8,16,32],"cells":[]})");
  Do(R"({"cmd":"playStage","level":70})");
  Step(1.7);
  ASSERT_TRUE(Click("btnStart"));
  Step(4.0);
  EXPECT_EQ(Scene()->txtMissionTimer->GetText(), "01:05 .<Size=20>00</Size>");
  ASSERT_TRUE(Click("TapToPlay"));
  // The falling block stands still (as under the freeze item): only the clock can end the round.
  Scene()->isFrozen = true;
  // The warnings come as the whole seconds left reach 60, 40 and 20 (4, 24 and 44 s in).
  const struct { double at; int level; const char* state; } warnings[] = {
      {3.9, 0, nullptr}, {4.3, 1, "Clock Action 1"}, {24.3, 2, "Clock Action 2"}, {44.3, 3, "Clock Action 3"}};
  double elapsed = 0;
  for (const auto& w : warnings) {
    Step(w.at - elapsed);
    elapsed = w.at;
    StageGameScene* scene = Scene();
    EXPECT_EQ(scene->missionTimerLevel, w.level) << w.at;
    if (w.state) { EXPECT_TRUE(scene->animMissionTimer->GetAnimator()->IsPlaying(w.state)) << w.state; }
  }
  Step(21.5);
  EXPECT_EQ(State()["game"]["state"], "Die");
  EXPECT_EQ(Scene()->txtMissionTimer->GetText(), "00:00 .<Size=20>00</Size>");
  EXPECT_TRUE(HasPopup("StageNoticePopup"));
  EXPECT_FALSE(HasPopup("DiePopup"));
  ASSERT_TRUE(Click("btnOk"));
  Step(0.5);
  EXPECT_TRUE(HasPopup("DiePopup"));

  // A revive clears the three top rows, gives 60 s and waits behind tap-to-play.
  const int coins = State()["game"]["coin"];
  ASSERT_TRUE(Click("btnContinueWithCoin"));
  Step(1.0);
  json s = State();
  EXPECT_EQ(s["game"]["continueCount"], 1);
  EXPECT_EQ(s["game"]["coin"], coins - 100);
  EXPECT_EQ(s["game"]["state"], "Pause");
  EXPECT_DOUBLE_EQ(s["stage"]["timeLeft"].get<double>(), 60.0);
  EXPECT_EQ(Scene()->missionTimerLevel, 3);  // not reset
  ASSERT_TRUE(Click("TapToPlay"));
  Step(1.0);
  EXPECT_EQ(State()["game"]["state"], "Playing");
  EXPECT_LT(State()["stage"]["timeLeft"].get<double>(), 60.0);
}

TEST_F(StageScene, ARevivedRoundClearsTheTopRowsButKeepsTargetsAndAfterFourRevivesTheResultFollows) {
  // A target block on top of lane 3 (row 4), four blocks under it.
  WriteLevel(80, Level(80, "RemoveTarget", 0, 1,
                       R"({"x":3,"y":4,"blockNumber":16,"cellType":"TargetBlock"},{"x":3,"y":3,"blockNumber":2},)"
                       R"({"x":3,"y":2,"blockNumber":4},{"x":3,"y":1,"blockNumber":2},{"x":3,"y":0,"blockNumber":4})"));
  Play(80);
  Drop(0);
  ASSERT_EQ(State()["game"]["state"], "Die");
  ASSERT_TRUE(Click("btnContinueWithCoin"));
  Step(1.0);
  json s = State();
  EXPECT_EQ(s["game"]["state"], "Pause");
  for (int y = 4; y < 6; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(s["game"]["board"][y][x], 0) << x << "," << y;
  }
  // Row 3 lost its other blocks; the target stays and settles onto the rest of its lane.
  EXPECT_EQ(s["game"]["board"][3][3], 16);
  EXPECT_EQ(s["game"]["board"][3][0], 0);
  EXPECT_EQ(s["game"]["board"][2][0], 2);
  EXPECT_EQ(State()["stage"]["targetsLeft"], 1);

  StageGameScene* scene = Scene();
  scene->continueCount = 4;
  scene->ShowRevivePopup();
  Step(0.2);
  EXPECT_TRUE(HasPopup("StageResultPopup"));
}

TEST_F(StageScene, TutorialLevelsStartTheirGuide) {
  const struct { int level; bool tutorial; const char* popup; } cases[] = {
      {1, true, "StageTutorialOverlay"}, {5, true, "StageTutorialOverlay"}, {9, true, "StageTutorialOverlay"},
      {11, true, "StageTutorialOverlay"}, {13, true, "StageTutorialOverlay"}, {17, true, "StageTutorialOverlay"},
      {12, false, nullptr}};
  GameData::Instance()->SetCoin(50);  // level 11 without the preview
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    ASSERT_TRUE(Do(json{{"cmd", "playStage"}, {"level", c.level}})["ok"].get<bool>());
    Step(1.7);
    ASSERT_TRUE(Click("btnStart"));
    Step(4.0);
    json s = State();
    EXPECT_EQ(s["stage"]["level"], c.level);
    EXPECT_EQ(s["stage"]["tutorial"], c.tutorial);
    EXPECT_EQ(s["game"]["state"], c.tutorial ? "Playing" : "Pause");
    if (c.popup) { EXPECT_TRUE(HasPopup(c.popup)); }
    if (!c.tutorial) {
      // Help stays usable above tap-to-play and comes back to it.
      ASSERT_TRUE(Click("btnHelp"));
      EXPECT_TRUE(HasPopup("StageNoticePopup"));
      ASSERT_TRUE(Click("btnOk"));
      Step(0.5);
      EXPECT_TRUE(Do(R"({"cmd":"find","node":"TapToPlay"})").value("active", false));
      EXPECT_EQ(State()["game"]["state"], "Pause");
    }
    if (c.level == 1) {
      // The guided block does not sink by itself.
      const double y = s["game"]["falling"]["y"];
      Step(2.0);
      EXPECT_EQ(State()["game"]["falling"]["y"], y);
    }
  }
}

TEST_F(StageScene, APiggyCoinFoundDuringATutorialOpensNothingOverTheGuide) {
  const struct { int level; bool piggyTutorial; } cases[] = {{1, false}, {12, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    Do(R"({"cmd":"kvdel","key":"PIGGY_BANK_TUTORIAL"})");
    Play(c.level);
    StageGameScene* scene = Scene();
    ASSERT_NE(scene, nullptr);
    scene->hasPiggyCoinBlock = true;
    scene->OnDiscoverPiggyCoin();
    Step(1.5);
    EXPECT_EQ(HasPopup("PiggyBankTutorialPopup"), c.piggyTutorial);
    EXPECT_EQ(Do(R"({"cmd":"kv","key":"PIGGY_BANK_TUTORIAL"})")["value"] == 1, c.piggyTutorial);
    if (!c.piggyTutorial) {
      EXPECT_FALSE(scene->hasPiggyCoinBlock) << "a later coin may come";
      EXPECT_TRUE(HasPopup("StageTutorialOverlay"));
    }
  }
}

TEST_F(StageScene, TheFirstNineLevelsGiveThePreviewAndLevelTenGivesItThroughItsTutorial) {
  GameData::Instance()->SetCoin(500);
  Do(R"({"cmd":"playStage","level":3})");
  Step(1.7);
  EXPECT_TRUE(Do(R"({"cmd":"find","node":"checkPreview"})").value("active", false));
  Do(R"({"cmd":"playStage","level":10})");
  Step(1.7);
  EXPECT_TRUE(HasPopup("StageTutorialOverlay"));
  const int preview = GameData::Instance()->ConsumePreview();
  ASSERT_TRUE(Click("coinPreview"));
  EXPECT_EQ(State()["game"]["coin"], 500);
  EXPECT_EQ(GameData::Instance()->ConsumePreview(), preview);
  EXPECT_FALSE(HasPopup("StageTutorialOverlay"));
  Do(R"({"cmd":"playStage","level":12})");
  Step(1.7);
  Do(R"({"cmd":"events"})");
  ASSERT_TRUE(Click("coinPreview"));
  EXPECT_EQ(State()["game"]["coin"], 400);
  EXPECT_EQ(GameData::Instance()->ConsumePreview(), preview + 1);
  EXPECT_TRUE(EventLogged("Stage_Coin_Preview"));

  // The video offer pays the same preview.
  Do(R"({"cmd":"playStage","level":14})");
  Step(1.7);
  for (int i = 0; i < 120 && !AdsManager::Instance()->IsRewardVideoLoaded(); ++i) Step(0.1);
  ASSERT_TRUE(AdsManager::Instance()->IsRewardVideoLoaded());
  ASSERT_TRUE(Click("adsPreview"));
  Step(2.0);
  EXPECT_TRUE(Do(R"({"cmd":"find","node":"checkPreview"})").value("active", false));
  EXPECT_EQ(GameData::Instance()->ConsumePreview(), preview + 2);
  EXPECT_TRUE(EventLogged("Reward_Stage_Preview"));
}

TEST_F(StageScene, ReplayingAnEarlierLevelKeepsTheUnlockedStage) {
  WriteLevel(90, Level(90, "MakeNumber", 8, 1, R"({"x":2,"y":0,"blockNumber":4})"));
  GameData::Instance()->SetStage(95);
  Play(90);
  Drop(2);
  EXPECT_EQ(State()["game"]["state"], "Win");
  EXPECT_EQ(GameData::Instance()->Stage(), 95);
}

TEST_F(StageScene, NextStageAfterTheLastLevelAndDamagedFilesLeadBackSafely) {
  WriteLevel(400, Level(400, "MakeNumber", 8, 1, R"({"x":2,"y":0,"blockNumber":4})"));
  Play(400);
  Drop(2);
  Step(6.0);
  ASSERT_TRUE(Click("btnOk"));
  Step(0.5);
  ASSERT_TRUE(Click("btnNextStage"));
  Step(4.0);
  // Back on the title, which plays the last stage reached again.
  EXPECT_EQ(State()["scene"], "Title");
  EXPECT_EQ(GameData::Instance()->playingLevel, std::min(GameData::Instance()->Stage(), 400));
  EXPECT_TRUE(LogHas("level 401"));

  for (const char* damaged : {"{\"level\":", "[1,2,3]", "{\"level\":77,\"cells\":[{\"x\":9,\"blockNumber\":4}],\"blockRange\":[2]}"}) {
    SCOPED_TRACE(damaged);
    WriteLevel(77, damaged);
    ASSERT_TRUE(Do(R"({"cmd":"playStage","level":77})")["ok"].get<bool>());
    Step(2.0);
    EXPECT_EQ(State()["scene"], "Title");
  }
}

TEST_F(StageScene, ThePlayReportGoesOutAtEveryEndOfARoundWhileOnline) {
  struct Report {
    int stage, extraMove;
    bool isWin;
  };
  std::vector<Report> reports;
  StageGameScene::playLogSender = [&reports](int stage, int extraMove, bool isWin) { reports.push_back({stage, extraMove, isWin}); };
  WriteLevel(55, Level(55, "MakeNumber", 8, 1, R"({"x":2,"y":0,"blockNumber":4})"));
  Play(55);
  Drop(0);
  ASSERT_TRUE(Click("btnContinueWithCoin"));
  Step(1.0);
  ASSERT_TRUE(Click("TapToPlay"));
  Drop(2);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_FALSE(reports[0].isWin);
  EXPECT_EQ(reports[0].extraMove, 0);
  EXPECT_TRUE(reports[1].isWin);
  EXPECT_EQ(reports[1].extraMove, 1);
  EXPECT_EQ(reports[1].stage, 55);

  // Offline nothing is sent.
  eng::Device().reachable = false;
  Play(55);
  Drop(0);
  EXPECT_EQ(State()["game"]["state"], "Die");
  EXPECT_EQ(reports.size(), 2u);
}

}  // namespace
