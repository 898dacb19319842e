// The stage list driven through the console in-process: opened from the endless pause menu, its
// buttons' states for a progress value, where it opens scrolled to, taps on locked and cleared
// buttons, its tips and its closing. With VOLTARA_SHOTS=<folder> the list is also saved as PNGs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/Console.h"
#include "app/GameApp.h"
#include "engine/animator.h"
#include "engine/engine.h"
#include "engine/localization.h"
#include "engine/renderer.h"
#include "player/GameData.h"
#include "shell/LumPopup.h"
#include "stage/StageButton.h"
#include "stage/StageListPopup.h"
#include "stage/StageScroll.h"
#include "tests/support/HeadlessApp.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

using State = StageButton::State;

// Puts the stage list through its paces in a headless app and compares two views of it: the popup
// object itself and the console's JSON. SetUp boots a new app on an empty folder, and most tests
// then go through OpenFromPause, which sets the progress before the list is built. List finds the
// open popup and ExpectStates checks whichever buttons are bound at that moment. A pointer from
// List is only good until that popup closes, so tests fetch it again after each reopening.
class StageListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folders; a
    // leftover folder with the same id is emptied first.
    dir_ = fs::temp_directory_path() / ("voltara-stage-list-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Boot(HeadlessApp::Options(dir_.string(), "Game", 5));
  }
  void Boot(const AppOptions& o) {
    app_.reset();  // one app at a time
    app_ = std::make_unique<HeadlessApp>(o);
    ASSERT_TRUE(app_->Booted());
    // Set here and not in SetUp, so that the second boot of the Korean test gets it too.
    eng::Engine::Get().renderEveryFrame = false;
  }
  void TearDown() override {
    // The app goes first, because its data lives in the folder removed next.
    app_.reset();
    fs::remove_all(dir_);
  }

  json Do(const json& cmd) { return app_->Do(cmd); }
  json StateJson() { return Do({{"cmd", "state"}}); }
  void Step(double seconds) { Do({{"cmd", "step"}, {"seconds", seconds}}); }
  // A reply without an "ok" field counts as a failed click.
  bool Click(const std::string& node) { return Do({{"cmd", "click"}, {"node", node}}).value("ok", false); }

  // The endless game started, paused, and its pause menu's stage-list button pressed.
  StageListPopup* OpenFromPause(int stage) {
    // The progress has to be set before the list opens, since the list takes its states from it at
    // that moment.
    GameData::Instance()->SetStage(stage);
    Step(3);
    EXPECT_TRUE(Click("btnStart"));
    Step(2);
    EXPECT_TRUE(Click("btnPause"));
    Step(1);
    EXPECT_TRUE(Click("btnStages"));
    Step(0.5);
    return List();
  }
  static StageListPopup* List() {
    // Returns the first open popup of this type. A popup that is still playing its closing
    // animation is found too; null means it is gone.
    for (LumPopup* p : LumPopup::listPopup) {
      if (auto* list = dynamic_cast<StageListPopup*>(p)) return list;
    }
    return nullptr;
  }
  // Every bound button in view, by level, checked against the state its level calls for.
  static void ExpectStates(StageListPopup* list, int stage, std::set<int>* seen) {
    for (int i = 0; i < static_cast<int>(list->scroll->Data.size()); ++i) {
      StageButton* b = list->scroll->ButtonAt(i);
      // The scroll binds nodes only to items near the view, so most of the 400 items have no
      // button at a given offset.
      if (!b) continue;
      ASSERT_EQ(b->level, i + 1);
      const State want = b->level == stage ? State::ToDo : b->level < stage ? State::Clear : State::Lock;
      EXPECT_EQ(b->currentState, want) << "level " << b->level;
      EXPECT_EQ(b->txtLevel->GetText(), std::to_string(b->level));
      EXPECT_EQ(b->objToDo->ActiveSelf(), want == State::ToDo) << b->level;
      EXPECT_EQ(b->objClear->ActiveSelf(), want == State::Clear) << b->level;
      const eng::Color c = want == State::ToDo ? StageButton::kToDoColor
                           : want == State::Clear ? StageButton::kClearColor
                                                  : StageButton::kLockColor;
      // Alpha is left out of the comparison.
      EXPECT_TRUE(b->txtLevel->color.r == c.r && b->txtLevel->color.g == c.g && b->txtLevel->color.b == c.b) << b->level;
      if (seen) seen->insert(b->level);
    }
  }
  void Shot(const std::string& name) {
    // Without the variable this does nothing, so the tests need no picture folder.
    if (const char* folder = std::getenv("VOLTARA_SHOTS")) {
      Do({{"cmd", "screenshot"}, {"path", std::string(folder) + "/" + name + ".png"}});
    }
  }

  fs::path dir_;
  std::unique_ptr<HeadlessApp> app_;
};

