// The piggy coin offer of the bottom bar: the timer text, the coins offered, the tutorial offer,
// a paid and a lapsed offer, and the cool-down.
#include "player/PiggyBank.h"

#include "items_fixture.h"
#include "player/Define.h"

namespace {

// Sets up one PiggyBank under the scene root and counts its three events. The events are static,
// so the counters see whatever any PiggyBank raises, not just the one held here.
class PiggyBankTest : public ItemsFixture {
 protected:
  void SetUp() override {
    ItemsFixture::SetUp();
    piggy = eng::Engine::Get().SceneRoot()->Add<PiggyBank>();
    // The ids are kept in subscription order because TearDown takes them back by index. The
    // lambdas capture this, so a subscription left behind would call into a destroyed fixture.
    ids = {PiggyBank::onShowAds.Subscribe([this] { ++showAds; }),
           PiggyBank::onShowTutorial.Subscribe([this] { ++showTutorial; }),
           PiggyBank::onSaveCoin.Subscribe([this] { ++saveCoin; })};
    Frames(1);
  }
  void TearDown() override {
    PiggyBank::onShowAds.Unsubscribe(ids[0]);
    PiggyBank::onShowTutorial.Unsubscribe(ids[1]);
    PiggyBank::onSaveCoin.Unsubscribe(ids[2]);
    ItemsFixture::TearDown();
  }
  // A discovery after the tutorial was seen: the offer clock runs one second later.
  void RunningOffer() {
    // With the tutorial key set, the discovery takes the ordinary path. Without it, onShowTutorial
    // would be raised and the clock would wait for BeginTutorialOffer.
    eng::Prefs().SetInt(Define::PIGGY_BANK_TUTORIAL, 1);
    piggy->OnDiscoverPiggyCoin();
    Seconds(1.1f);
    // A failed ASSERT leaves just this helper, so the calling test still runs on.
    ASSERT_TRUE(piggy->isPiggyTimerActive);
  }

