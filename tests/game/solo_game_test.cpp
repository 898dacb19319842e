// The endless game played through its scene on the virtual clock: starting, dropping, merging
// and chains, speed levels, the dead line, losing, touch rules, pause, the in-game preview, the
// share seam, restoring a saved game, the block view and the console's view of the game.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/kv_store.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "platform/AnalyticsSdk.h"
#include "play_field/BottomUI.h"
#include "play_field/DiePopup.h"
#include "play_field/EffectTemplates.h"
#include "play_field/GameConsole.h"
#include "play_field/ItemTemplates.h"
#include "play_field/MathUtil.h"
#include "play_field/PausePopup.h"
#include "play_field/PlayFieldScenes.h"
#include "play_field/PlayModel.h"
#include "play_field/SoloGameScene.h"
#include "play_field/StartPopup.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "services/AdsManager.h"
#include "services/Analytics.h"
#include "services/ConfigManager.h"
#include "services/ServiceTemplates.h"
#include "shell/LumPopup.h"
#include "shell/LumSingleton.h"
#include "shell/ShellCoreTemplates.h"
#include "shell/ShellTemplates.h"
#include "shell/SpritePool.h"
#include "tests/support/BoardSetup.h"
#include "tests/support/GameReset.h"

namespace {

// Drives a complete solo game without a window by stepping the engine one sixtieth of a second at
// a time. The fixture builds the scene, and its helpers arrange blocks, choose the falling number,
// release a finger over a lane and wait for the result. Tests then compare the board, read back
// through the console's JSON, with an expected grid, and read the scene's fields, stored
// preferences and recorded analytics calls directly. Preferences, popups and events are shared
// between games, so a test that plays several cases tears the fixture down and sets it up again
// before each one.
constexpr float kFrame = 1.0f / 60.0f;

struct XYTap {
  int x, y;
};
using Rows = std::vector<std::vector<int>>;  // bottom row first, as the console reports

// The fixture holds a plain pointer to the current scene, which the engine's scene tree keeps.
// After TearDown that pointer is stale until Open or StartNewGame assigns a new one, so call
// nothing on it in between.
class SoloGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareGameTest(2024);
    ConfigManager::UseFile("");
    analytics = std::make_shared<RecordingAnalyticsSdk>();
    // One recorder fills both slots, so EventCount looks through the calls made to either.
    Analytics::Install(analytics, analytics);
    RegisterShellCoreTemplates();
    RegisterShellTemplates();
    RegisterServiceTemplates();
    RegisterEffectTemplates();
    RegisterItemTemplates();
    RegisterPlayFieldTemplates();
    RegisterPlayFieldScenes();
    // These events belong to the class, not to a scene, so handlers from an earlier game would
    // outlive it. Clearing them keeps a later Raise from reaching a scene that is gone.
    DiePopup::onRevive.Clear();
    StartPopup::onCoinValueChanged.Clear();
  }
  void TearDown() override { ResetAfterGameTest(); }

  static void Frames(int n) {
    for (int i = 0; i < n; ++i) eng::Engine::Get().Frame(kFrame);
  }
  // Turns seconds into whole frames, rounding to the nearest because the cast alone cuts off the
  // fraction. Seconds(0.3) gives 18.5, cut to 18 frames, and a product such as 95.999 still counts
  // as 96.
  static void Seconds(double s) { Frames(static_cast<int>(s * 60 + 0.5)); }

  // Passing a scene lets a test use its own subclass, as the share test does. Ownership moves into
  // the build call, so the caller must take any typed pointer it needs beforehand.
  SoloGameScene* Open(std::unique_ptr<SoloGameScene> made = nullptr) {
    scene = made ? BuildSoloGameScene(eng::Engine::Get().SceneRoot(), std::move(made))
                 : BuildSoloGameScene(eng::Engine::Get().SceneRoot());
    return scene;
  }
  // Opens the scene and plays up to the first falling block (through the start popup if one opens).
  SoloGameScene* StartNewGame(std::unique_ptr<SoloGameScene> made = nullptr) {
    Open(std::move(made));
    Seconds(1.6);
    // FindActive gives nothing usable when no start popup is showing, so the click is skipped and
    // the wait below covers both ways into play.
    if (auto* start = dynamic_cast<eng::ui::Button*>(eng::Engine::Get().FindActive("btnStart"))) start->Click();
    // The wait is bounded at 600 frames, ten virtual seconds, so a game that never starts fails
    // the check below instead of hanging the run.
    for (int i = 0; i < 600 && scene->GetGameState() != GameState::Playing; ++i) Frames(1);
    Seconds(0.3);
    EXPECT_EQ(scene->GetGameState(), GameState::Playing);
    return scene;
  }
  Block* PutBlock(int x, int y, int number) { return ::PutBlock(scene, x, y, number); }
  void Setup(const std::vector<Put>& puts) { PlaceBlocks(scene, puts); }
  // Changes the number of the block already in the air, replacing the random one. It must follow
  // StartNewGame or a Drop that left a new block. A failed ASSERT leaves only this helper, and the
  // test body carries on.
  void SetFalling(int number) {
    ASSERT_NE(scene->newBlock, nullptr);
    scene->newBlock->SetNumber(number);
  }
  // Releases a finger over a lane and waits until the chain has ended and the next block falls.
  void Drop(int lane) {
    ASSERT_TRUE(LaneEvent(lane, "release"));
    // IsFiring is tested before the first pass of the loop, so one frame runs first. Otherwise a
    // shot that begins only on the next update would look like one already finished.
    Frames(1);
    for (int i = 0; i < 600 && scene->IsFiring(); ++i) Frames(1);
    // The next block appears after the chain, so these 18 frames let it arrive, and with it the
    // speed step that many tests count on.
    Seconds(0.3);
  }
  // Reads the landed blocks as rows[y][x], with row 0 at the bottom and 0 for an empty cell. The
  // falling block is reported separately and does not appear here.
  static Rows Board() {
    Rows rows;
    // The JSON is kept in a named variable because looping over a member of a temporary would
    // leave the loop reading a destroyed object.
    const nlohmann::ordered_json state = GameStateJson();
    for (const auto& row : state["board"]) rows.push_back(row.get<std::vector<int>>());
    return rows;
  }
  // The grid is six rows high and five lanes wide, so valid cells are x 0 to 4 and y 0 to 5.
  static Rows Empty() { return Rows(6, std::vector<int>(5, 0)); }
  // Builds an expected grid from the same list form that Setup takes. The indexes swap on the way:
  // {3, 1, 4} becomes rows[1][3] = 4. A cell listed twice keeps the last number.
  static Rows With(const std::vector<Put>& puts) {
    Rows rows = Empty();
    for (const Put& p : puts) rows[static_cast<size_t>(p.y)][static_cast<size_t>(p.x)] = p.number;
    return rows;
  }
  int EventCount(const std::string& name) const {
    return static_cast<int>(std::count_if(analytics->calls.begin(), analytics->calls.end(),
                                          [&](const AnalyticsCall& c) { return c.kind == "event" && c.name == name; }));
  }
  static std::string DeadLineState(SoloGameScene* s) { return s->animDeadLine->GetAnimator()->CurrentState(); }

  SoloGameScene* scene = nullptr;
  std::shared_ptr<RecordingAnalyticsSdk> analytics;
};

