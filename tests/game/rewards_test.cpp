// The daily bonus across a day change on a set clock, the two coupons, and the bingo board from
// the block counters: lines, the perfect board and damaged stored values.
#include <cstdlib>
#include <ctime>

#include "../support/LogLines.h"
#include "engine/ui/button.h"
#include "engine/wall_clock.h"
#include "items_fixture.h"
#include "player/BingoBonusPopup.h"
#include "player/CouponPopup.h"
#include "player/DailyBonusPopup.h"
#include "player/PlayerTemplates.h"
#include "shell/SimplePopup.h"

namespace {

// Drives the daily bonus, coupon and bingo popups through their buttons and handlers, then
// compares the balances in GameData, the raw keys in Prefs and the texts on the popup. SetUp pins
// the local zone, so a UTC time given to SetClock lands on a known local day. Open builds a popup
// in the fixture's layer and runs a frame; after that a test moves time on with Frames and
// Seconds. Clock, settings, store and popup list are shared by the whole process, so a test
// prepares clock, ad mode and stored values before it opens a popup, and TearDown puts clock and
// zone back.
class RewardsTest : public ItemsFixture {
 protected:
  void SetUp() override {
    ItemsFixture::SetUp();
    // Must come before the first Open: LumPopup::Create gets just a slot name and a layer, so the
    // template behind the slot has to be known by then.
    RegisterPlayerTemplates();
    // Log lines left by an earlier test could satisfy LogHas, so the log starts empty.
    eng::logsink::Clear();
    // A fixed zone without a zone database: UTC+9 all year.
    const char* tz = std::getenv("TZ");
    // Copied into a string before setenv runs, because the pointer from getenv may refer to
    // storage that setenv changes.
    savedTz_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
    // POSIX writes the offset with the sign reversed: KST-9 is nine hours ahead of UTC, so 14:00Z
    // reads as 23:00 local.
    setenv("TZ", "KST-9", 1);
    // Makes the C library read TZ again; without it local times could still follow the zone from
    // before.
    tzset();
  }
  void TearDown() override {
    eng::WallClock::Clear();
    if (hadTz_) {
      setenv("TZ", savedTz_.c_str(), 1);
    } else {
      // A variable that was absent is removed again, not set to empty, since an empty TZ is a
      // setting of its own and would change local time for later tests.
      unsetenv("TZ");
    }
    tzset();
    ItemsFixture::TearDown();
  }

  // ASSERT_TRUE leaves only this helper, not the test that called it: after a bad time text the
  // test is marked failed but runs on with the clock as it was.
  static void SetClock(const char* utc) {
    int64_t micros = 0;
    ASSERT_TRUE(eng::WallClock::ParseIso8601(utc, micros)) << utc;
    eng::WallClock::Set(micros);
  }

  // Uses EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
  // The popup belongs to the layer, so callers must not use the pointer once it has closed.
  template <class T>
  T* Open(const char* slot) {
    T* popup = LumPopup::Create<T>(slot, layer);
    EXPECT_NE(popup, nullptr) << slot;
    Frames(1);
    return popup;
  }

  // Watches one daily bonus video through the button and waits for the stand-in to finish.
  void Watch(DailyBonusPopup* popup) {
    // The same wait serves the close-early mode, where the video ends without a reward.
    popup->btnWatch->Click();
    Seconds(8);
  }