// One progress value and the view it should open with. In these rows startIndex is the stage minus
// 8, but not below 0: 8 gives 0, 9 gives 1, 37 gives 29 and 401 gives 393.
struct OpeningCase {
  int stage;
  int startIndex;          // the item at the start of the view
  int firstVisibleLevel;   // what the console reports
  const char* title;
};

TEST_F(StageListTest, OpensWithEveryButtonInTheStateOfItsLevelAndTheNextLevelInView) {
  const OpeningCase cases[] = {
      {1, 0, 1, "Stage (1/400)"},
      {8, 0, 1, "Stage (8/400)"},
      {9, 1, 1, "Stage (9/400)"},  // index 1 stands in the first row
      {37, 29, 26, "Stage (37/400)"},
      {401, 393, 361, "Stage (401/400)"},  // past the last level: all cleared, the end in view
  };
  // Opened once up front, because each pass of the loop begins by closing the list of the pass
  // before.
  ASSERT_NE(OpenFromPause(1), nullptr);
  for (const OpeningCase& c : cases) {
    SCOPED_TRACE("Stage " + std::to_string(c.stage));
    // The list is rebuilt at every opening from the progress of that moment.
    List()->Close();
    Step(0.2);
    GameData::Instance()->SetStage(c.stage);
    ASSERT_TRUE(Click("btnStages"));
    Step(0.5);
    StageListPopup* list = List();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(StageListPopup::StartIndexFor(c.stage), c.startIndex);
    EXPECT_EQ(list->txtStage->GetText(), c.title);
    ASSERT_EQ(list->scroll->Data.size(), 400u);
    EXPECT_NE(list->scroll->ButtonAt(c.startIndex), nullptr);
    const json s = StateJson()["stageList"];
    EXPECT_EQ(s["stage"], c.stage);
    EXPECT_EQ(s["visible"][0], c.firstVisibleLevel);
    // Stage 401 has no button of its own, so level 400 is the one that must be in view.
    const int current = std::min(c.stage, 400);
    EXPECT_LE(s["visible"][0].get<int>(), current);
    EXPECT_GE(s["visible"][1].get<int>(), current);  // the next level to play is in view
    if (c.stage == 1) { EXPECT_FLOAT_EQ(list->scroll->Offset().y, 0); }
    std::set<int> seen;
    ExpectStates(list, c.stage, &seen);
    // Scrolling the whole map rebinds the recycled buttons; each level keeps its own state.
    for (float offset = 0; offset <= list->scroll->MaxOffset().y + 400; offset += 380) {
      list->scroll->ScrollTo(offset);
      // One frame lets the list follow the new offset before its buttons are read.
      Step(1.0 / 60);
      ExpectStates(list, c.stage, &seen);
    }
    // Neighbouring views overlap and the set drops the repeats, so 400 means that no level was
    // skipped between two steps.
    EXPECT_EQ(seen.size(), 400u);
    // Far fewer nodes than items shows that buttons are reused and not created per level.
    EXPECT_LE(list->scroll->ItemNodeCount(), 60u);
  }
}

TEST_F(StageListTest, ALockedButtonIgnoresTapsAndAClearedOneStartsItsLevel) {
  StageListPopup* list = OpenFromPause(37);
  ASSERT_NE(list, nullptr);
  Shot("stage_list_en");
  auto tapLevel = [&](int level) {
    StageButton* b = list->scroll->ButtonAt(level - 1);
    ASSERT_NE(b, nullptr) << level;
    // Read right before the tap, because a button's place depends on the scroll offset.
    const eng::Vec2 at = b->WorldPosition();
    Do({{"cmd", "tap"}, {"x", at.x}, {"y", at.y}});
  };
  tapLevel(38);  // locked
  Step(1);
  EXPECT_EQ(StateJson()["scene"], "Game");
  // The same pointer shows that the list was neither closed nor reopened by the tap.
  ASSERT_EQ(List(), list);
  EXPECT_EQ(GameData::Instance()->playingLevel, 0);

  tapLevel(30);  // cleared
  Step(2);
  const json s = StateJson();
  EXPECT_EQ(s["scene"], "Stage");
  EXPECT_EQ(GameData::Instance()->playingLevel, 30);
  EXPECT_EQ(s["game"]["mode"], "Stage");
  EXPECT_EQ(s["stage"]["level"], 30);
}