TEST_F(SoloGameTest, NewGameStartsInLaneTwoAtSpeedEleven) {
  StartNewGame();
  EXPECT_EQ(scene->speed, 11) << "10 at the start, +1 for the first block";
  EXPECT_EQ(scene->selectedLane, 2);
  EXPECT_EQ(scene->score, 0);
  EXPECT_EQ(GameData::Instance()->PlayCount(), 1);
  ASSERT_NE(scene->newBlock, nullptr);
  const int first = scene->newBlock->Number();
  // A power of two has a single bit set, so clearing its lowest bit leaves 0: 8 & 7 is 0, while 6
  // & 5 is 4. The range limits the first block to 2, 4, 8, 16 or 32.
  EXPECT_TRUE(first >= 2 && first <= 32 && (first & (first - 1)) == 0) << first;
  EXPECT_EQ(scene->newBlock->WorldPosition().x, scene->lanes[2]->WorldPosition().x);
  EXPECT_TRUE(scene->isBlockFalldown);
}

TEST_F(SoloGameTest, ADropLandsAndTheGameIsSaved) {
  StartNewGame();
  SetFalling(4);
  Drop(0);
  EXPECT_EQ(Board(), With({{0, 0, 4}}));
  EXPECT_EQ(scene->score, 0);
  ASSERT_NE(scene->newBlock, nullptr) << "the next block is made";
  EXPECT_EQ(scene->speed, 12);
  std::optional<PlayModel> saved = PlayModel::Parse(eng::Prefs().GetString(Define::GAME_STATUS));
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->isLive);
  // Only the landed 4 is stored as a cell. The block already in the air is stored as nextBlock,
  // which is how the restore test gets the same number back.
  ASSERT_EQ(saved->cells.size(), 1u);
  EXPECT_EQ(saved->cells[0].blockNumber, 4);
  EXPECT_EQ(saved->nextBlock, scene->newBlock->Number());
}

TEST_F(SoloGameTest, ABlockLeftAloneSinksAndLandsByItself) {
  StartNewGame();
  const int number = scene->newBlock->Number();
  // The wait has to outlast the first fall yet end before a second landing, since another block in
  // this lane could merge into the cell being checked.
  Seconds(60);  // at speed 11 the 795-unit fall takes about 45 s
  EXPECT_EQ(Board()[0][2], number);
}

