// The stage reward track: which rows are locked or claimable for a progress value, the basic and
// premium claims (each paid once, with their flights and counters), the red-dot check and the
// stage result popup's dot. With VOLTARA_SHOTS=<folder> the popup is saved as PNGs in English and
// Korean.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/kv_store.h"
#include "engine/renderer.h"
#include "engine/sprite.h"
#include "engine/ui/image.h"
#include "player/StageBonusElement.h"
#include "player/StageBonusPopup.h"
#include "player/StageBonusTemplates.h"
#include "stage/StageListTemplates.h"
#include "stage/StageResultPopup.h"
#include "stage/StageTemplates.h"
#include "tests/game/endless_fixture.h"

namespace {

using endless_test::EndlessFixture;

class StageBonusTest : public EndlessFixture {
 protected:
  void SetUp() override {
    EndlessFixture::SetUp();
    RegisterStageTemplates();
    RegisterStageBonusTemplates();
    RegisterStageListTemplates();
    StageBonusElement::OnRewarded.Clear();
  }
  void TearDown() override {
    for (const char* slot : {TemplatePool::POPUP_STAGE_BONUS, TemplatePool::POPUP_STAGE_BONUS_ELEMENT,
                             TemplatePool::POPUP_STAGE_LIST})
      TemplatePool::RegisterList(slot, {});
    StageResultPopup::stageBonusCollectable = nullptr;
    StageBonusElement::OnRewarded.Clear();
    EndlessFixture::TearDown();
  }

  StageBonusPopup* Open(int stage) {
    GameData::Instance()->SetStage(stage);
    auto* popup = LumPopup::Create<StageBonusPopup>(TemplatePool::POPUP_STAGE_BONUS, layer);
    Frames(2);
    return popup;
  }
  static StageBonusElement* Row(StageBonusPopup* popup, int stage) {
    for (StageBonusElement* row : popup->elements) {
      if (row->stage == stage) return row;
    }
    return nullptr;
  }
  static bool Shown(const eng::Node* n) { return n && n->ActiveSelf(); }
  // Flights of one kind still in the air under the popup.
  static int Flights(eng::Node* popup, const std::string& name) {
    int n = 0;
    popup->ForEachDescendant([&](eng::Node* d) { n += d->Name() == name ? 1 : 0; });
    return n;
  }
  static int Claimed(const std::string& key) { return eng::Prefs().GetInt(key, 0); }
};

TEST_F(StageBonusTest, RowsFollowTheProgressAndTheTableOfRewards) {
  struct Case {
    int stage;
    std::vector<int> unlocked;   // rows with both claim buttons
    std::vector<int> lockLine;   // locked rows with the progress line
    bool collectable;
    float scroll;                // vertical position when the list opens
  };
  const Case cases[] = {
      {1, {}, {}, false, 1.0f},
      {9, {}, {}, false, 1.0f},   // no line on 10 (the first row) nor on 20
      {10, {10}, {20}, true, 1.0f},
      {25, {10, 20}, {30}, true, 0.975f},
      {400, {}, {}, true, 0.975f},  // every row unlocked; checked in full below
  };
  const auto table = StageBonusPopup::BuildRewards();
  ASSERT_EQ(table.size(), 40u);
  for (const Case& c : cases) {
    SCOPED_TRACE("Stage " + std::to_string(c.stage));
    StageBonusPopup* popup = Open(c.stage);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->elements.size(), 40u);
    EXPECT_EQ(StageBonusPopup::IsCollectable(), c.collectable);
    EXPECT_NEAR(popup->scroll->NormalizedPosition(), c.scroll, 1e-4);
    EXPECT_EQ(popup->txtStage->GetText(), "Stage " + std::to_string(c.stage));
    for (int i = 0; i < 40; ++i) {
      StageBonusElement* row = popup->elements[static_cast<size_t>(i)];
      const int s = 10 * i + 10;
      ASSERT_EQ(row->stage, s);
      EXPECT_EQ(row->txtStage->GetText(), std::to_string(s));
      const bool open = c.stage >= s;
      if (c.stage < 400) {
        const bool listed = std::find(c.unlocked.begin(), c.unlocked.end(), s) != c.unlocked.end();
        EXPECT_EQ(open, listed) << s;
      }
      EXPECT_EQ(Shown(row->btnBasic), open) << s;
      EXPECT_EQ(Shown(row->btnPremium), open) << s;
      EXPECT_EQ(Shown(row->lockBack), !open) << s;
      const bool line = std::find(c.lockLine.begin(), c.lockLine.end(), s) != c.lockLine.end();
      EXPECT_EQ(Shown(row->lockLine), line) << s;
      for (eng::Node* check : row->checkMarks) EXPECT_FALSE(Shown(check)) << s;
      // The slots show the table's entries; an empty entry hides its slot.
      for (size_t k = 0; k < 4; ++k) {
        const RewardModel& want = table[static_cast<size_t>(i)][k];
        EXPECT_EQ(row->rewards[k].item, want.item);
        EXPECT_EQ(row->rewards[k].value, want.value);
        EXPECT_EQ(Shown(row->items[k]), want.item != RewardType::None) << s << " slot " << k;
        EXPECT_EQ(Shown(row->locks[k]), !open && want.item != RewardType::None) << s << " slot " << k;
        if (want.item != RewardType::None) {
          EXPECT_EQ(row->txtItems[k]->GetText(), std::to_string(want.value));
          ASSERT_NE(row->imgItems[k]->sprite, nullptr);
          EXPECT_FALSE(row->imgItems[k]->sprite->IsPlaceholder());
        }
      }
      EXPECT_FALSE(Shown(row->noItems));  // every basic reward has coins
    }
    popup->Close();
    Frames(1);
  }
  // A few rows of the table as the track promises them.
  EXPECT_EQ(table[0][1].item, RewardType::None);
  EXPECT_EQ(table[1][1].item, RewardType::Hammer);
  EXPECT_EQ(table[10][0].value, 200);
  EXPECT_EQ(table[39][3].item, RewardType::Freeze);
  EXPECT_EQ(table[39][3].value, 7);
}

