// The items and the piggy coin offer played through the endless scene on the virtual clock: the
// hammer and the rockets on a small board, the freeze clock, the shop opened by an empty item,
// the piggy coin chance, the tutorial offer and a paid offer.
#include <gtest/gtest.h>

#include "engine/audio.h"
#include "engine/ui/button.h"
#include "items_fixture.h"
#include "play_field/BottomUI.h"
#include "play_field/FreezeClock.h"
#include "play_field/GameConsole.h"
#include "play_field/ItemKit.h"
#include "play_field/PausePopup.h"
#include "play_field/PlayFieldScenes.h"
#include "play_field/PlayFieldTemplates.h"
#include "play_field/SoloGameScene.h"
#include "play_field/StartPopup.h"
#include "player/PiggyBank.h"
#include "player/PiggyBankTutorialPopup.h"
#include "player/ShopPopup.h"
#include "services/ConfigManager.h"
#include "services/ServiceTemplates.h"
#include "shell/Indicator.h"
#include "tests/support/BoardSetup.h"

namespace {

using Rows = std::vector<std::vector<int>>;  // bottom row first, as the console reports

// Drives the real endless scene with clicks and pointer taps, then reads results from the scene,
// the stored data and the console's JSON. Stock and saved flags are generally set before
// StartNewGame, which fills the scene pointers; Setup, Resume and the tests dereference those
// pointers, so it has to run first.
class ItemsSceneTest : public ItemsFixture {
 protected:
  // The base goes first: it resets the engine and opens the in-memory data, and the registrations
  // below add to that fresh engine.
  void SetUp() override {
    ItemsFixture::SetUp();
    layer->Destroy();  // the scene brings its own popup layer
    eng::GetAudio().Init(true);
    ConfigManager::UseFile("");
    RegisterServiceTemplates();
    RegisterPlayFieldTemplates();
    RegisterPlayFieldScenes();
    // The event is static, so listeners added in an earlier world would outlive the engine reset
    // and still be called.
    StartPopup::onCoinValueChanged.Clear();
  }
  // The engine shuts down while audio is still up; audio closes last, the reverse of the order in
  // SetUp.
  void TearDown() override {
    ItemsFixture::TearDown();
    eng::GetAudio().Shutdown();
  }

  // Opens the scene and plays through the start popup up to the first falling block.
  void StartNewGame() {
    // The scene goes straight under the scene root, where the base's "Popups" layer was just
    // removed.
    scene = BuildSoloGameScene(eng::Engine::Get().SceneRoot());
    bar = dynamic_cast<BottomUI*>(scene->bottomUI);
    ASSERT_NE(bar, nullptr);
    piggy = bar->piggyBank;
    Seconds(1.6f);
    if (auto* start = dynamic_cast<eng::ui::Button*>(eng::Engine::Get().FindActive("btnStart"))) start->Click();
    // Stops at the first Playing frame and gives up after 600 frames, 10 s of virtual time, so a
    // scene that never starts fails the assert below instead of hanging.
    for (int i = 0; i < 600 && scene->GetGameState() != GameState::Playing; ++i) Frames(1);
    Seconds(0.3f);
    ASSERT_EQ(scene->GetGameState(), GameState::Playing);
    // Throws away the analytics events sent while starting, so a test's later Events() call holds
    // just what its own actions sent.
    Events();
  }
  void Setup(const std::vector<Put>& puts) { PlaceBlocks(scene, puts); }
  // A finger tap on a cell's centre, through the engine's pointer input.
  static void TapCell(int x, int y) {
    // The position is optional, so it is checked before use. ASSERT macros return from the
    // enclosing function without a value, which is why this helper returns void.
    const std::optional<eng::Vec2> at = CellScreenPosition(x, y);
    ASSERT_TRUE(at);
    eng::Engine::Get().PointerDown(*at);
    eng::Engine::Get().PointerUp(*at);
    Frames(1);
  }
  // Waits for an item sequence to end (its 0.75 s pause, settling and merges).
  static void AfterItem() { Seconds(2.5f); }
  // Reads the board the way the console reports it: row 0 at the bottom, one number per cell, 0
  // for an empty one. The result can be compared directly with With().
  static Rows Board() {
    Rows rows;
    // Kept in a named variable because "board" is a reference into it; looping over a temporary's
    // member could leave that reference dangling.
    const nlohmann::ordered_json state = GameStateJson();
    for (const auto& row : state["board"]) rows.push_back(row.get<std::vector<int>>());
    return rows;
  }
  // Builds a full board of 6 rows by 5 lanes from the listed blocks, so a comparison also proves
  // that the other cells are empty. For example, {3, 0, 64} becomes rows[0][3] = 64.
  static Rows With(const std::vector<Put>& puts) {
    Rows rows(6, std::vector<int>(5, 0));
    for (const Put& p : puts) rows[static_cast<size_t>(p.y)][static_cast<size_t>(p.x)] = p.number;
    return rows;
  }
  // Leaves a pause the way a player does, through the tap-to-play hint. Fails if the hint is not
  // up, so it also checks that the game was waiting for the tap.
  void Resume() {
    ASSERT_TRUE(scene->tapToPlay->ActiveSelf());
    dynamic_cast<eng::ui::Button*>(scene->tapToPlay)->Click();
    Frames(1);
  }