// Each case fires one block at a prepared board. Equal neighbours join at once, doubling for each
// block that joins: 4 with three other 4s gives 4 x 2 x 2 x 2 = 32. The score grows by each merge
// result, so the chain case fires 8 onto 8, 16 and then 32, making 16 + 32 + 64 = 112.
TEST_F(SoloGameTest, MergesScoreAndChain) {
  struct Case {
    const char* what;
    std::vector<Put> setup;
    int fired;
    int lane;
    Rows expected;
    int score;
    // A chain of n merges changes the speed by 1 - n, and the next block adds 1. One merge gives 0
    // + 1 = +1; three give -2 + 1 = -1.
    int speedChange;  // after the chain and the next block
  };
  // In the top row case the five blocks fill rows 0 to 4, so the fired 8 lands in row 5, the last
  // one. It joins the 8 below and the result settles in row 4, leaving the top row empty again.
  const std::vector<Case> cases = {
      {"8 onto 8 settles as 16 in the lower cell", {{0, 0, 8}}, 8, 0, With({{0, 0, 16}}), 16, +1},
      {"left, right and below equal: x8",
       {{1, 0, 2}, {3, 0, 2}, {2, 0, 4}, {1, 1, 4}, {3, 1, 4}},
       4,
       2,
       With({{1, 0, 2}, {2, 0, 32}, {3, 0, 2}}),
       32,
       +1},
      {"three merges in a chain slow the fall by 2", {{0, 0, 16}, {0, 1, 8}, {1, 0, 32}}, 8, 0, With({{0, 0, 64}}), 112, -1},
      {"a merge out of the top row is no loss",
       {{0, 0, 2}, {0, 1, 4}, {0, 2, 2}, {0, 3, 4}, {0, 4, 8}},
       8,
       0,
       With({{0, 0, 2}, {0, 1, 4}, {0, 2, 2}, {0, 3, 4}, {0, 4, 16}}),
       16,
       +1},
      {"unequal blocks only stack", {{3, 0, 2}}, 4, 3, With({{3, 0, 2}, {3, 1, 4}}), 0, +1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Calling both by hand gives every case fresh preferences and a fresh scene. The order keeps
    // the calls paired: the first TearDown closes the SetUp made by the test framework, whose own
    // TearDown closes the last one.
    TearDown();
    SetUp();
    StartNewGame();
    Setup(c.setup);
    SetFalling(c.fired);
    // Read after the first block has already added its 1, so the difference covers only this drop
    // and the block that follows it.
    const int speed = scene->speed;
    Drop(c.lane);
    EXPECT_EQ(Board(), c.expected);
    EXPECT_EQ(scene->score, c.score);
    EXPECT_EQ(scene->speed, speed + c.speedChange);
    EXPECT_EQ(scene->GetGameState(), GameState::Playing);
  }
}

TEST_F(SoloGameTest, MergeCountsBlocksAndShowsScore) {
  StartNewGame();
  Setup({{0, 0, 8}});
  SetFalling(8);
  Drop(0);
  EXPECT_EQ(GameData::Instance()->GetBlockCount(16), 1);
  EXPECT_EQ(scene->txtScore->GetText(), "16");
  EXPECT_EQ(scene->txtTopScore->GetText(), "16") << "a score above the best shows as the best";
  EXPECT_EQ(GameData::Instance()->TopScore(), 0) << "the stored best changes only at the end";
}

TEST_F(SoloGameTest, ABlockLeftInTheTopRowEndsTheGame) {
  StartNewGame();
  // The alternating numbers keep the stack from merging, and the top 2 differs from the fired 8.
  // The 8 therefore comes to rest in row 5 with nothing to join, which is the losing position.
  Setup({{0, 0, 2}, {0, 1, 4}, {0, 2, 2}, {0, 3, 4}, {0, 4, 2}});
  // Set by hand because this drop merges nothing and earns nothing, so the stored best of 40 can
  // only come from here.
  scene->score = 40;
  SetFalling(8);
  Drop(0);
  EXPECT_EQ(scene->GetGameState(), GameState::Die);
  EXPECT_FALSE(scene->touchEnable);
  EXPECT_TRUE(scene->gameOver->ActiveSelf());
  std::optional<PlayModel> saved = PlayModel::Parse(eng::Prefs().GetString(Define::GAME_STATUS));
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->isLive);
  EXPECT_EQ(GameData::Instance()->TopScore(), 40);
  EXPECT_EQ(scene->newBlock, nullptr) << "no next block after a loss";
}

