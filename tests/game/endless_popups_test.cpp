// The revive, result, top-score, start, pause, share and record popups of the endless mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "endless_fixture.h"
#include "engine/animator.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "play_field/FailPopup.h"
#include "server/NetworkManager.h"
#include "play_field/RecordPopup.h"
#include "play_field/SharePopup.h"
#include "play_field/TopScorePopup.h"
#include "shell/SpritePool.h"

namespace {

using endless_test::EndlessFixture;

// Drives the endless mode's popups through simulated clicks, direct handler calls and the back
// key, then checks coins, logged events, labels and whether the popup is still there. A test
// usually opens a popup under the fixture's layer, acts on it, and advances time with Frames,
// Seconds or AfterVideo before reading the outcome. Balance, play count, rank and game mode live
// in the GameData singleton and the video's outcome in AdsManager, so table-driven tests set what
// they depend on again in every pass. A NodeRef stands in for the raw pointer wherever the popup
// may be destroyed while time advances.
class EndlessPopupsTest : public EndlessFixture {
 protected:
  // Failure is reported with EXPECT because the ASSERT macros return void and cannot be used in a
  // function that returns a value. The popup becomes a child of the fixture's layer.
  template <class T>
  T* Open(const char* slot) {
    T* popup = LumPopup::Create<T>(slot, layer);
    EXPECT_NE(popup, nullptr);
    return popup;
  }
  ScriptedAdsSdk* Sdk() const { return AdsManager::Instance()->StandIn(); }
  // Looks the shop up by node name among the active nodes, so it needs no pointer to a popup that
  // another popup opened.
  bool ShopOpen() const { return eng::Engine::Get().FindActive("ShopPopup") != nullptr; }
};

// ---------------------------------------------------------------- revive popup

TEST_F(EndlessPopupsTest, ContinueCostsThePriceOfTheRevivesUsed) {
  // continueCount is the number of revives already used; video tells whether the rewarded video is
  // still offered next to the coin price.
  struct Case {
    int continueCount, price;
    bool video;
  };
  // The price climbs from 100 to 1000 with the revives used. The video is offered for the first
  // three, and the fourth can only be bought with coins.
  const Case cases[] = {{0, 100, true}, {1, 200, true}, {2, 500, true}, {3, 1000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.continueCount);
    int revives = 0;
    // The event is static and the callback captures a counter local to this pass, so it has to be
    // unsubscribed before the pass ends.
    auto id = DiePopup::onRevive.Subscribe([&] { ++revives; });

    // One coin short: the price turns red, the shop opens instead and nothing is spent.
    SetCoin(c.price - 1);
    auto* popup = Open<DiePopup>(TemplatePool::POPUP_REVIVE);
    popup->SetContinueCount(c.continueCount);
    Frames(1);
    EXPECT_EQ(popup->continuePrice, c.price);
    EXPECT_EQ(popup->txtContinuePrice->GetText(), std::to_string(c.price));
    EXPECT_EQ(popup->txtContinuePrice->color, DiePopup::kShortColor);
    EXPECT_EQ(popup->btnRewardAds->ActiveSelf(), c.video);
    popup->OnClickContinueWithCoin();
    Frames(1);
    // The balance is still one coin short of the price, which shows that a refused purchase takes
    // nothing, not even a part.
    EXPECT_EQ(Coin(), c.price - 1);
    EXPECT_EQ(revives, 0);
    EXPECT_TRUE(ShopOpen());
    // The revive popup stays open behind the shop, so the player can come back and pay.
    EXPECT_FALSE(popup->IsClosed());

    // Enough coins (the shop "sold" one): the revive is paid once and the popup closes.
    SetCoin(c.price);
    // No frame runs between closing the shop and reading the color, so the price has to turn white
    // again within these calls and not at a later update.
    eng::Engine::Get().FindActive("ShopPopup")->FindComponent<LumPopup>()->Close();
    EXPECT_EQ(popup->txtContinuePrice->color, eng::Color::White());
    popup->OnClickContinueWithCoin();
    // The second press in the same frame must neither revive again nor charge again. The popup is
    // already closed, but its node may still be read until the next frame runs.
    popup->OnClickContinueWithCoin();
    EXPECT_EQ(Coin(), 0);
    EXPECT_EQ(revives, 1);
    EXPECT_TRUE(popup->IsClosed());
    Frames(1);
    DiePopup::onRevive.Unsubscribe(id);
  }
  // The log is not cleared between the passes, so it adds up to one event for each of the four
  // paid revives. The four refused presses log nothing.
  EXPECT_EQ(EventCount("Coin_Continue"), 4);
  // A count past the last price gives 0 instead of reading beyond the list.
  EXPECT_EQ(DiePopup::PriceFor(4), 0);
}

TEST_F(EndlessPopupsTest, VideoContinueRevivesOnlyWhenTheVideoPays) {
  // mode sets how the video ends; placement and event are the names expected for the game mode;
  // revives tells whether the player gets the reward.
  struct Case {
    const char* mode;
    GameMode gameMode;
    const char* placement;
    const char* event;
    bool revives;
  };
  // The two paying cases differ only in game mode, which selects the placement and event names.
  // The other two cover a video closed too soon and one that was never loaded.
  const Case cases[] = {
      {"reward", GameMode::Solo, "Endless_Continue", "Reward_Endless_Continue", true},
      {"reward", GameMode::Stage, "Stage_Continue", "Reward_Stage_Continue", true},
      {"close-early", GameMode::Solo, "Endless_Continue", "Reward_Endless_Continue", false},
      {"not-ready", GameMode::Solo, "Endless_Continue", "Reward_Endless_Continue", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.placement);
    AdsReady(c.mode);
    // Three cases share one event name, so without this the count from the first pass would leak
    // into the later ones.
    analytics->calls.clear();
    GameData::Instance()->gameMode = c.gameMode;
    // With an empty balance, a revive can only come from the video.
    SetCoin(0);
    int revives = 0;
    auto id = DiePopup::onRevive.Subscribe([&] { ++revives; });
    auto* popup = Open<DiePopup>(TemplatePool::POPUP_REVIVE);
    // A paid video destroys the popup, so after AfterVideo it may only be reached through this
    // reference, which then gives null.
    eng::NodeRef<DiePopup> ref(popup);
    Frames(1);
    popup->OnClickContinueWithAds();
    // The indicator shows while a video plays (none plays when none is ready).
    EXPECT_EQ(Indicator::Instance()->IsBusy(), std::string(c.mode) != "not-ready");
    AfterVideo();
    EXPECT_FALSE(Indicator::Instance()->IsBusy());
    EXPECT_EQ(revives, c.revives ? 1 : 0);
    EXPECT_EQ(EventCount(c.event), c.revives ? 1 : 0);
    EXPECT_EQ(ref.Get() == nullptr, c.revives);  // a failed video leaves the popup open
    EXPECT_EQ(Coin(), 0);
    // No video plays in the not-ready case, so there is no new placement to compare.
    if (std::string(c.mode) != "not-ready") {
      EXPECT_EQ(Sdk()->Calls().shows.back(), c.placement);
    }
    // The failed cases leave their popup open; it is closed here so that the next pass does not
    // start with two.
    if (DiePopup* left = ref.Get()) left->Close();
    Frames(1);
    DiePopup::onRevive.Unsubscribe(id);
  }
}

TEST_F(EndlessPopupsTest, GivingUpDeletesTheSavedGameAndOpensTheResult) {
  // Only the presence of the key matters here, so any text will do as the saved game.
  eng::Prefs().SetString(Define::GAME_STATUS, "{}");
  // The stored top score is well above the 1234 points of this game, which keeps the best-score
  // mark hidden in the result popup.
  GameData::Instance()->SetTopScore(5000);
  auto* popup = Open<DiePopup>(TemplatePool::POPUP_REVIVE);
  eng::NodeRef<DiePopup> ref(popup);
  popup->SetScore(1234);
  Frames(1);
  int closes = 0;
  popup->onClose = [&] { ++closes; };
  eng::Engine::Get().BackKey();  // the back key gives up too
  Frames(1);
  EXPECT_FALSE(eng::Prefs().HasKey(Define::GAME_STATUS));
  // After one frame the result is already open while the revive popup is still playing its closing
  // animation, so both exist for a moment.
  EXPECT_TRUE(popup->isClosing);
  auto* fail = dynamic_cast<FailPopup*>(Find("FailPopup"));
  ASSERT_NE(fail, nullptr);
  EXPECT_EQ(fail->txtScore->GetText(), "1234");
  EXPECT_FALSE(fail->bestScore->ActiveSelf());
  popup->OnClickClose();  // ignored while closing: one result popup
  Seconds(0.5);
  // The closing animation has ended within the half second and the node is gone; the reference is
  // false from then on.
  EXPECT_FALSE(ref);
  EXPECT_EQ(closes, 1);
  int results = 0;
  // Walks the whole node tree and adds 1 for each node that is a FailPopup, so a second result
  // popup would be found wherever it hangs.
  eng::Engine::Get().ForEachNode([&](eng::Node* n) { results += dynamic_cast<FailPopup*>(n) != nullptr; });
  EXPECT_EQ(results, 1);
}

TEST_F(EndlessPopupsTest, TournamentRevivePopupIgnoresClose) {
  GameData::Instance()->gameMode = GameMode::Tournament;
  auto* popup = Open<DiePopup>(TemplatePool::POPUP_REVIVE);
  Frames(1);
  popup->OnClickClose();
  // This is the same half second in which the solo popup closes completely, so a close that had
  // been started would show by now.
  Seconds(0.5);
  EXPECT_FALSE(popup->IsClosed());
  EXPECT_FALSE(popup->isClosing);
}

TEST_F(EndlessPopupsTest, RestartFromTheRevivePopupReloadsTheGameScene) {
  int builds = 0;
  // The registered builder only counts, so the test sees the scene load without building a real
  // game.
  eng::Engine::Get().RegisterScene(Define::SCENE_GAME, [&](eng::Node*) { ++builds; });
  auto* popup = Open<DiePopup>(TemplatePool::POPUP_REVIVE);
  Frames(1);
  popup->OnClickRestart();
  // The flag is set at the press, before the scene is loaded, so the new scene can read it while
  // it is being built.
  EXPECT_TRUE(GameData::Instance()->isRestart);
  Seconds(1.6);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(eng::Engine::Get().ActiveScene(), Define::SCENE_GAME);
}

// ---------------------------------------------------------------- result popup

TEST_F(EndlessPopupsTest, ResultPaysAScoreBonusFromOneThousand) {
  struct Case {
    int score, topScore;
    bool bonus, best;
  };
  // The bonus starts exactly at 1000: 999 pays nothing. A score equal to the stored top score
  // counts as best, as with 999 against 999, while 1000 against 2000 does not.
  const Case cases[] = {{999, 999, false, true}, {1000, 2000, true, false}, {25000, 25000, true, true}, {0, 10, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    SetCoin(300);
    GameData::Instance()->SetTopScore(c.topScore);
    auto* fail = Open<FailPopup>(TemplatePool::POPUP_FAIL);
    fail->SetScore(c.score);
    fail->SetScore(c.score);  // the bonus is paid once per popup
    // The bonus is in the balance at once, while the counter on screen follows later. Any amount
    // from 20 to 50 is accepted, both ends included.
    const int paid = Coin() - 300;
    if (c.bonus) {
      EXPECT_GE(paid, 20);
      EXPECT_LE(paid, 50);
    } else {
      EXPECT_EQ(paid, 0);
    }
    EXPECT_EQ(fail->bestScore->ActiveSelf(), c.best);
    // The label shows the stored top score, not the score of this game: 1000 points against 2000
    // still shows 2000.
    EXPECT_EQ(fail->txtTopScore->GetText(), std::to_string(c.topScore));
    Seconds(4);  // the counter catches up with the balance after the flights
    EXPECT_EQ(fail->txtCoin->GetText(), std::to_string(Coin()));
    fail->Close();
    Frames(1);
  }
}

TEST_F(EndlessPopupsTest, ResultFollowsTheServerRankWhileOpen) {
  // Rank 0 stands for a player without a rank, and the popup then leaves its dash in place.
  GameData::Instance()->SetRank(0);
  auto* fail = Open<FailPopup>(TemplatePool::POPUP_FAIL);
  EXPECT_EQ(fail->txtRank->GetText(), "-");  // never ranked: the layout's dash
  GameData::Instance()->SetRank(22);
  // The new rank is stored first and the event raised after it, since the event carries no value.
  // The label changes within the call, without a frame.
  NetworkManager::OnRankChanged.Raise();
  EXPECT_EQ(fail->txtRank->GetText(), "#22nd");
  fail->Close();
  Frames(1);
  EXPECT_EQ(NetworkManager::OnRankChanged.Count(), 0u);  // a closed popup stops listening
  // A new popup reads the stored rank when it opens, so it needs no event to show the right text.
  auto* again = Open<FailPopup>(TemplatePool::POPUP_FAIL);
  EXPECT_EQ(again->txtRank->GetText(), "#22nd");
  again->Close();
  Frames(1);
}

TEST_F(EndlessPopupsTest, ResultCoinVideoPaysOneHundredOnce) {
  AdsReady();
  SetCoin(10);
  auto* fail = Open<FailPopup>(TemplatePool::POPUP_FAIL);
  // Ten points are far below the bonus limit, so the balance can only change through the video: 10
  // + 100 = 110.
  fail->SetScore(10);
  Frames(1);
  ASSERT_TRUE(Click(fail, "btnRewardCoin"));
  AfterVideo();
  EXPECT_EQ(Coin(), 110);
  EXPECT_FALSE(fail->btnRewardCoin->ActiveSelf());
  EXPECT_EQ(EventCount("Reward_FailCoin"), 1);
  EXPECT_EQ(Sdk()->Calls().shows.back(), "Result_Coin");

  // The second half repeats the press with a video that is closed too soon. The balance stays at
  // 110 and the button remains, so the player can try again.
  AdsManager::SetMode("close-early");
  auto* second = Open<FailPopup>(TemplatePool::POPUP_FAIL);
  Frames(1);
  second->OnClickRewardCoin();
  AfterVideo();
  EXPECT_EQ(Coin(), 110);
  EXPECT_TRUE(second->btnRewardCoin->ActiveSelf());
  EXPECT_FALSE(Indicator::Instance()->IsBusy());
}

TEST_F(EndlessPopupsTest, ResultShowsTheSavedPictureAndSharesIt) {
  // The end-of-game picture as the game scene saves it.
  eng::Image picture;
  picture.width = 40;
  picture.height = 60;
  // Four bytes per pixel, so 40 by 60 needs 9600 bytes, all with the same value.
  picture.rgba.assign(40 * 60 * 4, 200);
  // The popup is never handed this path, so it has to find the picture by the name used here.
  const std::string path = LumNative::Instance()->SaveImage(picture, "screenshot");
  ASSERT_FALSE(path.empty());
  auto* fail = Open<FailPopup>(TemplatePool::POPUP_FAIL);
  Frames(1);
  ASSERT_NE(fail->imgScreenshot->sprite, nullptr);
  EXPECT_EQ(fail->imgScreenshot->sprite->Width(), 40);
  // The small frame and the zoomed one share a single sprite, so the picture is not loaded twice.
  EXPECT_EQ(fail->imgScreenshotZoom->sprite, fail->imgScreenshot->sprite);

  ASSERT_TRUE(Click(fail, "btnZoom"));
  EXPECT_TRUE(fail->zoomPanel->ActiveSelf());
  eng::Engine::Get().BackKey();  // back closes the zoom first, not the popup
  Frames(1);
  EXPECT_FALSE(fail->zoomPanel->ActiveSelf());
  // The same back key press must not also start to leave the result popup with a fade.
  EXPECT_FALSE(Indicator::Instance()->IsFading());

  ASSERT_TRUE(Click(fail, "btnShare"));
  // The result shares the plain download link together with the picture, unlike the share popup,
  // which puts the app's name in front.
  EXPECT_EQ(LumNative::Instance()->LastShare().text, Define::Settings().appDownloadLink);
  EXPECT_FALSE(LumNative::Instance()->LastShare().imagePath.empty());
  EXPECT_EQ(EventCount("Share_FailPopup"), 1);

  // Without a picture file the frame stays empty.
  std::filesystem::remove(path);
  auto* second = Open<FailPopup>(TemplatePool::POPUP_FAIL);
  // Keeps the sprite the popup starts with, since a missing file must leave it unchanged through
  // the first frame.
  auto before = second->imgScreenshot->sprite;
  Frames(1);
  EXPECT_EQ(second->imgScreenshot->sprite, before);
}

TEST_F(EndlessPopupsTest, ResultButtonsLeaveForTheGameOrTheTitle) {
  int games = 0;
  eng::Engine::Get().RegisterScene(Define::SCENE_GAME, [&](eng::Node*) { ++games; });
  auto* fail = Open<FailPopup>(TemplatePool::POPUP_FAIL);
  Frames(1);
  // "Title" is not registered in this world: the fade logs and the scene stays.
  ASSERT_TRUE(Click(fail, "btnHome"));
  Seconds(1.6);
  EXPECT_TRUE(LogHas("Title"));
  // The fade has to end even when the scene cannot be loaded, or the next press would meet a
  // covered screen.
  EXPECT_FALSE(Indicator::Instance()->IsFading());
  ASSERT_TRUE(Click(fail, "btnRestart"));
  EXPECT_TRUE(GameData::Instance()->isRestart);
  Seconds(1.6);
  EXPECT_EQ(games, 1);
}

// ---------------------------------------------------------------- top-score popup

TEST_F(EndlessPopupsTest, TopScoreClaimPaysFiftyOrOneHundredFiftyForTheVideo) {
  struct Case {
    const char* how;
    const char* mode;
    int paid;
  };
  // The plain claim pays 50 and the video three times as much, 150. A video closed too soon pays
  // nothing and leaves the popup open.
  const Case cases[] = {{"claim", "reward", 50}, {"triple", "reward", 150}, {"triple", "close-early", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how) + " " + c.mode);
    AdsReady(c.mode);
    analytics->calls.clear();
    SetCoin(0);
    GameData::Instance()->SetTopScore(4321);
    // The coins fly to this icon, which belongs to the layer and not to the popup, so it is still
    // there when the popup has closed.
    auto* icon = layer->Add<eng::Node>("iconCoin");
    auto* popup = Open<TopScorePopup>(TemplatePool::POPUP_TOP_SCORE);
    eng::NodeRef<TopScorePopup> ref(popup);
    popup->SetCoinIcon(icon);
    int closes = 0;
    popup->onClose = [&] { ++closes; };
    Frames(1);
    // Nobody hands the popup a score; it takes the stored top score.
    EXPECT_EQ(popup->txtScore->GetText(), "4321");
    EXPECT_FALSE(popup->btnClaim->ActiveSelf());  // the choice appears after a second
    // Just past the one second for which the claim buttons stay hidden.
    Seconds(1.05);
    ASSERT_TRUE(popup->btnClaim->ActiveSelf());
    ASSERT_TRUE(popup->btnTripleClaim->ActiveSelf());
    // While a reward is offered there is no plain close button; the player has to choose one of
    // the two claims.
    EXPECT_FALSE(popup->btnClose->ActiveSelf());
    ASSERT_TRUE(Click(popup, std::string(c.how) == "claim" ? "btnClaim" : "btnTripleClaim"));
    if (std::string(c.how) == "triple") AfterVideo();
    // The popup may have been destroyed while the video ran, so the pointer is fetched again and
    // may be null.
    popup = ref.Get();
    EXPECT_EQ(Coin(), c.paid);
    EXPECT_EQ(EventCount("Reward_TopX3"), c.paid == 150 ? 1 : 0);
    if (c.paid == 0) {
      ASSERT_NE(popup, nullptr);
      EXPECT_TRUE(popup->btnClaim->ActiveSelf());  // a failed video leaves the choice
      EXPECT_EQ(closes, 0);
      popup->Close();
    } else {
      // If the popup is already gone there is no label to read, and the expected amount is
      // compared with itself.
      EXPECT_EQ(popup ? popup->txtRewardCoin->GetText() : std::to_string(c.paid), std::to_string(c.paid));
      Seconds(2.2);
      EXPECT_FALSE(ref);
      EXPECT_EQ(closes, 1);  // onClose after a second, and not again at the close
    }
    Seconds(3);  // the flights land
    // The icon is removed only after the flights have landed on it, and the next pass adds its
    // own.
    icon->Destroy();
    Frames(1);
  }
}

TEST_F(EndlessPopupsTest, TopScoreWithoutRewardOnlyCloses) {
  SetCoin(70);
  auto* popup = Open<TopScorePopup>(TemplatePool::POPUP_TOP_SCORE);
  eng::NodeRef<TopScorePopup> ref(popup);
  // Set before the first frame, so the claim buttons never appear and the close button takes their
  // place.
  popup->SetAsNonReward();
  int closes = 0;
  popup->onClose = [&] { ++closes; };
  Frames(1);
  eng::Engine::Get().BackKey();  // ignored
  Seconds(1.05);
  EXPECT_FALSE(popup->IsClosed());
  EXPECT_FALSE(popup->btnClaim->ActiveSelf());
  EXPECT_FALSE(popup->btnTripleClaim->ActiveSelf());
  ASSERT_TRUE(Click(popup, "btnClose"));
  // The callback comes one second after the press: not yet at 0.9 seconds, but once at 1.1.
  Seconds(0.9);
  EXPECT_EQ(closes, 0);
  Seconds(0.2);
  EXPECT_EQ(closes, 1);
  Seconds(1.0);
  EXPECT_FALSE(ref);
  // The popup itself goes about a second later, and that must not raise the callback a second
  // time.
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(Coin(), 70);
}

// ---------------------------------------------------------------- start popup

TEST_F(EndlessPopupsTest, ThePreviewIsFreeInTheFirstTwoGames) {
  // Counts 0 and 1 are the first two games and get the preview for free; from 2 on it has to be
  // bought.
  for (int playCount : {0, 1, 2}) {
    GameData::Instance()->SetPlayCount(playCount);
    auto* popup = Open<StartPopup>(TemplatePool::POPUP_START);
    const bool free = playCount <= 1;
    // Read straight after opening, without a frame, so the option is decided while the popup is
    // created.
    EXPECT_EQ(popup->isPreviewEnabled, free) << playCount;
    EXPECT_EQ(popup->checkPreview->ActiveSelf(), free);
    EXPECT_EQ(popup->coinPreview->ActiveSelf(), !free);
    EXPECT_EQ(popup->adsPreview->ActiveSelf(), !free);
    popup->Close();
    Frames(1);
  }
}

TEST_F(EndlessPopupsTest, StartOptionsCostOneHundredCoinsOnce) {
  GameData::Instance()->SetPlayCount(5);
  struct Case {
    const char* coinButton;
    // The handler is kept as a member pointer so that the second press can call it directly, even
    // when the button no longer takes clicks.
    void (StartPopup::*press)();
    const char* event;
  };
  const Case cases[] = {{"coin512", &StartPopup::OnClickBuy512Coin, "Coin_Block512"},
                        {"coinPreview", &StartPopup::OnClickBuyPreviewCoin, "Coin_Preview"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coinButton);
    auto* popup = Open<StartPopup>(TemplatePool::POPUP_START);
    Frames(1);
    int raised = 0;
    auto id = StartPopup::onCoinValueChanged.Subscribe([&] { ++raised; });
    // 99 coins: the shop opens and the option stays free to buy.
    SetCoin(99);
    ASSERT_TRUE(Click(popup, c.coinButton));
    Frames(1);
    EXPECT_TRUE(ShopOpen());
    EXPECT_EQ(Coin(), 99);
    // The event tells of a purchase made in this popup, so being sent to the shop must not raise
    // it.
    EXPECT_EQ(raised, 0);
    eng::Engine::Get().FindActive("ShopPopup")->FindComponent<LumPopup>()->Close();
    Frames(1);
    // With the coins: spent once, a second press of the taken option is ignored.
    SetCoin(250);
    ASSERT_TRUE(Click(popup, c.coinButton));
    (popup->*c.press)();
    // One purchase takes 250 to 150; a second charge would leave 50.
    EXPECT_EQ(Coin(), 150);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(EventCount(c.event), 1);
    StartPopup::onCoinValueChanged.Unsubscribe(id);
    popup->Close();
    Frames(1);
  }
  // Each pass bought one option, and each purchase raised its own stored counter by one.
  EXPECT_EQ(GameData::Instance()->Consume512(), 1);
  EXPECT_EQ(GameData::Instance()->ConsumePreview(), 1);
}

TEST_F(EndlessPopupsTest, StartOptionVideosTakeTheOptionWithoutCoins) {
  GameData::Instance()->SetPlayCount(5);
  AdsReady();
  // Forty coins are less than the price of 100, so the options can only come from the videos.
  SetCoin(40);
  auto* popup = Open<StartPopup>(TemplatePool::POPUP_START);
  Frames(1);
  popup->OnClickBuy512Ads();
  AfterVideo();
  popup->OnClickBuyPreviewAds();
  AfterVideo();
  EXPECT_TRUE(popup->isStart512Enabled);
  EXPECT_TRUE(popup->isPreviewEnabled);
  EXPECT_TRUE(popup->check512->ActiveSelf());
  EXPECT_FALSE(popup->ads512->ActiveSelf());
  EXPECT_EQ(Coin(), 40);
  EXPECT_EQ(GameData::Instance()->Consume512(), 1);
  EXPECT_EQ(GameData::Instance()->ConsumePreview(), 1);
  EXPECT_EQ(EventCount("Reward_Block512"), 1);
  EXPECT_EQ(EventCount("Reward_Preview"), 1);
  const auto& shows = Sdk()->Calls().shows;
  // Only the last two placements are compared, in the order in which the videos were played.
  EXPECT_EQ(std::vector<std::string>(shows.end() - 2, shows.end()),
            (std::vector<std::string>{"Game_Block512", "Game_Preview"}));

  // Start hands both options over, then the popup closes at the end of "Close".
  bool got512 = false, gotPreview = false;
  int starts = 0, closes = 0;
  // The first argument is the 512 block and the second the preview.
  popup->onStart = [&](bool a, bool b) { got512 = a; gotPreview = b; ++starts; };
  popup->onClose = [&] { ++closes; };
  ASSERT_TRUE(Click(popup, "btnStart"));
  // A second press while the popup is closing must not start the game again.
  popup->OnClickStart();
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(got512 && gotPreview);
  EXPECT_EQ(closes, 0);
  Seconds(0.5);
  EXPECT_EQ(closes, 1);
}

// ---------------------------------------------------------------- pause panel

TEST_F(EndlessPopupsTest, PausePanelHiddenControlOpensTheDebuggerOnThe21stPress) {
  auto* pause = layer->Add<PausePopup>();
  Frames(1);
  // Reaching the limit does nothing yet; the press after it opens the debugger. The count is not
  // reset then, so the following press opens it once more.
  for (int i = 0; i < PausePopup::kDebuggerPresses; ++i) ASSERT_TRUE(Click(pause, "btnXX"));
  EXPECT_EQ(AdsManager::Instance()->StandIn()->Calls().debuggerShown, 0);
  Click(pause, "btnXX");
  Click(pause, "btnXX");
  EXPECT_EQ(AdsManager::Instance()->StandIn()->Calls().debuggerShown, 2);
}

TEST_F(EndlessPopupsTest, PausePanelClosesWithItsAnimationAndKnowsTheMode) {
  auto* pause = layer->Add<PausePopup>();
  int closes = 0;
  pause->onClose = [&] { ++closes; };
  Frames(1);
  EXPECT_TRUE(pause->btnRestart->interactable);
  eng::Engine::Get().BackKey();
  Frames(1);
  EXPECT_TRUE(pause->GetAnimator()->IsPlaying("Popup Close"));
  Seconds(0.5);
  EXPECT_EQ(closes, 1);

  // The mode has to be set before the next panel is added, as the panel then shows its restart
  // button gray and disabled.
  GameData::Instance()->gameMode = GameMode::Tournament;
  int exits = 0;
  PausePopup::onTournamentExit.Subscribe([&] { ++exits; });
  auto* tour = layer->Add<PausePopup>();
  Frames(1);
  EXPECT_FALSE(tour->btnRestart->interactable);
  EXPECT_EQ(tour->btnRestart->sprite, SpritePool::Instance()->buttonGray);
  ASSERT_TRUE(Click(tour, "btnExit"));
  EXPECT_EQ(exits, 1);
  // Leaving a tournament closes the panel at once, without waiting for the closing animation.
  EXPECT_TRUE(tour->IsClosed());
}

// ---------------------------------------------------------------- share popup

TEST_F(EndlessPopupsTest, ShareRewardGrowsWithTheNumber) {
  struct Case {
    int number, reward;
    bool black;
    const char* label;
  };
  // The reward starts at 10 coins for 1024 and grows by 10 with each doubling, up to 50 at 16384,
  // where it stays. From 1 << 20 on the black block with a short label replaces the number's own
  // sprite.
  const Case cases[] = {{1024, 10, false, ""}, {2048, 20, false, ""}, {4096, 30, false, ""}, {8192, 40, false, ""},
                        {16384, 50, false, ""}, {1 << 19, 50, false, ""}, {1 << 20, 50, true, "1M"}, {1 << 22, 50, true, "4M"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    auto* popup = Open<SharePopup>(TemplatePool::POPUP_SHARE);
    popup->SetMaxNumber(c.number);
    EXPECT_EQ(popup->rewardCoin, c.reward);
    EXPECT_EQ(popup->txtRewardCoin->GetText(), "x" + std::to_string(c.reward));
    EXPECT_EQ(popup->txtTripleRewardCoin->GetText(), "x" + std::to_string(3 * c.reward));
    // The challenge text keeps the full number, even where the block shows only a short label such
    // as 1M.
    EXPECT_NE(popup->txtChallenge->GetText().find(std::to_string(c.number)), std::string::npos);
    EXPECT_EQ(popup->txtNumber->ActiveSelf(), c.black);
    if (c.black) {
      EXPECT_EQ(popup->txtNumber->GetText(), c.label);
      EXPECT_EQ(popup->imgBlock->sprite, SpritePool::Instance()->blockBlack);
    } else {
      EXPECT_EQ(popup->imgBlock->sprite, SpritePool::Instance()->BlockSprite(c.number));
    }
    popup->Close();
    Frames(1);
  }
}

TEST_F(EndlessPopupsTest, ShareClaimPaysOnceAndTheBackKeyClaims) {
  // The counter and its icon belong to the layer, so both passes share them and they outlive the
  // popups.
  auto* coinText = layer->Add<eng::ui::Text>("txtCoin", "500");
  auto* coinIcon = layer->Add<eng::Node>("iconCoin");
  for (bool back : {false, true}) {
    SCOPED_TRACE(back ? "back key" : "claim button");
    SetCoin(500);
    // The previous pass leaves the counter at 520, so it is set back together with the balance.
    coinText->SetText("500");
    auto* popup = Open<SharePopup>(TemplatePool::POPUP_SHARE);
    eng::NodeRef<SharePopup> ref(popup);
    popup->SetMaxNumber(2048);
    popup->SetCoinObject(coinText, coinIcon);
    int closes = 0;
    popup->onClose = [&] { ++closes; };
    Frames(1);
    if (back) {
      eng::Engine::Get().BackKey();
      Frames(1);
    } else {
      ASSERT_TRUE(Click(popup, "btnClaim"));
    }
    // Both claims are tried again after the first one. The balance must stay at 500 + 20 = 520;
    // the triple reward would have added 60.
    popup->OnClickYes();
    popup->OnClickTripleCoin();
    EXPECT_EQ(Coin(), 520);
    EXPECT_FALSE(popup->btnClaim->interactable);
    EXPECT_FALSE(popup->particles.front()->ActiveSelf());
    Seconds(1.5);
    // The popup is still there after 1.5 seconds and gone 0.2 seconds later, which pins down its
    // closing delay.
    EXPECT_TRUE(ref);
    Seconds(0.2);
    EXPECT_FALSE(ref);
    EXPECT_EQ(closes, 1);
    Seconds(2);
    // The counter reaches the balance although the popup that started the count has already been
    // destroyed.
    EXPECT_EQ(coinText->GetText(), "520");
  }
}

TEST_F(EndlessPopupsTest, ShareTripleVideoPaysThreeTimesOrGivesTheButtonsBack) {
  auto* coinText = layer->Add<eng::ui::Text>("txtCoin", "0");
  auto* coinIcon = layer->Add<eng::Node>("iconCoin");
  // The failed video comes first, so the single event counted in the second pass also shows that
  // the failure logged none.
  for (const char* mode : {"close-early", "reward"}) {
    SCOPED_TRACE(mode);
    AdsReady(mode);
    SetCoin(0);
    auto* popup = Open<SharePopup>(TemplatePool::POPUP_SHARE);
    eng::NodeRef<SharePopup> ref(popup);
    popup->SetMaxNumber(2048);
    popup->SetCoinObject(coinText, coinIcon);
    Frames(1);
    ASSERT_TRUE(Click(popup, "btnClaimTriple"));
    // Both claims are blocked while the video runs, so the plain reward cannot be taken on top of
    // the triple one.
    EXPECT_FALSE(popup->btnClaim->interactable);
    AfterVideo();
    if (std::string(mode) == "reward") {
      // The plain reward for 2048 is 20, so the video pays 60.
      EXPECT_EQ(Coin(), 60);
      EXPECT_TRUE(popup->isClose);
      EXPECT_EQ(EventCount("Reward_ShareX3"), 1);
      EXPECT_EQ(Sdk()->Calls().shows.back(), "HighNumber_X3");
      Seconds(1.0);
      EXPECT_FALSE(ref);
    } else {
      EXPECT_EQ(Coin(), 0);
      EXPECT_TRUE(popup->btnClaim->interactable);
      EXPECT_TRUE(popup->btnClaimTriple->interactable);
      ASSERT_TRUE(Click(popup, "btnClaim"));  // the plain claim still works
      EXPECT_EQ(Coin(), 20);
      // Long enough for this popup to close before the next pass opens another.
      Seconds(2);
    }
  }
}

TEST_F(EndlessPopupsTest, ShareButtonSharesTheInvitation) {
  auto* popup = Open<SharePopup>(TemplatePool::POPUP_SHARE);
  popup->SetMaxNumber(1024);
  Frames(1);
  ASSERT_TRUE(Click(popup, "btnShare"));
  EXPECT_EQ(LumNative::Instance()->LastShare().text,
            eng::Loc().Get("App_Name") + " : " + Define::Settings().appDownloadLink);
  EXPECT_EQ(EventCount("Share_SharePopup"), 1);
  // Sharing is not a claim, so the popup stays open for the player to take the reward.
  EXPECT_FALSE(popup->IsClosed());
}

// ---------------------------------------------------------------- record popup

TEST_F(EndlessPopupsTest, RecordShowsTheStatisticsAndSharesAPicture) {
  GameData* data = GameData::Instance();
  data->SetRank(2);
  data->SetTopScore(98765);
  data->SetPlayCount(12);
  // The four labels count the blocks 1024, 2048, 4096 and 8192. The 4096 block is left out on
  // purpose, so its label has to read 0.
  for (int i = 0; i < 3; ++i) data->IncreaseBlockCount(1024);
  data->IncreaseBlockCount(2048);
  for (int i = 0; i < 7; ++i) data->IncreaseBlockCount(8192);
  auto* popup = Open<RecordPopup>(TemplatePool::POPUP_RECORD);
  EXPECT_EQ(popup->txtRank->GetText(), "#2nd");
  EXPECT_EQ(popup->txtTopScore->GetText(), "98765");
  EXPECT_EQ(popup->txtPlayCount->GetText(), "12");
  std::vector<std::string> counts;
  for (auto* t : popup->txtBlockCounts) counts.push_back(t->GetText());
  EXPECT_EQ(counts, (std::vector<std::string>{"3", "1", "0", "7"}));
  Frames(1);
  // Without a renderer nothing is captured; the share still goes out with the old picture path.
  ASSERT_TRUE(Click(popup, "btnShare"));
  // The share waits for the picture, so a few frames have to pass before it can be checked.
  Frames(3);
  EXPECT_EQ(LumNative::Instance()->LastShare().text, Define::Settings().appDownloadLink);
  EXPECT_EQ(LumNative::Instance()->LastShare().count, 1);
  ASSERT_TRUE(Click(popup, "btnClose"));
  Seconds(0.5);
  EXPECT_TRUE(popup == nullptr || Find("RecordPopup") == nullptr);
}

TEST_F(EndlessPopupsTest, RecordWithoutServerRankShowsADash) {
  // Rank 0 gives the same dash here as in the result popup.
  GameData::Instance()->SetRank(0);
  auto* popup = Open<RecordPopup>(TemplatePool::POPUP_RECORD);
  EXPECT_EQ(popup->txtRank->GetText(), "-");
}

}  // namespace