TEST_F(StageBonusTest, EachSideIsPaidOnceWithItsFlightsAndCounters) {
  StageBonusPopup* popup = Open(20);
  ASSERT_NE(popup, nullptr);
  StageBonusElement* row = Row(popup, 20);
  ASSERT_NE(row, nullptr);
  GameData* data = GameData::Instance();
  const int coins = data->Coin(), hammers = data->Hammer(), rocketsH = data->RocketH();
  std::vector<RewardType> raised;
  StageBonusElement::OnRewarded.Subscribe([&](RewardType r) { raised.push_back(r); });

  // Basic of stage 20: 100 coins and a hammer, two flights of ten, the premium side untouched.
  ASSERT_TRUE(Click(row, "btnBasic"));
  EXPECT_EQ(data->Coin(), coins + 100);
  EXPECT_EQ(data->Hammer(), hammers + 1);
  EXPECT_EQ(raised, (std::vector<RewardType>{RewardType::Coin, RewardType::Hammer}));
  EXPECT_EQ(Claimed("BASIC_PASS_20"), 1);
  EXPECT_EQ(Claimed("PREMIUM_PASS_20"), 0);
  EXPECT_FALSE(Shown(row->btnBasic));
  EXPECT_TRUE(Shown(row->checkMarks[0]) && Shown(row->checkMarks[1]));
  EXPECT_FALSE(Shown(row->checkMarks[2]) || Shown(row->checkMarks[3]));
  EXPECT_TRUE(Shown(row->btnPremium));
  Seconds(0.95);  // all twenty flights have started
  EXPECT_EQ(Flights(popup, "EffectCoinFly"), 10);
  EXPECT_EQ(Flights(popup, "EffectHammerFly"), 10);
  // The bar's counters count up to the stored values a second later.
  EXPECT_EQ(popup->inventory->txtCoin->GetText(), std::to_string(coins));
  Seconds(1.5);
  EXPECT_EQ(popup->inventory->txtCoin->GetText(), std::to_string(coins + 100));
  EXPECT_EQ(popup->inventory->txtHammer->GetText(), std::to_string(hammers + 1));

  // A second claim of the same side pays nothing.
  row->OnClickClaimBasic();
  EXPECT_EQ(data->Coin(), coins + 100);
  EXPECT_EQ(raised.size(), 2u);

  // Premium of stage 20: 300 coins and a horizontal rocket; nothing else is required.
  ASSERT_TRUE(Click(row, "btnPremium"));
  EXPECT_EQ(data->Coin(), coins + 400);
  EXPECT_EQ(data->RocketH(), rocketsH + 1);
  EXPECT_EQ(Claimed("PREMIUM_PASS_20"), 1);
  row->OnClickClaimPremium();
  EXPECT_EQ(data->Coin(), coins + 400);
  EXPECT_EQ(raised.size(), 4u);

  // A locked row cannot be claimed at all, even by a direct call.
  StageBonusElement* locked = Row(popup, 30);
  locked->OnClickClaimBasic();
  locked->OnClickClaimPremium();
  EXPECT_EQ(data->Coin(), coins + 400);
  EXPECT_EQ(Claimed("BASIC_PASS_30"), 0);

  // Reopened, the claimed sides show their check marks and no buttons.
  popup->Close();
  Frames(1);
  popup = Open(20);
  row = Row(popup, 20);
  EXPECT_FALSE(Shown(row->btnBasic) || Shown(row->btnPremium));
  for (eng::Node* check : row->checkMarks) EXPECT_TRUE(Shown(check));
  EXPECT_TRUE(Shown(Row(popup, 10)->btnBasic));
}