  PiggyBank* piggy = nullptr;
  std::vector<eng::Event::Id> ids;
  int showAds = 0, showTutorial = 0, saveCoin = 0;
};

TEST_F(PiggyBankTest, TimerTextShowsWholeSecondsAndTheTenthsDigit) {
  struct Case { float seconds; const char* text; };
  // Digits are cut, not rounded: 12.37 shows 12 and 3, and 9.99 stays at 9.9 instead of becoming
  // 10.0. A negative time shows as zero.
  const Case cases[] = {
      {12.37f, "12.<size=18>3</size>"}, {30.0f, "30.<size=18>0</size>"}, {9.99f, "9.<size=18>9</size>"},
      {0.05f, "0.<size=18>0</size>"},   {-0.2f, "0.<size=18>0</size>"},
  };
  for (const Case& c : cases) EXPECT_EQ(PiggyBank::FormatTimer(c.seconds), c.text) << c.seconds;
}

TEST_F(PiggyBankTest, OffersAreMultiplesOfTenFromFiftyToTwoHundred) {
  eng::Prefs().SetInt(Define::PIGGY_BANK_TUTORIAL, 1);
  bool sawMin = false, sawMax = false;
  // There are 16 possible amounts (50, 60 ... 200). If they are drawn evenly, missing one of the
  // two ends in 400 draws has a chance of about one in a hundred billion.
  for (int i = 0; i < 400; ++i) {
    piggy->OnDiscoverPiggyCoin();
    const int coins = piggy->piggyAdsCoin;
    ASSERT_EQ(coins % 10, 0) << coins;
    ASSERT_GE(coins, 50);
    ASSERT_LE(coins, 200);
    sawMin |= coins == 50;
    sawMax |= coins == 200;
  }
  EXPECT_TRUE(sawMin && sawMax);
  EXPECT_EQ(piggy->txtPiggyAdsCoin->GetText(), std::to_string(piggy->piggyAdsCoin));
  EXPECT_EQ(piggy->txtPiggyAdsTimer->GetText(), "30.0");
  EXPECT_TRUE(piggy->objPiggyAds->ActiveSelf());  // "Coin Action Start" shows the bubble
}

TEST_F(PiggyBankTest, FirstDiscoveryIsTheTutorialOfferThatPaysWithoutAnEvent) {
  ASSERT_FALSE(eng::Prefs().HasKey(Define::PIGGY_BANK_TUTORIAL));
  piggy->OnDiscoverPiggyCoin();
  EXPECT_EQ(eng::Prefs().GetInt(Define::PIGGY_BANK_TUTORIAL), 1);
  // 0.9 and then 1.1 seconds in total bracket the one second delay before the tutorial event.
  Seconds(0.9f);
  EXPECT_EQ(showTutorial, 0);
  Seconds(0.2f);
  EXPECT_EQ(showTutorial, 1);
  EXPECT_FALSE(piggy->isPiggyTimerActive);  // the scene's popup comes first

  piggy->BeginTutorialOffer();  // the scene, when the tutorial popup closes
  EXPECT_TRUE(piggy->isPiggyAdsTutorial);
  EXPECT_FALSE(piggy->piggyAdsIcon->ActiveSelf());
  Seconds(1.1f);
  ASSERT_TRUE(piggy->isPiggyTimerActive);
  piggy->SetFingerVisible(true);

  const int coins = piggy->piggyAdsCoin;
  GameData::Instance()->SetCoin(500);
  // Takes out the records gathered so far, so that the check after the reward looks at new ones.
  Events();
  piggy->OnClickPiggyBank();
  EXPECT_EQ(showAds, 1);
  // The click merely asks for the video; the coins are paid here, where the test plays the part of
  // the finished video.
  piggy->OnRewarded();
  EXPECT_EQ(GameData::Instance()->Coin(), 500 + coins);
  EXPECT_FALSE(Has(Events(), "Reward_PiggyBank"));
  EXPECT_EQ(saveCoin, 1);
  EXPECT_FALSE(piggy->isPiggyAdsTutorial);
  EXPECT_FALSE(piggy->piggyAdsFinger->ActiveSelf());
  EXPECT_TRUE(piggy->piggyAdsIcon->ActiveSelf());
  EXPECT_FLOAT_EQ(piggy->piggyBankIntervalLeft, 60.0f);
  EXPECT_EQ(piggy->animPiggyBank->CurrentState(), PiggyBank::kPigCoinIn);
  EXPECT_EQ(piggy->animPiggyAds->CurrentState(), PiggyBank::kCoinActionEnd);

  // The next offer is an ordinary one: it pays through the video and reports it.
  piggy->piggyBankIntervalLeft = 0;
  // The cool-down was set to zero by hand, which spares the test its 60 seconds.
  piggy->OnDiscoverPiggyCoin();
  Seconds(1.1f);
  EXPECT_EQ(showTutorial, 1);
  ASSERT_TRUE(piggy->isPiggyTimerActive);
  piggy->OnRewarded();
  EXPECT_TRUE(Has(Events(), "Reward_PiggyBank"));
}

TEST_F(PiggyBankTest, OfferClockStandsStillWhilePausedAndLapsesAfterThirtySecondsOfPlay) {
  RunningOffer();
  Seconds(10);
  piggy->SetPauseTimer(true);
  const float held = piggy->piggyTimer;
  EXPECT_NEAR(held, 20.0f, 0.1f);
  // 40 seconds is longer than the whole offer, so a clock that ignored the pause would have lapsed
  // by now.
  Seconds(40);
  EXPECT_FLOAT_EQ(piggy->piggyTimer, held);
  EXPECT_TRUE(piggy->isPiggyTimerActive);
  EXPECT_EQ(saveCoin, 0);

  piggy->SetPauseTimer(false);
  GameData::Instance()->SetCoin(500);
  // About 20 seconds are left: 19.9 stops just short of the end and 0.3 more goes past it.
  Seconds(19.9f);
  EXPECT_TRUE(piggy->isPiggyTimerActive);
  Seconds(0.3f);
  EXPECT_FALSE(piggy->isPiggyTimerActive);
  EXPECT_EQ(saveCoin, 1);
  EXPECT_EQ(GameData::Instance()->Coin(), 500);  // a lapsed offer pays nothing
  // The cool-down starts at the moment of the lapse, somewhere within the last 0.3 seconds, so a
  // little of the 60 may already be gone.
  EXPECT_NEAR(piggy->piggyBankIntervalLeft, 60.0f, 0.35f);
  piggy->OnClickPiggyBank();
  EXPECT_EQ(showAds, 0);  // no offer, no video

  Seconds(30);
  EXPECT_NEAR(piggy->piggyBankIntervalLeft, 30.0f, 0.35f);
  Seconds(31);
  EXPECT_LE(piggy->piggyBankIntervalLeft, 0.0f);
}

TEST_F(PiggyBankTest, StopTimerEndsARunningOfferAsLapsed) {
  RunningOffer();
  piggy->StopTimer();
  EXPECT_FALSE(piggy->isPiggyTimerActive);
  EXPECT_EQ(piggy->piggyTimer, 0.0f);
  EXPECT_EQ(saveCoin, 1);
  // A second stop must not raise onSaveCoin again, so the count stays at one.
  piggy->StopTimer();  // nothing runs any more
  EXPECT_EQ(saveCoin, 1);
}

}  // namespace
