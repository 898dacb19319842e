// The bottom bar on its own: stock badges, the switches, its notifications, the pause panel and
// the restart rule; and the inventory panel.
#include "play_field/BottomUI.h"

#include "engine/ui/button.h"
#include "items_fixture.h"
#include "play_field/Inventory.h"
#include "play_field/ItemKit.h"
#include "play_field/PausePopup.h"
#include "player/Define.h"
#include "shell/Indicator.h"
#include "shell/SpritePool.h"

namespace {

// Adds one helper to ItemsFixture. Tests that need particular stocks or switch settings at
// start-up must set them before calling MakeBar, because the bar takes its first look from them.
class BottomUITest : public ItemsFixture {
 protected:
  BottomUI* MakeBar() {
    BottomUI* bar = eng::Engine::Get().SceneRoot()->Add<BottomUI>();
    Frames(1);
    return bar;
  }
};

TEST_F(BottomUITest, StockBadgesShowTheCountOrFreeOnAWiderBadge) {
  // Paired by index with ItemKit::kAll. The zeros alternate with real counts, so both badge forms
  // are checked in one bar.
  const int stocks[] = {3, 0, 1, 0};
  for (int i = 0; i < 4; ++i) ItemKit::Set(ItemKit::kAll[i], stocks[i]);
  BottomUI* bar = MakeBar();
  for (int i = 0; i < 4; ++i) {
    const ItemType item = ItemKit::kAll[i];
    SCOPED_TRACE(ItemKit::Name(item));
    const bool empty = stocks[i] == 0;
    // The empty text is looked up through the localization, while the checks further down compare
    // with the literal "FREE", so they hold only in a language where the lookup gives that word.
    EXPECT_EQ(bar->CountText(item)->GetText(), empty ? eng::Loc().Get("FREE") : std::to_string(stocks[i]));
    EXPECT_FLOAT_EQ(bar->CountBadge(item)->size.x, empty ? BottomUI::kFreeBadgeWidth : BottomUI::kBadgeWidth);
  }
  // Each item crosses the border the other way: RocketH goes from 0 to 12 and Hammer from 3 to 0.
  // Text and width therefore both have to switch, in both directions.
  ItemKit::Set(ItemType::RocketH, 12);
  ItemKit::Set(ItemType::Hammer, 0);
  bar->RefreshItemCount();
  EXPECT_EQ(bar->txtRocketHCount->GetText(), "12");
  EXPECT_FLOAT_EQ(bar->imgRocketHCountParent->size.x, BottomUI::kBadgeWidth);
  EXPECT_EQ(bar->txtHammerCount->GetText(), "FREE");
  EXPECT_FLOAT_EQ(bar->imgHammerCountParent->size.x, BottomUI::kFreeBadgeWidth);
}

TEST_F(BottomUITest, SwitchesFlipTheSettingAndTheirIcon) {
  BottomUI* bar = MakeBar();
  SpritePool* pool = SpritePool::Instance();
  GameData* data = GameData::Instance();
  EXPECT_EQ(bar->imgSound->sprite, pool->soundOn);
  EXPECT_EQ(bar->imgVibe->sprite, pool->vibeOn);
  bar->btnSound->Click();
  EXPECT_FALSE(data->IsSoundFxOn());
  EXPECT_EQ(bar->imgSound->sprite, pool->soundOff);
  bar->btnVibe->Click();
  EXPECT_FALSE(data->IsVibrationOn());
  EXPECT_EQ(bar->imgVibe->sprite, pool->vibeOff);
  // Calls the handlers directly instead of through the buttons. This second flip must bring both
  // settings back to on.
  bar->OnClickSound();
  bar->OnClickVibe();
  EXPECT_TRUE(data->IsSoundFxOn());
  EXPECT_TRUE(data->IsVibrationOn());
  EXPECT_EQ(bar->imgSound->sprite, pool->soundOn);

  // A bar made while a switch is off starts with the off icon.
  data->SetIsSoundFxOn(false);
  EXPECT_EQ(MakeBar()->imgSound->sprite, pool->soundOff);
}

TEST_F(BottomUITest, EachButtonRaisesItsOwnNotification) {
  BottomUI* bar = MakeBar();
  struct Case { eng::ui::Button* button; eng::Event* event; };
  const Case cases[] = {
      {bar->btnHammer, &BottomUI::onClickHammer},   {bar->btnRocketH, &BottomUI::onClickRocketH},
      {bar->btnRocketV, &BottomUI::onClickRocketV}, {bar->btnFreeze, &BottomUI::onClickFreeze},
      {bar->btnPause, &BottomUI::onClickPause},     {bar->btnStageList, &BottomUI::onClickStageList},
  };
  std::vector<int> counts(std::size(cases), 0);
  std::vector<eng::Event::Id> ids;
  // The index is captured by value so that each listener keeps its own slot, while counts is
  // shared by reference and already has its final size.
  for (size_t i = 0; i < std::size(cases); ++i) ids.push_back(cases[i].event->Subscribe([&counts, i] { ++counts[i]; }));
  for (size_t i = 0; i < std::size(cases); ++i) {
    cases[i].button->Click();
    // Clicks add up over the loop: after i = 2 the counts must be 1, 1, 1, 0, 0, 0. A button
    // raising a neighbour's event would show as a 2 or as an early 1.
    for (size_t j = 0; j < std::size(cases); ++j) EXPECT_EQ(counts[j], j <= i ? 1 : 0) << i << " " << j;
  }
  // The events are static and outlive the test, while the listeners refer to the local counts, so
  // they have to be removed before it goes out of scope.
  for (size_t i = 0; i < std::size(cases); ++i) cases[i].event->Unsubscribe(ids[i]);
  bar->OnClickHammer();  // nobody listens: nothing happens
}

TEST_F(BottomUITest, PauseContentsOpenThePanelWhoseCloseIsThePauseClose) {
  BottomUI* bar = MakeBar();
  int pauseCloses = 0;
  auto id = BottomUI::onClickPauseClose.Subscribe([&pauseCloses] { ++pauseCloses; });
  bar->animPause->Play(BottomUI::kPauseOn);
  PausePopup* panel = bar->PausePanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Parent(), layer);
  bar->animPause->Play(BottomUI::kPauseOn);  // already open: still one panel
  EXPECT_EQ(bar->PausePanel(), panel);
  Frames(1);
  EXPECT_EQ(LumPopup::GetPopupCount(), 1);