  std::string savedTz_;
  // Tells an unset TZ from one set to empty text; savedTz_ is empty in both cases.
  bool hadTz_ = false;
};

// ---------------------------------------------------------------- daily bonus

TEST_F(RewardsTest, DailyBonusPaysThreeVideosADayAndStartsAgainAfterMidnight) {
  SetClock("2026-12-24T14:00:00Z");  // 23:00 local
  GameData* data = GameData::Instance();
  AdsReady("reward");
  // The result is dropped on purpose: the call takes out the events logged so far, so the count of
  // three below covers just this test's videos.
  Events();

  auto* popup = Open<DailyBonusPopup>(TemplatePool::POPUP_DAILY_BONUS);
  // The text shows the videos left, not those watched: 3 minus a count of 0 here, "0/3" at the end
  // and "2/3" for a stored count of 1.
  EXPECT_EQ(popup->txtWatchCount->GetText(), "3/3");
  EXPECT_FLOAT_EQ(popup->imgProgress->Value(), 0.0f);
  EXPECT_TRUE(popup->btnWatch->interactable);
  EXPECT_TRUE(DailyBonusPopup::IsCollectable());
  // Time left to local midnight: from 23:00 that is one hour. A countdown to UTC midnight would
  // show ten hours.
  EXPECT_EQ(popup->txtTimer->GetText(), "01:00:00");

  for (int i = 0; i < 3; ++i) Watch(popup);
  EXPECT_EQ(data->DailyBonusCount(), 3);
  EXPECT_EQ(popup->txtWatchCount->GetText(), "0/3");
  EXPECT_NEAR(popup->imgProgress->Value(), 1.0f, 1e-4f);
  EXPECT_FALSE(popup->btnWatch->interactable);
  EXPECT_FALSE(popup->outline->ActiveSelf());
  EXPECT_FALSE(DailyBonusPopup::IsCollectable());
  // One day's schedule: 150 coins, 3 hammers and one rocket of each kind.
  EXPECT_EQ(data->Coin(), 500 + 150);
  // The first number in each sum is the starting stock, the second what the three videos added.
  // Freeze is no part of the schedule and stays at 3.
  EXPECT_EQ(data->Hammer(), 3 + 3);
  EXPECT_EQ(data->RocketH(), 3 + 1);
  EXPECT_EQ(data->RocketV(), 3 + 1);
  EXPECT_EQ(data->Freeze(), 3);
  const auto events = Events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "Reward_DailyBonus"), 3);
  // The inventory counted up to the new stock.
  EXPECT_EQ(popup->inventory->txtCoin->GetText(), "650");
  EXPECT_EQ(popup->inventory->txtHammer->GetText(), "6");
  popup->OnClickClose();
  Frames(2);

  // Past local midnight the next opening starts a new day.
  SetClock("2026-12-24T15:00:05Z");
  // 15:00:05Z is 00:00:05 on the 25th local, while the UTC date is still the 24th, so this fails
  // if the day is taken from UTC. The stored count is still 3 here: IsCollectable has to weigh the
  // stored day too, before a popup resets anything.
  EXPECT_TRUE(DailyBonusPopup::IsCollectable());
  popup = Open<DailyBonusPopup>(TemplatePool::POPUP_DAILY_BONUS);
  // Opening the popup did the reset: the count goes back to 0 and the local date is stored as the
  // new day, in ticks.
  EXPECT_EQ(data->DailyBonusCount(), 0);
  EXPECT_EQ(data->DailyBonusDay(), Ticks::FromLocalDate(2026, 12, 25));
  EXPECT_EQ(popup->txtWatchCount->GetText(), "3/3");
  EXPECT_TRUE(popup->btnWatch->interactable);
}

TEST_F(RewardsTest, DailyBonusCountdownEndsAtMidnightAndGreysTheButton) {
  SetClock("2026-12-24T14:59:58Z");  // 23:59:58 local
  auto* popup = Open<DailyBonusPopup>(TemplatePool::POPUP_DAILY_BONUS);
  EXPECT_EQ(popup->txtTimer->GetText(), "00:00:02");
  Seconds(1.0f);
  EXPECT_EQ(popup->txtTimer->GetText(), "00:00:01");
  EXPECT_TRUE(popup->btnWatch->interactable);
  // With the second before, 3.1 seconds have passed since 23:59:58, so midnight is over by about a
  // second. The text must rest at zero rather than turn negative or jump to the next day's 24
  // hours.
  Seconds(2.1f);
  EXPECT_EQ(popup->txtTimer->GetText(), "00:00:00");
  // The button goes grey although no video was watched; the player has to open the popup again to
  // get the new day's three.
  EXPECT_FALSE(popup->btnWatch->interactable);
  // The count is reset only by the next opening, not by the countdown.
  EXPECT_EQ(GameData::Instance()->DailyBonusDay(), Ticks::FromLocalDate(2026, 12, 24));
}