// A stack of height 4 reaches row 3 and one of height 5 reaches row 4, because rows count from 0.
// With height 3 the animator is expected in its state without a warning.
TEST_F(SoloGameTest, DeadLineWarnsAtRowsThreeAndFour) {
  struct Case {
    int height;  // blocks in lane 0
    const char* state;
  };
  const std::vector<Case> cases = {{3, "New State"}, {4, "Dead Line"}, {5, "Dead Line 2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    TearDown();
    SetUp();
    StartNewGame();
    std::vector<Put> stack;
    // Alternating 2 and 4 leaves no equal neighbours, so the stack keeps its height.
    for (int y = 0; y < c.height; ++y) stack.push_back({0, y, y % 2 ? 4 : 2});
    Setup(stack);
    SetFalling(64);
    // The 64 lands at the far side, away from lane 0, and matches nothing there. The drop gives
    // the scene a normal landing after the stack was placed by hand.
    Drop(4);
    EXPECT_EQ(DeadLineState(scene), c.state);
  }
}

TEST_F(SoloGameTest, SpeedBarLightsASegmentEveryTen) {
  StartNewGame();
  // The block after the drop adds 1, which brings the speed to exactly 20 and redraws the bar with
  // 20 / 10 = 2 lit segments.
  scene->speed = 19;
  SetFalling(2);
  Drop(4);
  EXPECT_EQ(scene->speed, 20);
  ASSERT_EQ(scene->speedLevels.size(), 10u);
  EXPECT_EQ(scene->speedLevels[0]->color, SoloGameScene::kSpeedLit);
  EXPECT_EQ(scene->speedLevels[1]->color, SoloGameScene::kSpeedLit);
  EXPECT_EQ(scene->speedLevels[2]->color, SoloGameScene::kSpeedDim);
  // Between multiples of ten the bar is left alone.
  scene->speed = 34;
  scene->RefreshSpeedLevel();
  EXPECT_EQ(scene->speedLevels[2]->color, SoloGameScene::kSpeedDim);
  scene->speed = 100;
  scene->RefreshSpeedLevel();
  EXPECT_EQ(scene->speedLevels[9]->color, SoloGameScene::kSpeedLit);
}

TEST_F(SoloGameTest, SpeedIsCappedAndChainsNeverStopTheFall) {
  StartNewGame();
  scene->speed = 100;
  SetFalling(2);
  Drop(4);
  EXPECT_EQ(scene->speed, 100);
  // A long chain at a low speed keeps the speed at 1 or more.
  TearDown();
  SetUp();
  StartNewGame();
  Setup({{0, 0, 16}, {0, 1, 8}, {1, 0, 32}});
  // Set after StartNewGame, because starting a game writes the speed itself. The three merges
  // would take it to 1 - 3 + 1 = -1, and the lower limit lifts that to 1.
  scene->speed = 1;
  SetFalling(8);
  Drop(0);
  EXPECT_EQ(scene->speed, 2) << "max(1 - 3 + 1, 1), then +1 for the next block";
}

// The range of random numbers depends on maxNumber: the top is 32 up to 512, 64 at 1024, and 128
// from 2048 on. Only the number maker is called, so the scene is opened but no game is started.
TEST_F(SoloGameTest, NextNumbersFollowTheHighestMerge) {
  Open();
  struct Case {
    int maxNumber;
    int highest;
  };
  for (const Case& c : std::vector<Case>{{2, 32}, {512, 32}, {1024, 64}, {2048, 128}, {65536, 128}}) {
    scene->maxNumber = c.maxNumber;
    std::set<int> seen;
    // Many draws are needed because one number that never came up would fail the size check.
    for (int i = 0; i < 600; ++i) {
      scene->MakeNextNumber();
      seen.insert(scene->nextBlockNumber);
    }
    EXPECT_EQ(*seen.begin(), 2) << c.maxNumber;
    EXPECT_EQ(*seen.rbegin(), c.highest) << c.maxNumber;
    // PowerOfTwo gives the exponent, which is also the count of powers from 2 up: for 32 it is 5,
    // matching 2, 4, 8, 16 and 32.
    EXPECT_EQ(static_cast<int>(seen.size()), MathUtil::PowerOfTwo(c.highest)) << "every power up to the highest";
  }
}

TEST_F(SoloGameTest, TouchesMoveTheBlockOnlyThroughMovableLanes) {
  StartNewGame();
  // Three blocks raise lane 3's landing cell to row 3, and their unequal neighbours keep them from
  // merging.
  Setup({{3, 0, 2}, {3, 1, 4}, {3, 2, 2}});
  scene->SelectLane(1);
  // Sunk below lane 3's landing cell (row 3) but above lane 2's (row 0).
  scene->newBlock->position.y = scene->GetCell(0, 1)->position.y;
  // The return value is true although the block stays put: it tells that the lane and event name
  // are valid, not that a move took place.
  EXPECT_TRUE(LaneEvent(4, "begin"));
  EXPECT_EQ(scene->selectedLane, 1) << "lane 3 blocks the way to lane 4";
  LaneEvent(2, "begin");
  EXPECT_EQ(scene->selectedLane, 2);
  LaneEvent(3, "drag");
  EXPECT_EQ(scene->selectedLane, 2) << "lane 3 is not movable";
  LaneEvent(0, "drag");
  EXPECT_EQ(scene->selectedLane, 2) << "a drag moves one lane at a time";
  LaneEvent(1, "drag");
  LaneEvent(0, "drag");
  EXPECT_EQ(scene->selectedLane, 0);
  EXPECT_EQ(scene->newBlock->WorldPosition().x, scene->lanes[0]->WorldPosition().x);
}

TEST_F(SoloGameTest, DragsStepAndAReleaseMovesAndFires) {
  StartNewGame();
  const int number = scene->newBlock->Number();
  LaneEvent(4, "drag");
  EXPECT_EQ(scene->selectedLane, 2) << "two lanes in one drag do nothing";
  LaneEvent(3, "drag");
  LaneEvent(4, "drag");
  EXPECT_EQ(scene->selectedLane, 4);
  // Unlike a drag, a release may cross several lanes at once: here the block goes from lane 4 to
  // lane 0 and is fired in the same event.
  Drop(0);
  EXPECT_EQ(Board()[0][0], number);
  EXPECT_EQ(scene->selectedLane, 0);
}

TEST_F(SoloGameTest, AFingerOnTheBoardSteersAndDrops) {
  StartNewGame();
  const int number = scene->newBlock->Number();
  eng::Engine& e = eng::Engine::Get();
  const eng::Vec2 lane2 = *CellScreenPosition(2, 3), lane3 = *CellScreenPosition(3, 3), lane4 = *CellScreenPosition(4, 3);
  e.PointerDown(lane2);
  // A frame runs between the pointer events so that each move is handled separately; as a single
  // jump from lane 2 to lane 4 it would be a two-lane drag, which does nothing.
  Frames(1);
  e.PointerMove(lane3);
  Frames(1);
  EXPECT_EQ(scene->selectedLane, 3);
  e.PointerMove(lane4);
  Frames(1);
  EXPECT_EQ(scene->selectedLane, 4);
  e.PointerUp(lane4);
  Frames(1);
  for (int i = 0; i < 600 && scene->IsFiring(); ++i) Frames(1);
  EXPECT_EQ(Board()[0][4], number);
  // A tap on the spawn area above a lane drops there too.
  const int next = scene->newBlock->Number();
  const eng::Vec2 above0 = scene->lanes[0]->WorldPosition();
  e.PointerDown(above0);
  e.PointerUp(above0);
  Frames(1);
  for (int i = 0; i < 600 && scene->IsFiring(); ++i) Frames(1);
  EXPECT_EQ(Board()[0][0], next);
}

TEST_F(SoloGameTest, KeyboardMovesLikeADragAndDrops) {
  StartNewGame();
  const int number = scene->newBlock->Number();
  GameKey("left");
  GameKey("left");
  // The third press has no lane left to enter: the block goes from 2 to 1 to 0 and stays at 0.
  GameKey("left");
  EXPECT_EQ(scene->selectedLane, 0);
  GameKey("right");
  EXPECT_EQ(scene->selectedLane, 1);
  GameKey("drop");
  Frames(1);
  for (int i = 0; i < 600 && scene->IsFiring(); ++i) Frames(1);
  EXPECT_EQ(Board()[0][1], number);
  // Outside play the keys do nothing.
  scene->SetGameState(GameState::Pause);
  GameKey("right");
  GameKey("drop");
  Seconds(0.5);
  EXPECT_EQ(scene->selectedLane, 1);
  // A drop would have used up the falling block, so the test also checks that it is still there.
  EXPECT_NE(scene->newBlock, nullptr);
}

TEST_F(SoloGameTest, TouchesAreIgnoredOutsidePlay) {
  StartNewGame();
  scene->SetGameState(GameState::Pause);
  LaneEvent(0, "release");
  LaneEvent(3, "drag");
  Seconds(0.5);
  EXPECT_EQ(Board(), Empty());
  EXPECT_EQ(scene->selectedLane, 2);
  // Lanes run from 0 to 4 and the event name must be a known one; both wrong calls are refused
  // with false.
  EXPECT_FALSE(LaneEvent(5, "release"));
  EXPECT_FALSE(LaneEvent(1, "fly"));
}

TEST_F(SoloGameTest, BackKeyAndAppPauseStopThePlay) {
  StartNewGame();
  eng::Engine::Get().BackKey();
  Frames(1);
  EXPECT_EQ(scene->GetGameState(), GameState::Pause);
  // The bottom bar's pause panel opens; closing it leaves the tap-to-play overlay.
  PausePopup* panel = dynamic_cast<BottomUI*>(scene->bottomUI)->PausePanel();
  ASSERT_NE(panel, nullptr);
  // Closing the panel does not resume play. Only OnClickResume on the overlay does, so a player
  // returning from a menu gets a moment before the block falls again.
  panel->OnClickPLay();
  Seconds(0.5);
  EXPECT_EQ(scene->GetGameState(), GameState::Pause);
  EXPECT_TRUE(scene->tapToPlay->ActiveSelf());
  const float y = scene->newBlock->position.y;
  Seconds(1);
  // An exact comparison works here because a paused block is not moved at all during the 60
  // frames.
  EXPECT_EQ(scene->newBlock->position.y, y) << "the block does not fall while paused";
  scene->OnClickResume();
  EXPECT_EQ(scene->GetGameState(), GameState::Playing);
  EXPECT_FALSE(scene->tapToPlay->ActiveSelf());

  eng::Engine::Get().ApplicationPause(true);
  Frames(1);
  EXPECT_EQ(scene->GetGameState(), GameState::Pause);
  scene->OnClickPauseClose();
  EXPECT_EQ(scene->GetGameState(), GameState::Pause) << "closing the pause panel leaves the game paused";
  EXPECT_TRUE(scene->tapToPlay->ActiveSelf());
}

TEST_F(SoloGameTest, BackKeyGoesToAnOpenPopupFirst) {
  StartNewGame();
  scene->OnClickShop();
  Frames(1);
  ASSERT_EQ(LumPopup::GetPopupCount(), 1);
  eng::Engine::Get().BackKey();
  Seconds(1);
  EXPECT_EQ(LumPopup::GetPopupCount(), 0) << "the shop took the back key";
  EXPECT_EQ(scene->GetGameState(), GameState::Pause);
  EXPECT_TRUE(scene->tapToPlay->ActiveSelf()) << "closing the shop offers to play on";
}

// Runs both ways to pay for the preview, 100 coins or a video, with a success and a refusal for
// each. All four cases leave the game paused; three show the tap-to-play overlay and the one with
// 99 coins shows the shop.
TEST_F(SoloGameTest, PreviewBoughtDuringPlay) {
  struct Case {
    const char* what;
    int coins;
    std::string ads;  // empty: pay with coins
    bool granted;
    int coinsAfter;
    const char* event;
  };
  const std::vector<Case> cases = {
      {"too few coins open the shop", 99, "", false, 99, nullptr},
      {"100 coins buy it", 100, "", true, 0, "Coin_PreviewInGame"},
      {"a watched video pays it", 0, "reward", true, 0, "Reward_PreviewInGame"},
      {"a video closed early pays nothing", 0, "close-early", false, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    GameData::Instance()->SetCoin(c.coins);
    if (!c.ads.empty()) AdsManager::SetMode(c.ads);
    StartNewGame();
    // The video may need some frames to load, so up to one second passes before the button is
    // pressed.
    for (int i = 0; i < 60 && !AdsManager::Instance()->IsRewardVideoLoaded(); ++i) Frames(1);
    if (c.ads.empty()) {
      scene->OnClickBuyPreviewInGame();
    } else {
      scene->OnClickRewardPreviewInGame();
    }
    Seconds(2.2);
    EXPECT_EQ(scene->isPreviewEnabled, c.granted);
    EXPECT_EQ(GameData::Instance()->ConsumePreview(), c.granted ? 1 : 0);
    EXPECT_EQ(GameData::Instance()->Coin(), c.coinsAfter);
    EXPECT_EQ(scene->previewBlock->ActiveSelf(), c.granted);
    if (c.granted) {
      // The preview must show the number that comes after the falling block, so it is compared
      // with nextBlockNumber and not with newBlock.
      EXPECT_EQ(scene->previewBlock->Number(), scene->nextBlockNumber);
    }
    if (c.event) {
      EXPECT_EQ(EventCount(c.event), 1);
    }
    EXPECT_EQ(scene->GetGameState(), GameState::Pause);
    if (c.coins == 99) {
      EXPECT_EQ(LumPopup::GetPopupCount(), 1) << "the shop is open";
    } else {
      EXPECT_TRUE(scene->tapToPlay->ActiveSelf());
    }
  }
}

// Counts the share seam instead of opening a popup.
class ShareCountingScene : public SoloGameScene {
 public:
  // Records the number and returns no popup, so the scene has nothing to wait for and the chain
  // can end as usual.
  LumPopup* OpenSharePopup(int number) override {
    shared.push_back(number);
    return nullptr;
  }
  std::vector<int> shared;
};

TEST_F(SoloGameTest, ShareSeamOpensAtEachNewMaximumFrom1024) {
  auto made = std::make_unique<ShareCountingScene>();
  // Taken before the move below empties the unique_ptr. It points to the same object as scene, but
  // gives access to the recorded list.
  ShareCountingScene* share = made.get();
  StartNewGame(std::move(made));
  Setup({{0, 0, 512}});
  SetFalling(512);
  Drop(0);
  EXPECT_EQ(share->shared, std::vector<int>{1024});
  EXPECT_EQ(scene->maxNumber, 1024);
  EXPECT_EQ(scene->GetGameState(), GameState::Playing) << "without a popup the game plays on";

  // Lane 3 is not next to lane 0, where the first 1024 was made, so the second one cannot merge
  // with it and maxNumber stays the same.
  Setup({{3, 0, 512}});
  SetFalling(512);
  Drop(3);
  EXPECT_EQ(Board()[0][3], 1024);
  EXPECT_EQ(share->shared, std::vector<int>{1024}) << "a second 1024 is no new maximum";

  SetFalling(1024);
  Drop(3);
  EXPECT_EQ(Board()[0][3], 2048);
  EXPECT_EQ(share->shared, (std::vector<int>{1024, 2048}));
  EXPECT_EQ(scene->maxNumber, 2048);
}

TEST_F(SoloGameTest, ASavedGameIsRestoredBehindTapToPlay) {
  StartNewGame();
  Setup({{1, 0, 8}, {1, 1, 2}});
  SetFalling(16);
  Drop(4);
  // The values are copied now because loading the scene again replaces the object they come from.
  const int falling = scene->newBlock->Number();
  const int score = scene->score, speed = scene->speed;
  scene = nullptr;
  // Loads the game by its registered scene name, as the running program would, so the state can
  // only come from the preferences written by the drop.
  ASSERT_TRUE(eng::Engine::Get().LoadSceneNow(Define::SCENE_GAME));
  scene = dynamic_cast<SoloGameScene*>(BaseGameScene::Current());
  ASSERT_NE(scene, nullptr);
  Seconds(1.7);
  EXPECT_TRUE(scene->isStatusLoaded);
  // A restored game waits in state None, not Pause, and OnClickResume starts it from there too.
  EXPECT_EQ(scene->GetGameState(), GameState::None);
  EXPECT_TRUE(scene->tapToPlay->ActiveSelf());
  EXPECT_EQ(Board(), With({{1, 0, 8}, {1, 1, 2}, {4, 0, 16}}));
  EXPECT_EQ(scene->score, score);
  EXPECT_EQ(scene->speed, speed + 1) << "the falling block is made anew, which speeds up like any new block";
  ASSERT_NE(scene->newBlock, nullptr);
  EXPECT_EQ(scene->newBlock->Number(), falling);
  EXPECT_EQ(scene->selectedLane, 4);
  scene->OnClickResume();
  EXPECT_EQ(scene->GetGameState(), GameState::Playing);
  EXPECT_TRUE(scene->touchEnable);
}

TEST_F(SoloGameTest, ARestoredGameShowsItsBestAtOnce) {
  // The best label shows the stored top score, or the game's own score where that is higher
  // (the top score is stored only when a game ends).
  const struct {
    int topScore, savedScore;
    const char* best;
  } cases[] = {{9000, 500, "9000"}, {0, 12000, "12000"}, {3000, 4000, "4000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.savedScore);
    TearDown();
    SetUp();
    GameData::Instance()->SetTopScore(c.topScore);
    PlayModel saved;
    saved.cells = {CellModel{}};
    saved.cells[0].x = 1;
    saved.cells[0].blockNumber = 8;
    saved.nextBlock = 4;
    saved.score = c.savedScore;
    // The save has to be written before Open, since the scene reads it while starting.
    eng::Prefs().SetString(Define::GAME_STATUS, saved.ToJsonText());
    Open();
    // Two frames are enough for the restored label to be right. The later check after 1.7 seconds
    // covers the rest of the opening.
    Frames(2);
    ASSERT_TRUE(scene->isStatusLoaded);
    EXPECT_EQ(scene->txtTopScore->GetText(), c.best);
    Seconds(1.7);
    EXPECT_EQ(scene->txtTopScore->GetText(), c.best) << "nothing changed it while the game waits";
  }
}

TEST_F(SoloGameTest, ReviveClearsTheTopRowsAndPausesAtSpeedMinusThirty) {
  StartNewGame();
  std::vector<Put> stack;
  for (int y = 0; y < 5; ++y) stack.push_back({0, y, y % 2 ? 4 : 2});
  // A block in another lane's bottom row shows that the revive clears by row: rows 3 and up go,
  // while rows 0 to 2 stay in every lane.
  stack.push_back({2, 0, 64});
  Setup(stack);
  scene->speed = 35;
  SetFalling(8);
  Drop(0);
  ASSERT_EQ(scene->GetGameState(), GameState::Die);
  // Raises the event directly, so the test needs no steps through the die popup. The speed then
  // becomes max(10, 6) = 10 before the new block adds 1.
  DiePopup::onRevive.Raise();
  Seconds(0.8);
  EXPECT_EQ(scene->continueCount, 1);
  EXPECT_EQ(Board(), With({{0, 0, 2}, {0, 1, 4}, {0, 2, 2}, {2, 0, 64}}));
  EXPECT_EQ(scene->speed, 11) << "max(10, 36 - 30) and +1 for the new block";
  EXPECT_EQ(scene->GetGameState(), GameState::Pause);
  EXPECT_TRUE(scene->tapToPlay->ActiveSelf());
  EXPECT_FALSE(scene->gameOver->ActiveSelf());
  ASSERT_NE(scene->newBlock, nullptr);
}

TEST_F(SoloGameTest, ItemsRemoveBlocksUnderATap) {
  struct Case {
    const char* what;
    GameState mode;
    XYTap tap;
    std::vector<Put> setup;
    Rows expected;
    const char* event;
  };
  // With the 16 hammered out of lane 2, the two 8s meet and merge into a 16 in row 0. The
  // horizontal rocket takes the lower 8 instead, so 16 and 8 each sink one row without merging.
  const std::vector<Put> board = {{0, 0, 2}, {1, 0, 4}, {2, 0, 8}, {2, 1, 16}, {2, 2, 8}, {4, 0, 32}};
  const std::vector<Case> cases = {
      {"the hammer removes one block and the lane settles", GameState::Hammer, {2, 1}, board,
       With({{0, 0, 2}, {1, 0, 4}, {2, 0, 16}, {4, 0, 32}}), "UseItem_Hammer"},
      {"the horizontal rocket clears a row", GameState::RocketH, {1, 0}, board, With({{2, 0, 16}, {2, 1, 8}}),
       "UseItem_RocketH"},
      {"the vertical rocket clears a lane", GameState::RocketV, {2, 2}, board, With({{0, 0, 2}, {1, 0, 4}, {4, 0, 32}}),
       "UseItem_RocketV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    GameData* data = GameData::Instance();
    // One of each item means a single use empties that stock and ends the mode. The final sum of 2
    // shows that exactly one item was spent.
    data->SetHammer(1);
    data->SetRocketH(1);
    data->SetRocketV(1);
    StartNewGame();
    Setup(c.setup);
    if (c.mode == GameState::Hammer) scene->OnClickHammer();
    if (c.mode == GameState::RocketH) scene->OnClickRocketH();
    if (c.mode == GameState::RocketV) scene->OnClickRocketV();
    ASSERT_EQ(scene->GetGameState(), c.mode);
    std::optional<eng::Vec2> at = CellScreenPosition(c.tap.x, c.tap.y);
    ASSERT_TRUE(at);
    eng::Engine::Get().PointerDown(*at);
    eng::Engine::Get().PointerUp(*at);
    Seconds(2.5);
    EXPECT_EQ(Board(), c.expected);
    EXPECT_EQ(EventCount(c.event), 1);
    EXPECT_EQ(scene->GetGameState(), GameState::Pause) << "the last item in stock ends the mode";
    EXPECT_TRUE(scene->tapToPlay->ActiveSelf());
    EXPECT_EQ(data->Hammer() + data->RocketH() + data->RocketV(), 2);
  }
}

TEST_F(SoloGameTest, BlockFaceAndEffects) {
  Open();
  Block* block = scene->CreateBlock({0, 0});
  struct Case {
    int number;
    const char* effect;  // expected high-number effect (nullptr: none)
    bool label;
  };
  // The cases share one block and run in this order, so each starts from the face left by the one
  // before. The 512 case expects Effect2K, which the 2048 case has just shown; keep the order when
  // adding rows.
  const std::vector<Case> cases = {
      {2, nullptr, false}, {1024, "Effect1K", false}, {2048, "Effect2K", false}, {512, "Effect2K", false},
      {16384, "Effect8K", false}, {1 << 21, "Effect8K", true},
  };
  for (const Case& c : cases) {
    block->SetNumber(c.number);
    Frames(1);
    SCOPED_TRACE(c.number);
    EXPECT_EQ(block->objHighEffect ? block->objHighEffect->Name() : std::string(), c.effect ? c.effect : "");
    EXPECT_EQ(block->txtNumber->ActiveSelf(), c.label);
    int effects = 0;
    // rfind with position 0 tests for a prefix, so children of any effect kind are counted, not
    // just the expected one.
    for (const auto& child : block->Children()) effects += child->Name().rfind("Effect", 0) == 0 ? 1 : 0;
    EXPECT_EQ(effects, c.effect ? 1 : 0) << "an old effect is replaced, not stacked";
  }
  // The last case left 1 << 21, which is 2 x 1024 x 1024, shortened to 2M.
  EXPECT_EQ(block->txtNumber->GetText(), "2M");
  EXPECT_EQ(block->imgBlock->sprite, SpritePool::Instance()->blockBlack);
  block->SetNumber(64);
  // Sprites are indexed by exponent minus one: 64 is 2 to the 6th, so it uses entry 5.
  EXPECT_EQ(block->imgBlock->sprite, SpritePool::Instance()->blocks[5]);

  // Removing first gives a known start, whether or not the block was created with a coin.
  block->RemoveCoin();
  EXPECT_FALSE(block->HasCoin());
  block->AddCoin();
  block->AddCoin();
  Frames(1);
  EXPECT_TRUE(block->HasCoin());
  int coins = 0;
  for (const auto& child : block->Children()) coins += child->Name() == "objCoin" ? 1 : 0;
  EXPECT_EQ(coins, 1);
  EXPECT_EQ(block->objCoin->position, (eng::Vec2{37, 37}));
  block->RemoveCoin();
  EXPECT_FALSE(block->HasCoin());
  EXPECT_EQ(block->objCoin, nullptr);
}

TEST_F(SoloGameTest, ConsoleViewOfTheGame) {
  EXPECT_TRUE(GameStateJson().is_null()) << "no game scene";
  EXPECT_FALSE(CellScreenPosition(0, 0));
  StartNewGame();
  Setup({{2, 0, 8}});
  nlohmann::ordered_json j = GameStateJson();
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  // ordered_json keeps the order of insertion, so this comparison fixes both the names of the keys
  // and their sequence.
  EXPECT_EQ(keys, (std::vector<std::string>{"mode", "state", "score", "speed", "lane", "next", "maxNumber", "continueCount",
                                            "frozen", "falling", "board", "coin", "items"}));
  EXPECT_EQ(j["state"], "Playing");
  EXPECT_EQ(j["falling"]["x"], 2);
  EXPECT_EQ(j["board"][0][2], 8);
  EXPECT_EQ(j["items"]["hammer"], GameData::Instance()->Hammer());
  std::optional<eng::Vec2> at = CellScreenPosition(2, 0);
  ASSERT_TRUE(at);
  // For an occupied cell the position is that of its block, which is why the item test can tap
  // blocks through it.
  EXPECT_EQ(*at, scene->GetCell(2, 0)->block->WorldPosition());
  EXPECT_FALSE(CellScreenPosition(5, 0));
  EXPECT_FALSE(CellScreenPosition(0, 6));
}

}  // namespace