  panel->OnClickPLay();  // the panel's own closing animation
  // Gives the closing animation time to end. The notification comes from the panel's own close,
  // which is why playing kPauseOff afterwards must not raise it a second time.
  Seconds(0.6f);
  EXPECT_EQ(pauseCloses, 1);
  EXPECT_EQ(bar->PausePanel(), nullptr);
  bar->animPause->Play(BottomUI::kPauseOff);  // what the scene plays next: harmless
  EXPECT_EQ(pauseCloses, 1);
  BottomUI::onClickPauseClose.Unsubscribe(id);
}

TEST_F(BottomUITest, RestartDeletesTheSavedEndlessGameAndFadesByMode) {
  struct Case { GameMode mode; bool fades; bool deletesSave; };
  // Solo is the one mode here that drops the save, and Tournament is the one that restarts without
  // a fade.
  const Case cases[] = {{GameMode::Solo, true, true}, {GameMode::Stage, true, false}, {GameMode::Tournament, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    BottomUI* bar = MakeBar();
    // Written again for each case because the Solo case deletes it. Only the presence of the key
    // is checked, not its content.
    eng::Prefs().SetString(Define::GAME_STATUS, "{}");
    GameData::Instance()->gameMode = c.mode;
    bar->OnClickRestart();
    EXPECT_EQ(eng::Prefs().HasKey(Define::GAME_STATUS), !c.deletesSave);
    EXPECT_EQ(Indicator::Instance()->IsFading(), c.fades);
    // Without this wait the fade of the Stage case could still be running when the Tournament case
    // expects none.
    Seconds(2);  // the scenes are not registered here: the fade clears again
    bar->Destroy();
    Frames(1);
  }
  GameData::Instance()->gameMode = GameMode::Solo;
}

TEST_F(BottomUITest, InventoryShowsTheValuesOfItsCreation) {
  GameData* data = GameData::Instance();
  data->SetCoin(1234);
  const int stocks[] = {0, 7, 3, 12};
  for (int i = 0; i < 4; ++i) ItemKit::Set(ItemKit::kAll[i], stocks[i]);
  auto* inventory = eng::Engine::Get().SceneRoot()->Add<Inventory>();
  // Changed after the panel exists, so the texts must still show 1234 and 0 rather than 1 and 5.
  // No frame is run in between, which means the texts are already filled when Add returns.
  data->SetCoin(1);
  data->SetHammer(5);
  EXPECT_EQ(inventory->txtCoin->GetText(), "1234");
  EXPECT_EQ(inventory->txtHammer->GetText(), "0");
  EXPECT_EQ(inventory->txtRocketH->GetText(), "7");
  EXPECT_EQ(inventory->txtRocketV->GetText(), "3");
  EXPECT_EQ(inventory->txtFreeze->GetText(), "12");
}

}  // namespace