TEST_F(RewardsTest, DailyBonusVideoClosedEarlyPaysNothing) {
  // Noon local time, far enough from midnight that the eight seconds in Watch can't cross into
  // another day.
  SetClock("2026-12-24T03:00:00Z");
  AdsReady("close-early");
  auto* popup = Open<DailyBonusPopup>(TemplatePool::POPUP_DAILY_BONUS);
  Watch(popup);
  EXPECT_EQ(GameData::Instance()->DailyBonusCount(), 0);
  EXPECT_EQ(GameData::Instance()->Coin(), 500);
  EXPECT_EQ(GameData::Instance()->Hammer(), 3);
  // The unpaid video is not counted, so the player still has all three.
  EXPECT_EQ(popup->txtWatchCount->GetText(), "3/3");
  EXPECT_FALSE(Has(Events(), "Reward_DailyBonus"));
}

// Only a stored day before today starts a new day: a clock set back keeps today's count, and a
// damaged date is logged and replaced by today without touching the balance.
TEST_F(RewardsTest, DailyBonusDayFromTheStore) {
  SetClock("2026-12-24T03:00:00Z");
  GameData* data = GameData::Instance();
  // The stored day is two days ahead of the clock. If any different day counted as a new one, the
  // count of 3 would drop to 0 and the videos would be on offer again.
  data->SetDailyBonusDay(Ticks::FromLocalDate(2026, 12, 26));
  data->SetDailyBonusCount(3);
  auto* popup = Open<DailyBonusPopup>(TemplatePool::POPUP_DAILY_BONUS);
  EXPECT_EQ(data->DailyBonusCount(), 3);
  EXPECT_FALSE(popup->btnWatch->interactable);
  EXPECT_FALSE(DailyBonusPopup::IsCollectable());
  popup->Close();
  Frames(1);

  // "12x" catches a parser that stops at the first letter: it would read 12, a day long past, and
  // reset the count. The long row of nines does not fit into 64 bits, so overflow has to be
  // treated as damage as well.
  for (const char* damaged : {"yesterday", "", "12x", "99999999999999999999999"}) {
    SCOPED_TRACE(damaged);
    // Cleared in each round, or the message from the previous value would satisfy LogHas.
    eng::logsink::Clear();
    eng::Prefs().SetString(Define::DAILY_BONUS_DAY, damaged);
    data->SetDailyBonusCount(1);
    data->SetCoin(777);
    popup = Open<DailyBonusPopup>(TemplatePool::POPUP_DAILY_BONUS);
    EXPECT_TRUE(LogHas("DAILY_BONUS_DAY"));
    EXPECT_EQ(eng::Prefs().GetString(Define::DAILY_BONUS_DAY), std::to_string(Ticks::FromLocalDate(2026, 12, 24)));
    EXPECT_EQ(data->Coin(), 777);
    // The stored count of 1 survives the repair, so a damaged date does not hand out fresh videos.
    EXPECT_EQ(popup->txtWatchCount->GetText(), "2/3");
    popup->Close();
    Frames(1);
  }
}

// ---------------------------------------------------------------- coupons