  // Null until StartNewGame. After a test rebuilds its world these still point into the old one,
  // until StartNewGame runs again.
  SoloGameScene* scene = nullptr;
  BottomUI* bar = nullptr;
  PiggyBank* piggy = nullptr;
};

// Spending the last hammer ends the mode by itself: the count goes from 1 to 0, the hint closes
// and the game waits in Pause for a tap. With hammers left the mode stays, as the next test shows.
TEST_F(ItemsSceneTest, TheLastHammerSmashesABlockThenThePlayPausesWithTheHintHidden) {
  ItemKit::Set(ItemType::Hammer, 1);
  StartNewGame();
  // Lane 0: 2, 4, 2. Smashing the 4 drops the upper 2 onto the lower one: they merge into a 4.
  Setup({{0, 0, 2}, {0, 1, 4}, {0, 2, 2}, {3, 0, 64}});
  bar->btnHammer->Click();
  EXPECT_EQ(scene->GetGameState(), GameState::Hammer);
  EXPECT_TRUE(bar->popupHammer->ActiveSelf());
  EXPECT_TRUE(bar->effectHammerButton->ActiveSelf());

  TapCell(0, 1);
  AfterItem();
  EXPECT_EQ(Board(), With({{0, 0, 4}, {3, 0, 64}}));
  // The 4 comes from the merge of the two 2s; the smashed 4 adds nothing, or the score would be 8.
  EXPECT_EQ(scene->score, 4);
  EXPECT_EQ(GameData::Instance()->Hammer(), 0);
  // The stock and the number of hammers used are separate counts: one falls to 0 as the other
  // rises to 1.
  EXPECT_EQ(GameData::Instance()->ConsumeHammer(), 1);
  EXPECT_EQ(bar->txtHammerCount->GetText(), "FREE");
  EXPECT_EQ(scene->GetGameState(), GameState::Pause);
  EXPECT_TRUE(scene->tapToPlay->ActiveSelf());
  EXPECT_FALSE(bar->popupHammer->ActiveSelf());
  EXPECT_FALSE(bar->effectHammerButton->ActiveSelf());
  EXPECT_TRUE(Has(Events(), "UseItem_Hammer"));
  EXPECT_EQ(GameStateJson()["items"]["hammer"], 0);
}

// A miss costs nothing and a hit takes one hammer, 3 to 2, without leaving the mode. Closing the
// hint returns straight to Playing, with no tap-to-play step.
TEST_F(ItemsSceneTest, WithHammersLeftTheModeStaysUntilTheHintIsClosed) {
  ItemKit::Set(ItemType::Hammer, 3);
  StartNewGame();
  Setup({{1, 0, 8}, {2, 0, 16}});
  bar->btnHammer->Click();
  TapCell(3, 2);  // no block there: nothing is spent, the mode stays
  AfterItem();
  EXPECT_EQ(GameData::Instance()->Hammer(), 3);
  EXPECT_EQ(scene->GetGameState(), GameState::Hammer);

  TapCell(1, 0);
  AfterItem();
  EXPECT_EQ(Board(), With({{2, 0, 16}}));
  EXPECT_EQ(GameData::Instance()->Hammer(), 2);
  EXPECT_EQ(scene->GetGameState(), GameState::Hammer);
  EXPECT_TRUE(bar->popupHammer->ActiveSelf());

  dynamic_cast<eng::ui::Button*>(bar->popupHammer->FindByName("btnClose"))->Click();
  EXPECT_EQ(scene->GetGameState(), GameState::Playing);
  EXPECT_FALSE(bar->popupHammer->ActiveSelf());
  EXPECT_FALSE(bar->effectHammerButton->ActiveSelf());
}

TEST_F(ItemsSceneTest, RocketsClearARowOrALaneAndTheBoardSettles) {
  struct Case {
    const char* what;
    ItemType item;
    int tapX, tapY;
    Rows expected;
    const char* event;
  };
  // No two neighbours are equal, across or upwards (each upper block is four times the one below),
  // so nothing merges before or after a rocket and the expected boards show the clearing and
  // falling alone.
  const std::vector<Put> board = {{0, 0, 2},  {1, 0, 4},  {2, 0, 8},  {3, 0, 16}, {4, 0, 32},
                                  {0, 1, 8},  {1, 1, 16}, {2, 1, 32}, {3, 1, 64}, {4, 1, 128}};
  const Case cases[] = {
      {"row rocket on row 0: every lane settles by one row", ItemType::RocketH, 2, 0,
       With({{0, 0, 8}, {1, 0, 16}, {2, 0, 32}, {3, 0, 64}, {4, 0, 128}}), "UseItem_RocketH"},
      {"lane rocket empties lane 1", ItemType::RocketV, 1, 1,
       With({{0, 0, 2}, {2, 0, 8}, {3, 0, 16}, {4, 0, 32}, {0, 1, 8}, {2, 1, 32}, {3, 1, 64}, {4, 1, 128}}),
       "UseItem_RocketV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first pass drops the world gtest has just set up; the last world is left for gtest's own
    // TearDown. The stock is set after SetUp, which reopens the player data.
    ItemsSceneTest::TearDown();  // a fresh world for each case
    ItemsSceneTest::SetUp();
    ItemKit::Set(c.item, 2);
    StartNewGame();
    Setup(board);
    (c.item == ItemType::RocketH ? bar->btnRocketH : bar->btnRocketV)->Click();
    TapCell(c.tapX, c.tapY);
    AfterItem();
    EXPECT_EQ(Board(), c.expected);
    EXPECT_EQ(ItemKit::Get(c.item), 1);
    // Events() empties the record, so one result serves both checks; a second call would return
    // nothing and the hammer check would pass without testing anything.
    const auto events = Events();
    EXPECT_TRUE(Has(events, c.event));
    EXPECT_FALSE(Has(events, "UseItem_Hammer"));
    EXPECT_EQ(GameData::Instance()->ConsumeHammer(), 0);
    EXPECT_EQ(scene->GetGameState(), c.item == ItemType::RocketH ? GameState::RocketH : GameState::RocketV);
    if (c.item == ItemType::RocketV) {
      EXPECT_EQ(scene->topBlockCells[1]->y, 0);  // the emptied lane lands on row 0 again
    }
  }
}

// The times add up to just over the freeze: 6 s leaves about 9, the pause costs nothing, 4.5 s
// more leaves about 4.5 (the five-second warning), and another 4.7 s runs past zero.
TEST_F(ItemsSceneTest, FreezeHoldsTheBlockForFifteenSecondsOfPlayAndHoldsItsTimeWhilePaused) {
  ItemKit::Set(ItemType::Freeze, 2);
  StartNewGame();
  eng::Animator* clock = bar->freezeClock->animFreeze;
  bar->btnFreeze->Click();
  EXPECT_TRUE(scene->isFrozen);
  EXPECT_EQ(GameStateJson()["frozen"], true);
  EXPECT_EQ(GameData::Instance()->Freeze(), 1);
  EXPECT_EQ(bar->txtFreezeCount->GetText(), "1");
  EXPECT_EQ(bar->freezeClock->txtFreezeTime->GetText(), "15.<Size=20>00</Size>");
  EXPECT_EQ(clock->CurrentState(), FreezeClock::kClockOpen);
  bar->btnFreeze->Click();  // already frozen: nothing is spent
  EXPECT_EQ(GameData::Instance()->Freeze(), 1);

  // Taken after freezing, and used twice: the height must hold during the freeze and be lower once
  // it has ended.
  const float height = scene->newBlock->position.y;
  Seconds(6);
  EXPECT_FLOAT_EQ(scene->newBlock->position.y, height);  // frozen: the block does not sink
  const float left = scene->freezeTime;
  EXPECT_NEAR(left, 9.0f, 0.15f);

  // Pause through the bar's pause panel: the clock holds its time.
  bar->btnPause->Click();
  ASSERT_NE(bar->PausePanel(), nullptr);
  Seconds(5);
  EXPECT_FLOAT_EQ(scene->freezeTime, left);
  // Closing the panel does not restart play by itself; the game stays in Pause until the hint is
  // tapped.
  bar->PausePanel()->OnClickPLay();
  Seconds(0.5f);
  EXPECT_EQ(scene->GetGameState(), GameState::Pause);
  Resume();
  EXPECT_EQ(scene->GetGameState(), GameState::Playing);

  Seconds(4.5f);
  EXPECT_EQ(clock->CurrentState(), FreezeClock::kClock5Sec);
  EXPECT_TRUE(scene->isFrozen);
  Seconds(4.7f);
  EXPECT_FALSE(scene->isFrozen);
  EXPECT_EQ(clock->CurrentState(), FreezeClock::kClockClose);
  EXPECT_EQ(GameStateJson()["frozen"], false);
  Seconds(1);
  EXPECT_LT(scene->newBlock->position.y, height);  // it sinks again
}

// Both items pause the game and open the shop when empty, but differ once it closes: a bought
// hammer goes straight into hammer mode, while a bought freeze waits at the tap-to-play hint and
// is not used.
TEST_F(ItemsSceneTest, AnEmptyItemOpensTheShopAndABoughtHammerEntersItsMode) {
  struct Case { ItemType item; GameState after; };
  const Case cases[] = {{ItemType::Hammer, GameState::Hammer}, {ItemType::Freeze, GameState::Pause}};
  for (const Case& c : cases) {
    SCOPED_TRACE(ItemKit::Name(c.item));
    ItemsSceneTest::TearDown();  // a fresh world for each case
    ItemsSceneTest::SetUp();
    ItemKit::Set(c.item, 0);
    GameData::Instance()->SetCoin(1000);
    StartNewGame();
    (c.item == ItemType::Hammer ? bar->btnHammer : bar->btnFreeze)->Click();
    EXPECT_EQ(scene->GetGameState(), GameState::Pause);
    Frames(1);
    auto* shop = dynamic_cast<ShopPopup*>(eng::Engine::Get().FindActive("ShopPopup"));
    ASSERT_NE(shop, nullptr);
    (c.item == ItemType::Hammer ? static_cast<void>(shop->OnClickBuyHammer(1)) : shop->OnClickBuyFreeze(1));
    shop->OnClickClose();
    Seconds(0.5f);
    EXPECT_EQ(ItemKit::Get(c.item), 1);
    EXPECT_EQ(scene->GetGameState(), c.after);
    EXPECT_FALSE(scene->isFrozen);  // buying freezes starts none
    EXPECT_EQ(bar->CountText(c.item)->GetText(), "1");
    // Compared with the current balance, so the test does not depend on the item's price.
    EXPECT_EQ(scene->txtCoin->GetText(), std::to_string(GameData::Instance()->Coin()));
    if (c.after == GameState::Hammer) {
      EXPECT_TRUE(bar->popupHammer->ActiveSelf());
    } else {
      EXPECT_TRUE(scene->tapToPlay->ActiveSelf());
    }
  }
}

TEST_F(ItemsSceneTest, NewBlocksCarryAPiggyCoinAboutOneInTwentyOnlyWhenAllowed) {
  StartNewGame();
  // The new-block sequence on its own, many times over, with the seeded generator.
  auto coins = [this](int tries) {
    int made = 0;
    for (int i = 0; i < tries; ++i) {
      // Remembers whether the caller had set the flag. If not, it is cleared after each try, so a
      // coin made in one try does not block the next; if so, it stays set for the whole run.
      const bool blocked = scene->hasPiggyCoinBlock;
      scene->StartTask(scene->coMakeNewBlock(true));
      Seconds(0.3f);
      if (scene->newBlock && scene->newBlock->HasCoin()) ++made;
      if (!blocked) scene->hasPiggyCoinBlock = false;
      if (scene->newBlock) scene->newBlock->Destroy();
      // The scene keeps a raw pointer, which must not go on pointing at the destroyed block.
      scene->newBlock = nullptr;
      scene->speed = 10;
    }
    return made;
  };
  // Reseeded so the count does not depend on how many random numbers the start of the game used.
  // One in twenty of 400 tries is about 20, and the bounds leave wide room on both sides.
  eng::Rng().Seed(99);
  const int free = coins(400);
  EXPECT_GE(free, 8);
  EXPECT_LE(free, 36);

  // Far longer than the 30 s that 100 tries of 0.3 s take, so the cool-down cannot run out midway.
  piggy->piggyBankIntervalLeft = 1000;  // the cool-down after an offer
  EXPECT_EQ(coins(100), 0);
  // With the cool-down gone, the flag alone has to hold the coins back.
  piggy->piggyBankIntervalLeft = 0;
  scene->hasPiggyCoinBlock = true;  // a coin block exists already
  EXPECT_EQ(coins(100), 0);
}

// The in-memory data has no tutorial mark, so this discovery counts as the first. The route is
// tutorial, close, tap to play, pointing finger, then an offer that pays on the click.
TEST_F(ItemsSceneTest, FirstDiscoveryOpensTheTutorialWhoseOfferPaysWithoutAVideo) {
  StartNewGame();
  GameData::Instance()->SetCoin(500);
  scene->hasPiggyCoinBlock = true;
  scene->OnDiscoverPiggyCoin();
  // Read before the popup opens, to be compared with the payout after the click.
  const int offered = piggy->piggyAdsCoin;
  Seconds(1.1f);
  auto* tutorial = dynamic_cast<PiggyBankTutorialPopup*>(eng::Engine::Get().FindActive("PiggyBankTutorialPopup"));
  ASSERT_NE(tutorial, nullptr);
  EXPECT_EQ(scene->GetGameState(), GameState::Pause);
  EXPECT_EQ(scene->piggyBankTutorialPopup.Get(), tutorial);

  dynamic_cast<eng::ui::Button*>(tutorial->FindByName("btnClose"))->Click();
  Frames(1);
  EXPECT_TRUE(scene->tapToPlay->ActiveSelf());
  EXPECT_TRUE(piggy->isPiggyAdsTutorial);
  EXPECT_FALSE(piggy->piggyAdsIcon->ActiveSelf());
  Resume();
  EXPECT_TRUE(piggy->piggyAdsFinger->ActiveSelf());
  Seconds(1.1f);
  ASSERT_TRUE(piggy->isPiggyTimerActive);

  // Counted just before the click, so an unchanged number proves that this click asked for no
  // video.
  const size_t shows = AdsManager::Instance()->StandIn()->Calls().shows.size();
  piggy->btnPiggyBank->Click();
  EXPECT_EQ(GameData::Instance()->Coin(), 500 + offered);
  EXPECT_EQ(AdsManager::Instance()->StandIn()->Calls().shows.size(), shows);  // no video
  EXPECT_FALSE(Has(Events(), "Reward_PiggyBank"));
  EXPECT_FALSE(scene->hasPiggyCoinBlock);
  EXPECT_EQ(scene->GetGameState(), GameState::Pause);
  Seconds(1.1f);
  EXPECT_TRUE(scene->tapToPlay->ActiveSelf());
  // The balance changes on the click itself, but the coin label is checked only after a further
  // wait.
  Seconds(1.5f);
  EXPECT_EQ(scene->txtCoin->GetText(), std::to_string(500 + offered));
  EXPECT_FALSE(piggy->piggyAdsFinger->ActiveSelf());
}

TEST_F(ItemsSceneTest, APaidOfferNeedsTheVideoAndSurvivesOneClosedEarly) {
  // Marks the tutorial as seen, so the discovery leads directly to the timed offer.
  eng::Prefs().SetInt(Define::PIGGY_BANK_TUTORIAL, 1);
  StartNewGame();
  // Waits up to 60 frames for a video to load, before the discovery, so that wait takes nothing
  // from the offer's time.
  AdsReady("close-early");
  GameData::Instance()->SetCoin(500);
  scene->hasPiggyCoinBlock = true;
  scene->OnDiscoverPiggyCoin();
  Seconds(1.1f);
  ASSERT_TRUE(piggy->isPiggyTimerActive);
  const int offered = piggy->piggyAdsCoin;

  piggy->btnPiggyBank->Click();
  EXPECT_EQ(scene->GetGameState(), GameState::Pause);
  EXPECT_TRUE(Indicator::Instance()->IsBusy());
  Seconds(2.2f);
  EXPECT_EQ(GameData::Instance()->Coin(), 500);
  EXPECT_TRUE(piggy->isPiggyTimerActive);  // the offer waits, its clock stands still
  EXPECT_TRUE(scene->tapToPlay->ActiveSelf());
  EXPECT_FALSE(Indicator::Instance()->IsBusy());

  Resume();
  AdsReady("reward");
  piggy->btnPiggyBank->Click();
  Seconds(2.2f);
  EXPECT_EQ(AdsManager::Instance()->StandIn()->Calls().shows.back(), "Game_Pig");
  EXPECT_EQ(GameData::Instance()->Coin(), 500 + offered);
  EXPECT_TRUE(Has(Events(), "Reward_PiggyBank"));
  EXPECT_FALSE(piggy->isPiggyTimerActive);
  EXPECT_FALSE(scene->hasPiggyCoinBlock);
  // The cool-down starts at 60 s when the reward is paid and may already have run for part of the
  // 2.2 s wait, hence the tolerance.
  EXPECT_NEAR(piggy->piggyBankIntervalLeft, 60.0f, 2.5f);
  EXPECT_TRUE(scene->tapToPlay->ActiveSelf());
}

TEST_F(ItemsSceneTest, ACoinBlockSmashedInHammerModeStartsNoOffer) {
  eng::Prefs().SetInt(Define::PIGGY_BANK_TUTORIAL, 1);
  // Three hammers, so the smash does not use up the stock and end the mode.
  ItemKit::Set(ItemType::Hammer, 3);
  StartNewGame();
  Setup({{1, 0, 8}});
  // The coin and the scene's flag are set by hand together, since the flag stands for a coin block
  // being on the board.
  scene->GetCell(1, 0)->block->AddCoin();
  scene->hasPiggyCoinBlock = true;
  bar->btnHammer->Click();
  TapCell(1, 0);
  AfterItem();
  EXPECT_FALSE(piggy->objPiggyAds->ActiveSelf());
  EXPECT_FALSE(piggy->isPiggyTimerActive);
  EXPECT_FALSE(scene->hasPiggyCoinBlock);  // no coin block is left: coins may come again
}

// The seen mark is written once the tutorial is open, not when it is closed. Losing with the popup
// still up removes the mark, so the next discovery counts as the first again.
TEST_F(ItemsSceneTest, LosingWhileTheTutorialIsOpenShowsItAgainNextTime) {
  StartNewGame();
  scene->OnDiscoverPiggyCoin();
  Seconds(1.1f);
  ASSERT_NE(scene->piggyBankTutorialPopup.Get(), nullptr);
  ASSERT_TRUE(eng::Prefs().HasKey(Define::PIGGY_BANK_TUTORIAL));
  scene->DieGame();
  EXPECT_FALSE(eng::Prefs().HasKey(Define::PIGGY_BANK_TUTORIAL));
}

}  // namespace