TEST_F(StageBonusTest, TheRedDotStaysUntilEveryUnlockedSideIsClaimed) {
  GameData* data = GameData::Instance();
  data->SetStage(20);
  EXPECT_TRUE(StageBonusPopup::IsCollectable());
  for (int s : {10, 20}) eng::Prefs().SetInt(StageBonusPopup::BasicKey(s), 1);
  EXPECT_TRUE(StageBonusPopup::IsCollectable());  // premium sides left
  for (int s : {10, 20}) eng::Prefs().SetInt(StageBonusPopup::PremiumKey(s), 1);
  EXPECT_FALSE(StageBonusPopup::IsCollectable());
  data->SetStage(29);
  EXPECT_FALSE(StageBonusPopup::IsCollectable());
  data->SetStage(30);
  EXPECT_TRUE(StageBonusPopup::IsCollectable());
  // A progress value far past the last level only walks the 40 milestones.
  for (int s = 10; s <= 400; s += 10) {
    eng::Prefs().SetInt(StageBonusPopup::BasicKey(s), 1);
    eng::Prefs().SetInt(StageBonusPopup::PremiumKey(s), 1);
  }
  data->SetStage(2000000000);
  EXPECT_FALSE(StageBonusPopup::IsCollectable());
}

TEST_F(StageBonusTest, TheResultPopupDotGoesOnceTheTrackIsClaimedAndItsCoinsFollow) {
  GameData* data = GameData::Instance();
  data->SetStage(11);
  data->playingLevel = 10;
  auto* result = LumPopup::Create<StageResultPopup>(TemplatePool::POPUP_STAGE_RESULT, layer);
  ASSERT_NE(result, nullptr);
  Frames(2);
  EXPECT_TRUE(Shown(result->redPremiumPass));
  ASSERT_TRUE(Click(result, "btnStageBonus"));
  Frames(2);
  StageBonusPopup* track = nullptr;
  for (LumPopup* p : LumPopup::listPopup) {
    if (auto* t = dynamic_cast<StageBonusPopup*>(p)) track = t;
  }
  ASSERT_NE(track, nullptr);
  StageBonusElement* row = Row(track, 10);
  ASSERT_TRUE(Click(row, "btnBasic"));
  // Closing with the claim half done keeps the dot; the coin text follows the balance.
  track->OnBackButtonPressed();
  EXPECT_TRUE(track->animator->IsPlaying(StageBonusPopup::kCloseState));
  Seconds(0.5);
  for (LumPopup* p : LumPopup::listPopup) EXPECT_EQ(dynamic_cast<StageBonusPopup*>(p), nullptr);  // closed
  EXPECT_TRUE(Shown(result->redPremiumPass));
  EXPECT_EQ(result->txtCoin->GetText(), std::to_string(data->Coin()));

  ASSERT_TRUE(Click(result, "btnStageBonus"));
  Frames(2);
  track = nullptr;
  for (LumPopup* p : LumPopup::listPopup) {
    if (auto* t = dynamic_cast<StageBonusPopup*>(p)) track = t;
  }
  ASSERT_NE(track, nullptr);
  ASSERT_TRUE(Click(Row(track, 10), "btnPremium"));
  ASSERT_TRUE(Click(track, "btnClose"));
  Seconds(0.5);
  EXPECT_FALSE(Shown(result->redPremiumPass));
  EXPECT_EQ(result->txtCoin->GetText(), std::to_string(data->Coin()));
}

TEST_F(StageBonusTest, DrawsWithRealPicturesInBothLanguages) {
  auto renderer = eng::Renderer::CreateOffscreen(750, 1334);
  ASSERT_NE(renderer, nullptr);
  for (const char* language : {"English", "Korean"}) {
    SCOPED_TRACE(language);
    eng::Loc().SetLanguage(language);
    eng::Prefs().SetInt(StageBonusPopup::BasicKey(10), 1);
    StageBonusPopup* popup = Open(15);
    ASSERT_NE(popup, nullptr);
    popup->ForEachDescendant([](eng::Node* n) {
      if (auto* img = dynamic_cast<eng::ui::Image*>(n); img && img->sprite) {
        img->sprite->Surface();
        EXPECT_FALSE(img->sprite->IsPlaceholder()) << n->Path();
      }
    });
    eng::Engine::Get().SetRenderer(renderer.get());
    Frames(20);
    eng::Engine::Get().SetRenderer(nullptr);
    if (const char* dir = std::getenv("VOLTARA_SHOTS")) {
      renderer->Capture().SavePng(std::string(dir) + "/stage_bonus_" + language + ".png");
    }
    popup->Close();
    Frames(1);
  }
  eng::Loc().SetLanguage("English");
}

}  // namespace