TEST_F(RewardsTest, EachCouponPaysOnceAfterNormalising) {
  GameData* data = GameData::Instance();
  struct Case {
    const char* typed;
    CouponPopup::Result result;
    int coin, hammer;  // the balance afterwards
  };
  // The rows run in order on one balance, so moving a row changes the expected numbers. From 500
  // coins and 3 hammers the first code adds 2000 and 10, the second 500 and 5; a refused code
  // leaves both as they were. Case, spaces and the tab don't matter.
  const Case cases[] = {
      {" SPARK 2026 ", CouponPopup::Result::Redeemed, 2500, 13},
      {"spark2026", CouponPopup::Result::Used, 2500, 13},
      {"Volt\t2026", CouponPopup::Result::Redeemed, 3000, 18},
      {"VOLT2026", CouponPopup::Result::Used, 3000, 18},
      {"volt2027", CouponPopup::Result::NotExist, 3000, 18},
      {"", CouponPopup::Result::NotExist, 3000, 18},
      {"COIN", CouponPopup::Result::NotExist, 3000, 18},  // a store key, but no coupon
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(CouponPopup::Redeem(c.typed), c.result);
    EXPECT_EQ(data->Coin(), c.coin);
    EXPECT_EQ(data->Hammer(), c.hammer);
  }
  // A paid coupon is remembered under its normalised code, lower case without blanks, whatever way
  // it was typed.
  EXPECT_EQ(eng::Prefs().GetInt("spark2026"), 1);
  EXPECT_EQ(eng::Prefs().GetInt("volt2026"), 1);
  const auto events = Events();
  EXPECT_TRUE(Has(events, "Coupon_spark2026"));
  EXPECT_TRUE(Has(events, "Coupon_volt2026"));
  // rfind with position 0 tests for a prefix. Seven attempts leave two events, so refused and
  // repeated codes log none.
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("Coupon_", 0) == 0; }),
            2);
}

TEST_F(RewardsTest, CouponPopupAnswersAndClosesAfterPaying) {
  auto* popup = Open<CouponPopup>(TemplatePool::POPUP_COUPON);
  popup->txtCoupon->SetText("wrong code");
  popup->btnOk->Click();
  EXPECT_EQ(popup->txtMessage->GetText(), eng::Loc().Get("CouponNotExist"));
  // A wrong code leaves the popup open for another try.
  EXPECT_FALSE(popup->IsClosed());

  popup->txtCoupon->SetText("Spark2026");
  popup->btnOk->Click();
  // The reward is booked at the click, before the counters move or the popup closes, and both
  // buttons are locked for the wait that follows.
  EXPECT_EQ(GameData::Instance()->Coin(), 2500);
  EXPECT_FALSE(popup->btnOk->interactable);
  EXPECT_FALSE(popup->btnClose->interactable);
  bool closed = false;
  popup->onClose = [&closed] { closed = true; };
  // The popup must still be open after 2.0 seconds, with the counters already at the new balance,
  // and closed by 2.6.
  Seconds(2.0f);
  EXPECT_FALSE(closed);
  EXPECT_EQ(popup->inventory->txtCoin->GetText(), "2500");
  EXPECT_EQ(popup->inventory->txtHammer->GetText(), "13");
  Seconds(0.6f);
  EXPECT_TRUE(closed);

  // A second attempt says it was used; the back key closes at once.
  popup = Open<CouponPopup>(TemplatePool::POPUP_COUPON);
  popup->txtCoupon->SetText("spark 2026");
  popup->btnOk->Click();
  EXPECT_EQ(popup->txtMessage->GetText(), eng::Loc().Get("CouponUsed"));
  EXPECT_EQ(GameData::Instance()->Coin(), 2500);
  // If both keys gave the same text, the two message checks above could not tell the answers
  // apart.
  EXPECT_NE(eng::Loc().Get("CouponUsed"), eng::Loc().Get("CouponNotExist"));
  LumPopup::BackButtonPressed();
  EXPECT_TRUE(popup->IsClosed());
}

TEST_F(RewardsTest, CouponCodesComeFromTheSettings) {
  // The settings are shared by the process, so they are saved here and put back in the last line.
  // The checks between are EXPECTs, which go on after a failure, so that line is still reached.
  DeploymentSettings saved = Define::Settings();
  DeploymentSettings s = saved;
  // The configured code is normalised like the typed one: "Brave 1234" matches "BRAVE1234". The
  // reward hangs on the first slot, not on the text: 500 + 2000 coins again.
  s.couponCode1 = "Brave 1234";
  s.couponCode2 = "";  // switched off
  Define::SetSettings(s);
  EXPECT_EQ(CouponPopup::Redeem("spark2026"), CouponPopup::Result::NotExist);
  EXPECT_EQ(CouponPopup::Redeem(""), CouponPopup::Result::NotExist);
  EXPECT_EQ(CouponPopup::Redeem("BRAVE1234"), CouponPopup::Result::Redeemed);
  EXPECT_EQ(GameData::Instance()->Coin(), 2500);
  Define::SetSettings(saved);
}

