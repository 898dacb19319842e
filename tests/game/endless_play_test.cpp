// The endless scene played the way a player meets its edges: a rewarded video answering the back
// key, the coin counter after the shop, items ending their mode behind popups, the piggy tutorial
// at a death, the first game's finger hint, the speed bar after a revive and numbers at the int
// limit that must still save a restorable game.
#include <gtest/gtest.h>

#include <climits>

#include "engine/audio.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "items_fixture.h"
#include "platform/AdsSdk.h"
#include "platform/VideoAdOverlay.h"
#include "play_field/BottomUI.h"
#include "play_field/DiePopup.h"
#include "play_field/EndlessPopupTemplates.h"
#include "play_field/GameConsole.h"
#include "play_field/ItemKit.h"
#include "play_field/PlayFieldScenes.h"
#include "play_field/PlayFieldTemplates.h"
#include "play_field/SharePopup.h"
#include "play_field/SoloGameScene.h"
#include "play_field/StartPopup.h"
#include "player/Define.h"
#include "player/PiggyBank.h"
#include "player/PiggyBankTutorialPopup.h"
#include "services/ConfigManager.h"
#include "services/ServiceTemplates.h"
#include "shell/TemplatePool.h"
#include "tests/support/BoardSetup.h"

namespace {

class EndlessPlayTest : public ItemsFixture {
 protected:
  void SetUp() override {
    ItemsFixture::SetUp();
    layer->Destroy();  // the scene brings its own popup layer
    eng::GetAudio().Init(true);
    ConfigManager::UseFile("");
    RegisterServiceTemplates();
    RegisterPlayFieldTemplates();
    RegisterPlayFieldScenes();
    RegisterEndlessPopupTemplates();
    StartPopup::onCoinValueChanged.Clear();
    DiePopup::onRevive.Clear();
  }
  void TearDown() override {
    // Other suites expect a world without the endless popups.
    for (const char* slot : {TemplatePool::POPUP_START, TemplatePool::POPUP_FAIL, TemplatePool::POPUP_TOP_SCORE,
                             TemplatePool::POPUP_REVIVE, TemplatePool::POPUP_SHARE, TemplatePool::POPUP_RECORD,
                             TemplatePool::POPUP_FINGER_CLICK})
      TemplatePool::RegisterList(slot, {});
    StartPopup::onCoinValueChanged.Clear();
    DiePopup::onRevive.Clear();
    ItemsFixture::TearDown();
    eng::GetAudio().Shutdown();
  }

  // Opens the scene and plays through the start popup up to the first falling block. Past the
  // first games unless asked: no free preview and no finger hint.
  void StartNewGame(int playCount = 5) {
    GameData::Instance()->SetPlayCount(playCount);
    OpenScene();
    Seconds(1.6f);
    if (auto* start = dynamic_cast<eng::ui::Button*>(eng::Engine::Get().FindActive("btnStart"))) start->Click();
    for (int i = 0; i < 600 && scene->GetGameState() != GameState::Playing; ++i) Frames(1);
    Seconds(0.3f);
    ASSERT_EQ(scene->GetGameState(), GameState::Playing);
  }
  // A fresh app start inside one test (for tables of whole games).
  void Restart() {
    TearDown();
    SetUp();
  }
  void OpenScene() {
    scene = BuildSoloGameScene(eng::Engine::Get().SceneRoot());
    bar = dynamic_cast<BottomUI*>(scene->bottomUI);
    ASSERT_NE(bar, nullptr);
  }
  static void TapCell(int x, int y) {
    const std::optional<eng::Vec2> at = CellScreenPosition(x, y);
    ASSERT_TRUE(at);
    eng::Engine::Get().PointerDown(*at);
    eng::Engine::Get().PointerUp(*at);
    Frames(1);
  }
  static void Back() {
    eng::Engine::Get().BackKey();
    Frames(1);
  }
  static void AfterItem() { Seconds(2.5f); }
  void Resume() {
    ASSERT_TRUE(scene->tapToPlay->ActiveSelf());
    dynamic_cast<eng::ui::Button*>(scene->tapToPlay)->Click();
    Frames(1);
  }
  // Releases a finger over a lane and waits until the chain has ended and the next block falls.
  void Drop(int lane) {
    ASSERT_TRUE(LaneEvent(lane, "release"));
    Frames(1);
    for (int i = 0; i < 600 && scene->IsFiring(); ++i) Frames(1);
    Seconds(0.4f);
  }
  template <class T>
  static T* Topmost() {
    return LumPopup::listPopup.empty() ? nullptr : dynamic_cast<T*>(LumPopup::listPopup.back());
  }
  template <class T>
  static bool AnyOpen() {
    return std::any_of(LumPopup::listPopup.begin(), LumPopup::listPopup.end(),
                       [](LumPopup* p) { return dynamic_cast<T*>(p) != nullptr; });
  }
  static int Lit(const SoloGameScene* s) {
    int lit = 0;
    for (eng::ui::Image* segment : s->speedLevels) lit += segment->color == SoloGameScene::kSpeedLit;
    return lit;
  }
  std::string DeadLine() const { return scene->animDeadLine->GetAnimator()->CurrentState(); }
  std::string CoinText() const { return scene->txtCoin->GetText(); }