TEST_F(StageListTest, TheNextLevelStartsItAndTheBackKeyClosesWithTheMapAnimation) {
  StageListPopup* list = OpenFromPause(12);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(Do({{"cmd", "back"}})["ok"].get<bool>());
  // A single frame, so that the closing animation is caught while it runs.
  Step(1.0 / 60);
  ASSERT_EQ(List(), list);  // still closing
  EXPECT_TRUE(list->anim->IsPlaying(StageListPopup::kCloseState));
  Step(1);
  EXPECT_EQ(List(), nullptr);
  // Back in the pause menu: the list opens again and its next level plays.
  ASSERT_TRUE(Click("btnStages"));
  Step(0.5);
  list = List();
  ASSERT_NE(list, nullptr);
  // Items count from 0, so index 11 is level 12.
  StageButton* next = list->scroll->ButtonAt(11);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->currentState, State::ToDo);
  next->Click();
  Step(2);
  EXPECT_EQ(StateJson()["scene"], "Stage");
  EXPECT_EQ(GameData::Instance()->playingLevel, 12);
}

TEST_F(StageListTest, AStageRoundWaitsBehindTheListAndResumesThroughTapToPlay) {
  GameData::Instance()->SetStage(12);
  ASSERT_TRUE(Do({{"cmd", "playStage"}, {"level", 12}})["ok"].get<bool>());
  Step(1.7);
  ASSERT_TRUE(Click("btnStart"));
  Step(4);
  // Some rounds wait for a tap before play and some start at once; both must be playing before the
  // list is opened.
  if (StateJson()["game"]["state"] == "Pause") { ASSERT_TRUE(Click("TapToPlay")); }
  ASSERT_EQ(StateJson()["game"]["state"], "Playing");
  ASSERT_TRUE(Click("btnStageList"));
  Step(0.5);
  ASSERT_NE(List(), nullptr);
  // A copy of the falling block's state, compared after three seconds in which a running round
  // would have moved it.
  const json falling = StateJson()["game"]["falling"];
  EXPECT_EQ(StateJson()["game"]["state"], "Pause");
  Step(3);
  EXPECT_EQ(StateJson()["game"]["falling"], falling);  // nothing moved meanwhile
  ASSERT_TRUE(Do({{"cmd", "back"}})["ok"].get<bool>());
  Step(1);
  EXPECT_EQ(List(), nullptr);
  // Closing the list does not resume the round by itself.
  EXPECT_EQ(StateJson()["game"]["state"], "Pause");
  EXPECT_TRUE(Click("TapToPlay"));
  Step(0.5);
  EXPECT_EQ(StateJson()["game"]["state"], "Playing");
}

TEST_F(StageListTest, TheTipIsOneOfTheThreeTipTermsAndEachComesUp) {
  std::set<std::string> tips;
  const std::set<std::string> terms = {eng::Loc().Get("Tip_1"), eng::Loc().Get("Tip_2"), eng::Loc().Get("Tip_3")};
  // If two terms had the same text, the final comparison could not tell whether each came up.
  ASSERT_EQ(terms.size(), 3u);
  eng::Node* layer = eng::Engine::Get().FindActive("Popups");
  ASSERT_NE(layer, nullptr);
  // If the three tips are equally likely, one given tip stays away for all 60 draws with a chance
  // of (2/3)^60, less than one in ten billion.
  for (int i = 0; i < 60; ++i) {
    auto* list = LumPopup::Create<StageListPopup>(TemplatePool::POPUP_STAGE_LIST, layer);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(terms.count(list->txtTip->GetText())) << list->txtTip->GetText();
    tips.insert(list->txtTip->GetText());
    // Removed without the closing animation, so sixty lists do not pile up on the layer.
    list->Destroy();
    Step(1.0 / 60);
  }
  EXPECT_EQ(tips, terms);
}

TEST_F(StageListTest, KoreanListShowsItsTitleAndTip) {
  AppOptions o = HeadlessApp::Options(dir_.string(), "Game", 5);
  o.language = "Korean";
  // Replaces the English app that SetUp booted, on the same folder.
  Boot(o);
  StageListPopup* list = OpenFromPause(37);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->txtStage->GetText(), "스테이지 (37/400)");
  EXPECT_NE(list->txtTip->GetText().find("팁"), std::string::npos);
  Shot("stage_list_ko");
}

}  // namespace