// ---------------------------------------------------------------- bingo

// Block counts that complete exactly the given missions of a level.
void MakeMissions(int level, std::initializer_list<int> missions) {
  // Both tables are indexed by mission, which is the cell on the board: at level 1 mission 0 wants
  // 60 blocks of 64, so the loop counts 64 sixty times. Level 1's nine numbers all differ, so
  // filling one mission leaves the others alone.
  const auto numbers = BingoMissions::GetMissionNumbers(level);
  const auto counts = BingoMissions::GetMissionCounts(level);
  for (int j : missions) {
    for (int i = 0; i < counts[j]; ++i) GameData::Instance()->IncreaseBlockCount(numbers[j]);
  }
}

// The tables repeat every five levels, so the row comes from a remainder. In C++ -3 % 5 is -3,
// which is no valid index, hence the check with a negative level at the end.
TEST_F(RewardsTest, BingoTablesByLevel) {
  EXPECT_EQ(BingoMissions::GetMissionNumbers(1), (std::vector<int32_t>{64, 256, 32, 1024, 8, 16, 128, 512, 4}));
  EXPECT_EQ(BingoMissions::GetMissionCounts(1), (std::vector<int32_t>{60, 20, 50, 5, 100, 50, 40, 10, 100}));
  // Level 6 uses the row of level mod 5 = 1: a single 4096 as mission 4.
  EXPECT_EQ(BingoMissions::GetMissionNumbers(6)[4], 4096);
  EXPECT_EQ(BingoMissions::GetMissionCounts(6)[4], 1);
  EXPECT_EQ(BingoMissions::GetMissionNumbers(10), (std::vector<int32_t>{512, 128, 64, 256, 4096, 1024, 32, 2048, 16}));
  EXPECT_EQ(BingoMissions::GetMissionCounts(8), (std::vector<int32_t>{20, 3, 20, 80, 100, 40, 60, 1, 10}));
  const auto first = BingoMissions::GetMissionRewards(1);
  EXPECT_EQ(first[0].item, RewardType::Freeze);
  EXPECT_EQ(first[4].item, RewardType::Coin);
  EXPECT_EQ(first[4].value, 100);
  EXPECT_EQ(BingoMissions::GetMissionRewards(9)[5].item, RewardType::RocketV);
  EXPECT_EQ(BingoMissions::PerfectReward(1), 100);
  // Unlike the tables this does not repeat after five levels: it grows by 10 a level, so level 7
  // gives 100 + 6 * 10.
  EXPECT_EQ(BingoMissions::PerfectReward(7), 160);
  // A damaged level still answers a row.
  EXPECT_EQ(BingoMissions::GetMissionNumbers(-3).size(), 9u);
}

TEST_F(RewardsTest, BingoLinesFromBlockCounters) {
  struct Case {
    std::initializer_list<int> missions;
    std::vector<int> lines;
  };
  const Case cases[] = {
      {{}, {}},
      {{0, 1}, {}},
      {{0, 1, 2}, {0}},
      {{2, 5, 8}, {3}},
      {{0, 3, 6, 4}, {5}},
      {{0, 1, 2, 3, 4, 5}, {0, 1}},
      {{1, 4, 7, 0, 3, 6}, {4, 5}},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    // Removes the block counters of the previous row, which would otherwise add finished missions
    // to this one.
    eng::Prefs().DeleteAll();
    MakeMissions(1, c.missions);
    const auto done = BingoMissions::CompleteMissions(1, [](int n) { return GameData::Instance()->GetBingoBlockCount(n); });
    EXPECT_EQ(BingoMissions::CompleteLines(done), c.lines);
    EXPECT_EQ(BingoBonusPopup::IsCollectable(), !c.lines.empty());
  }
  // One short of the count is not complete.
  eng::Prefs().DeleteAll();
  MakeMissions(1, {0, 1});
  // Mission 2 wants 50 blocks of 32. With 49 the top row is still open, and the fiftieth finishes
  // it.
  for (int i = 0; i < 49; ++i) GameData::Instance()->IncreaseBlockCount(32);
  EXPECT_FALSE(BingoBonusPopup::IsCollectable());
  GameData::Instance()->IncreaseBlockCount(32);
  EXPECT_TRUE(BingoBonusPopup::IsCollectable());
}