  SoloGameScene* scene = nullptr;
  BottomUI* bar = nullptr;
};

// The back key during the window's stand-in video closes the video, nothing below it: before
// its end that is an early close (the revive popup stays, nothing is paid); after its end the
// reward was earned and the revive goes ahead.
TEST_F(EndlessPlayTest, TheBackKeyOnAPlayingVideoClosesOnlyTheVideo) {
  struct Case {
    const char* name;
    float watched;  // seconds of the video before the back key
    bool revived;
  };
  const Case cases[] = {{"closed early", 1.0f, false}, {"watched to the end", VideoAdOverlay::kDefaultDuration + 0.5f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != cases) Restart();
    auto sdk = std::make_unique<WindowAdsSdk>();
    WindowAdsSdk* window = sdk.get();
    AdsManager::UseSdk(std::move(sdk));
    ASSERT_TRUE(AdsReady("reward")->IsRewardVideoLoaded());
    int revives = 0;
    DiePopup::onRevive.Subscribe([&] { ++revives; });
    StartNewGame();
    scene->DieGame();
    Seconds(0.5f);
    DiePopup* revive = Topmost<DiePopup>();
    ASSERT_NE(revive, nullptr);
    ASSERT_TRUE(revive->btnRewardAds->ActiveSelf());
    revive->btnRewardAds->Click();
    Frames(2);
    ASSERT_NE(window->Overlay(), nullptr);

    Seconds(c.watched);
    Back();
    Frames(2);
    EXPECT_EQ(window->Overlay(), nullptr);
    EXPECT_EQ(revives, c.revived ? 1 : 0);
    EXPECT_EQ(Has(Events(), "Reward_Endless_Continue"), c.revived);
    if (c.revived) {
      EXPECT_EQ(scene->continueCount, 1);
    } else {
      // The revive popup is still there and takes the next back press itself.
      EXPECT_EQ(Topmost<DiePopup>(), revive);
      EXPECT_FALSE(revive->IsClosed());
      EXPECT_EQ(scene->GetGameState(), GameState::Die);
      EXPECT_EQ(scene->continueCount, 0);
    }
  }
}

// Whatever the shop changed, the scene's coin counter shows the balance once it closes: opened
// from the bottom bar, and opened by the start popup's 512 option without enough coins.
TEST_F(EndlessPlayTest, TheCoinCounterShowsTheBalanceAfterTheShopCloses) {
  // From the bottom bar: two hammers bought for 100 each.
  GameData::Instance()->SetCoin(500);
  StartNewGame();
  EXPECT_EQ(CoinText(), "500");
  bar->btnShop->Click();
  Frames(2);
  auto* shop = dynamic_cast<LumPopup*>(eng::Engine::Get().FindActive("ShopPopup"));
  ASSERT_NE(shop, nullptr);
  for (int i = 0; i < 2; ++i) dynamic_cast<eng::ui::Button*>(shop->FindByName("btnBuyHammer_1"))->Click();
  ASSERT_EQ(GameData::Instance()->Coin(), 300);
  shop->Close();
  Seconds(0.5f);
  EXPECT_EQ(CoinText(), "300");

  // From the start popup: 50 coins open the shop, whose coin video pays 100.
  Restart();
  AdsReady("reward");
  GameData::Instance()->SetPlayCount(5);
  GameData::Instance()->SetCoin(50);
  OpenScene();
  Seconds(1.6f);
  auto* start = Topmost<StartPopup>();
  ASSERT_NE(start, nullptr);
  start->OnClickBuy512Coin();
  Frames(2);
  shop = dynamic_cast<LumPopup*>(eng::Engine::Get().FindActive("ShopPopup"));
  ASSERT_NE(shop, nullptr);
  dynamic_cast<eng::ui::Button*>(shop->FindByName("objRewardAds"))->Click();
  Seconds(2.0f);
  ASSERT_EQ(GameData::Instance()->Coin(), 150);
  shop->Close();
  Seconds(0.5f);
  EXPECT_EQ(CoinText(), "150");

  // From the revive popup: one hammer for 100 while the game's counter shows behind it.
  Restart();
  GameData::Instance()->SetCoin(500);
  StartNewGame();
  scene->DieGame();
  Seconds(0.5f);
  DiePopup* revive = Topmost<DiePopup>();
  ASSERT_NE(revive, nullptr);
  revive->OnClickShop();
  Frames(2);
  shop = dynamic_cast<LumPopup*>(eng::Engine::Get().FindActive("ShopPopup"));
  ASSERT_NE(shop, nullptr);
  dynamic_cast<eng::ui::Button*>(shop->FindByName("btnBuyHammer_1"))->Click();
  shop->Close();
  Seconds(0.5f);
  EXPECT_EQ(CoinText(), "400");
  EXPECT_EQ(revive->txtCoin->GetText(), "400");
}

// The record button in an item mode ends the mode with its hint: after tap-to-play the game is
// plain play again, and a tap drops the block as the player sees.
TEST_F(EndlessPlayTest, TheRecordButtonEndsAnItemModeCleanly) {
  ItemKit::Set(ItemType::Hammer, 3);
  StartNewGame();
  bar->btnHammer->Click();
  ASSERT_EQ(scene->GetGameState(), GameState::Hammer);
  scene->OnClickRecord();
  EXPECT_EQ(scene->GetGameState(), GameState::Pause);
  EXPECT_FALSE(bar->popupHammer->ActiveSelf());
  EXPECT_FALSE(bar->effectHammerButton->ActiveSelf());
  Back();  // closes the record popup
  Seconds(1.0f);
  Resume();
  EXPECT_EQ(scene->GetGameState(), GameState::Playing);
  EXPECT_FALSE(bar->popupHammer->ActiveSelf());
  EXPECT_EQ(GameData::Instance()->Hammer(), 3);
}

// A piggy coin found just before the game is lost must not open its tutorial a second later over
// the revive popup (which would turn Die into Pause); the tutorial waits for a later game.
TEST_F(EndlessPlayTest, ThePiggyTutorialDueAfterADeathNeverOpens) {
  StartNewGame();
  ASSERT_FALSE(eng::Prefs().HasKey(Define::PIGGY_BANK_TUTORIAL));
  scene->OnDiscoverPiggyCoin();
  Seconds(0.3f);
  scene->DieGame();
  Seconds(2.0f);
  EXPECT_EQ(scene->GetGameState(), GameState::Die);
  EXPECT_FALSE(AnyOpen<PiggyBankTutorialPopup>());
  EXPECT_NE(Topmost<DiePopup>(), nullptr);
  EXPECT_FALSE(eng::Prefs().HasKey(Define::PIGGY_BANK_TUTORIAL));
  EXPECT_FALSE(bar->piggyBank->isPiggyTimerActive);
}

// An item that lowers the highest lane puts the dead-line band back to rest.
TEST_F(EndlessPlayTest, TheDeadLineFollowsTheBoardAfterAnItem) {
  ItemKit::Set(ItemType::RocketV, 3);
  StartNewGame();
  PlaceBlocks(scene, {{0, 0, 2}, {0, 1, 4}, {0, 2, 8}, {0, 3, 16}, {0, 4, 32}, {3, 0, 64}});
  scene->RefreshDeadLine();
  ASSERT_EQ(DeadLine(), "Dead Line 2");
  bar->btnRocketV->Click();
  TapCell(0, 2);
  AfterItem();
  EXPECT_EQ(DeadLine(), "New State");
}

// The very first game shows the finger hint; it takes no taps, so the first release drops the
// block and closes it. Later games have none.
TEST_F(EndlessPlayTest, TheFirstGameShowsTheFingerHintUntilTheFirstDrop) {
  StartNewGame(0);
  ASSERT_EQ(GameData::Instance()->PlayCount(), 1);
  LumPopup* finger = scene->tutorialFingerPopup.Get();
  ASSERT_NE(finger, nullptr);
  EXPECT_TRUE(finger->ActiveInHierarchy());
  EXPECT_EQ(LumPopup::GetPopupCount(), 1);
  // A finger on lane 1 goes through the hint to the board: the block drops there.
  TapCell(1, 0);
  for (int i = 0; i < 600 && scene->IsFiring(); ++i) Frames(1);
  EXPECT_EQ(scene->tutorialFingerPopup.Get(), nullptr);
  EXPECT_EQ(LumPopup::GetPopupCount(), 0);
  ASSERT_NE(scene->GetCell(1, 0)->block, nullptr);

  Restart();
  StartNewGame(1);  // the second game
  EXPECT_EQ(scene->tutorialFingerPopup.Get(), nullptr);
  EXPECT_EQ(LumPopup::GetPopupCount(), 0);
}

// The finger hint leaves play running, so it does not hold back an app pause.
TEST_F(EndlessPlayTest, AnAppPauseDuringTheFingerHintPausesPlay) {
  StartNewGame(0);
  ASSERT_NE(scene->tutorialFingerPopup.Get(), nullptr);
  ASSERT_EQ(LumPopup::GetPopupCount(), 1);
  eng::Engine::Get().ApplicationPause(true);
  Frames(1);
  EXPECT_EQ(scene->GetGameState(), GameState::Pause);
  eng::Engine::Get().ApplicationPause(false);
  const float y = scene->newBlock->position.y;
  Seconds(1);
  EXPECT_EQ(scene->newBlock->position.y, y) << "the block does not fall while paused";
  scene->OnClickPauseClose();
  Seconds(0.5f);
  Resume();
  EXPECT_EQ(scene->GetGameState(), GameState::Playing);
  // The hint still waits for the first drop.
  TapCell(1, 0);
  for (int i = 0; i < 600 && scene->IsFiring(); ++i) Frames(1);
  EXPECT_EQ(scene->tutorialFingerPopup.Get(), nullptr);
  ASSERT_NE(scene->GetCell(1, 0)->block, nullptr);
}

// A revive drops the speed by 30: the bar goes down with it, also when the new speed is not a
// multiple of ten.
TEST_F(EndlessPlayTest, TheSpeedBarFollowsARevive) {
  StartNewGame();
  scene->speed = 40;
  scene->RefreshSpeedLevel();
  scene->speed = 45;
  ASSERT_EQ(Lit(scene), 4);
  scene->DieGame();
  Seconds(0.5f);
  scene->OnRevive();
  Seconds(1.0f);
  EXPECT_EQ(scene->speed, 16);  // 45 - 30, then +1 for the new block
  EXPECT_EQ(Lit(scene), 1);
}

// The last hammer's merges make a new high number whose share popup opens during the item: once
// it closes, the mode ends as with no popup (paused behind tap-to-play, hint hidden).
TEST_F(EndlessPlayTest, AnItemModeEndsAfterTheSharePopupOfItsLastUnit) {
  ItemKit::Set(ItemType::Hammer, 1);
  StartNewGame();
  PlaceBlocks(scene, {{0, 0, 512}, {0, 1, 4}, {0, 2, 512}, {3, 0, 64}});
  bar->btnHammer->Click();
  TapCell(0, 1);
  AfterItem();
  auto* share = Topmost<SharePopup>();
  ASSERT_NE(share, nullptr);
  EXPECT_EQ(scene->GetCell(0, 0)->block->Number(), 1024);
  share->OnClickYes();
  Seconds(2.5f);
  EXPECT_EQ(LumPopup::GetPopupCount(), 0);
  EXPECT_EQ(scene->GetGameState(), GameState::Pause);
  EXPECT_TRUE(scene->tapToPlay->ActiveSelf());
  EXPECT_FALSE(bar->popupHammer->ActiveSelf());
  EXPECT_FALSE(bar->effectHammerButton->ActiveSelf());
  Resume();
  EXPECT_EQ(scene->GetGameState(), GameState::Playing);
}

// Numbers at the int limit saturate instead of wrapping: the game saved afterwards is one the
// next start restores.
TEST_F(EndlessPlayTest, PlayAtTheIntLimitStillSavesARestorableGame) {
  struct Case {
    const char* name;
    int score, speed, below, falling;
    int expectScore, expectSpeed, expectNumber;
  };
  constexpr int kTop = 1 << 30;
  const Case cases[] = {
      {"score near 2^31", INT_MAX - 2, 20, 2, 2, INT_MAX, 21, 4},
      {"two 2^30 blocks", 100, 20, kTop, kTop, 100 + kTop, 21, kTop},
      {"speed at the limit", 0, INT_MAX, 2, 4, 0, Define::BLOCK_SPEED_LIMIT, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != cases) Restart();
    StartNewGame();
    PlaceBlocks(scene, {{1, 0, c.below}});
    scene->score = c.score;
    scene->speed = c.speed;
    scene->newBlock->SetNumber(c.falling);
    Drop(1);
    ASSERT_NE(scene->GetCell(1, 0)->block, nullptr);
    EXPECT_EQ(scene->GetCell(1, 0)->block->Number(), c.expectNumber);
    EXPECT_EQ(scene->score, c.expectScore);
    EXPECT_EQ(scene->speed, c.expectSpeed);
    const std::optional<PlayModel> saved = scene->LoadStatus();
    ASSERT_TRUE(saved.has_value()) << eng::Prefs().GetString(Define::GAME_STATUS);
    EXPECT_TRUE(saved->isLive);
    EXPECT_EQ(saved->score, c.expectScore);
    EXPECT_EQ(saved->speed, c.expectSpeed);
  }
}

}  // namespace