TEST_F(RewardsTest, BingoLinePaysOnceAndShowsTheBoard) {
  MakeMissions(1, {0, 1, 2});
  for (int i = 0; i < 80; ++i) GameData::Instance()->IncreaseBlockCount(64);  // above its 60
  auto* popup = Open<BingoBonusPopup>(TemplatePool::POPUP_BINGO);
  EXPECT_EQ(popup->txtBingoLevel->GetText(), eng::Loc().Get("Level") + " 1");
  EXPECT_EQ(popup->txtPerfectRewardCoin->GetText(), "100");
  // 60 + 80 blocks were counted, yet text and bar stop at the mission's 60.
  EXPECT_EQ(popup->txtValues[0]->GetText(), "(60/60)");
  EXPECT_FLOAT_EQ(popup->progresses[0]->Value(), 1.0f);
  EXPECT_EQ(popup->txtValues[3]->GetText(), "(0/5)");
  EXPECT_TRUE(popup->missionClear[0]->ActiveSelf());
  EXPECT_FALSE(popup->missionClear[3]->ActiveSelf());
  EXPECT_EQ(popup->completeLines, std::vector<int>{0});
  // The outline marks a finished line waiting to be collected, the check a collected one;
  // collecting swaps them.
  EXPECT_TRUE(popup->completeOutlines[0]->ActiveSelf());
  EXPECT_FALSE(popup->checks[0]->ActiveSelf());

  // Line 0 of level 1 pays one freeze; twice pays once; an incomplete line pays nothing.
  popup->btnCollects[0]->Click();
  popup->btnCollects[0]->Click();
  // Calls the handler directly, so the refusal must come from the handler itself and not from a
  // disabled button.
  popup->OnClickCollectLine(1);
  EXPECT_EQ(GameData::Instance()->Freeze(), 4);
  EXPECT_EQ(GameData::Instance()->Hammer(), 3);
  EXPECT_EQ(eng::Prefs().GetInt("BINGO_LINE_0"), 1);
  EXPECT_FALSE(eng::Prefs().HasKey("BINGO_LINE_1"));
  EXPECT_TRUE(popup->checks[0]->ActiveSelf());
  EXPECT_FALSE(popup->completeOutlines[0]->ActiveSelf());
  EXPECT_FALSE(BingoBonusPopup::IsCollectable());
  Seconds(2.5f);
  EXPECT_EQ(popup->inventory->txtFreeze->GetText(), "4");
  // The perfect button does nothing on an unfinished board.
  popup->btnComplete->Click();
  EXPECT_EQ(GameData::Instance()->BingoLevel(), 1);
}

TEST_F(RewardsTest, PerfectBingoClearsTheBoardAndOpensTheNextLevel) {
  MakeMissions(1, {0, 1, 2, 3, 4, 5, 6, 7, 8});
  // From zero the balance shows the rewards alone: 50 + 100 for the two lines, then 100 more for
  // the perfect board.
  GameData::Instance()->SetCoin(0);
  auto* popup = Open<BingoBonusPopup>(TemplatePool::POPUP_BINGO);
  // Collect two lines only; the other four rewards go with the cleared board.
  popup->OnClickCollectLine(2);  // 50 coins
  popup->OnClickCollectLine(4);  // 100 coins
  EXPECT_FALSE(popup->clearAction->ActiveSelf());
  EXPECT_EQ(GameData::Instance()->Coin(), 150);
  bool closed = false;
  popup->onClose = [&closed] { closed = true; };
  popup->btnComplete->Click();
  EXPECT_EQ(GameData::Instance()->Coin(), 250);
  EXPECT_EQ(GameData::Instance()->BingoLevel(), 2);
  // IncreaseBlockCount feeds two counters: the bingo one starts over with the new level, the
  // overall one keeps its total.
  EXPECT_EQ(GameData::Instance()->GetBingoBlockCount(64), 0);
  EXPECT_GT(GameData::Instance()->GetBlockCount(64), 0);
  // Marks left behind would make the same lines of level 2 look collected already.
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(eng::Prefs().HasKey("BINGO_LINE_" + std::to_string(i)));
  EXPECT_FALSE(popup->btnClose->ActiveSelf());
  EXPECT_FALSE(BingoBonusPopup::IsCollectable());
  popup->btnComplete->Click();  // gone, and once only
  EXPECT_EQ(GameData::Instance()->Coin(), 250);

  Seconds(2.6f);
  auto* perfect = dynamic_cast<SimplePopup*>(LumPopup::listPopup.back());
  ASSERT_NE(perfect, nullptr);
  // Runs the first button's event of the perfect popup, which leads on to the next board.
  perfect->RunEvent(0);
  Seconds(1.0f);
  ASSERT_EQ(LumPopup::GetPopupCount(), 1);
  auto* next = dynamic_cast<BingoBonusPopup*>(LumPopup::listPopup.back());
  ASSERT_NE(next, nullptr);
  // The callback set on the first board has moved to the next one, so the caller hears of the
  // close when the player leaves the last board.
  EXPECT_FALSE(closed);
  EXPECT_EQ(next->txtBingoLevel->GetText(), eng::Loc().Get("Level") + " 2");
  EXPECT_EQ(next->txtPerfectRewardCoin->GetText(), "110");
  EXPECT_TRUE(next->completeMissions.empty());
  EXPECT_EQ(next->txtValues[0]->GetText(), "(0/50)");
  next->OnClickClose();
  Seconds(0.5f);
  EXPECT_TRUE(closed);
}

TEST_F(RewardsTest, DamagedBingoRecordsAreLoggedAndReset) {
  GameData* data = GameData::Instance();
  data->SetCoin(640);
  eng::Prefs().SetString(Define::BINGO_LEVEL, "two");
  eng::Prefs().SetInt("BINGO_LINE_2", 7);
  // The value looks right but is stored as text; a mark of the wrong type counts as damaged.
  eng::Prefs().SetString("BINGO_LINE_3", "1");
  eng::Prefs().SetInt("BINGO_COUNT_64", -5);
  eng::Prefs().SetString("BINGO_COUNT_8", "lots");
  eng::Prefs().SetInt("BINGO_COUNT_16", 12);
  EXPECT_FALSE(BingoBonusPopup::IsCollectable());  // reads, never crashes

  auto* popup = Open<BingoBonusPopup>(TemplatePool::POPUP_BINGO);
  EXPECT_TRUE(LogHas("BINGO_LEVEL is damaged"));
  EXPECT_TRUE(LogHas("BINGO_LINE_2 is damaged"));
  EXPECT_TRUE(LogHas("BINGO_LINE_3 is damaged"));
  EXPECT_TRUE(LogHas("BINGO_COUNT_64 is damaged"));
  EXPECT_TRUE(LogHas("BINGO_COUNT_8 is damaged"));
  // The level is repaired by writing 1, while damaged marks and counters are removed.
  EXPECT_EQ(eng::Prefs().FindInt(Define::BINGO_LEVEL), 1);
  EXPECT_FALSE(eng::Prefs().HasKey("BINGO_LINE_2"));
  EXPECT_FALSE(eng::Prefs().HasKey("BINGO_COUNT_64"));
  EXPECT_EQ(data->GetBingoBlockCount(16), 12);  // a sound counter stays
  EXPECT_EQ(data->Coin(), 640);
  // 16 is mission 5 of level 1, which wants 50.
  EXPECT_EQ(popup->txtValues[5]->GetText(), "(12/50)");

  // A negative level reads as level 1 until the popup repairs it.
  popup->Close();
  Frames(1);
  data->SetBingoLevel(-4);
  MakeMissions(1, {0, 1, 2});
  EXPECT_TRUE(BingoBonusPopup::IsCollectable());
  Open<BingoBonusPopup>(TemplatePool::POPUP_BINGO);
  EXPECT_EQ(data->BingoLevel(), 1);
}

}  // namespace
