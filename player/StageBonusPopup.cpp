/*
 * Builds the stage reward popup, fills its scroll with one row for each milestone and plays the
 * stock counters and icon flights when a row pays out. The constructor creates the fixed widgets,
 * OnCreated adds the rows from BuildRewards, and OnEnable starts listening to the event that all
 * rows share. A claim is paid inside the row; this class then reads the new totals from GameData
 * and animates them. Claim state lives in the preferences under BasicKey and PremiumKey, which is
 * how IsCollectable can answer without a popup existing.
 */
#include "player/StageBonusPopup.h"

#include <algorithm>
#include <memory>

#include "engine/kv_store.h"
#include "engine/localization.h"
#include "engine/random.h"
#include "play_field/EffectManager.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "player/StageBonusElement.h"
#include "shell/LumAnimation.h"
#include "shell/PopupKit.h"
#include "shell/SFXManager.h"
#include "shell/TemplatePool.h"

namespace {
constexpr eng::Vec2 kPanelSize{700, 1220};
constexpr eng::Vec2 kScrollSize{660, 860};
constexpr float kScrollY = -160;
// Number of icons sent for each paid entry, whatever the amount: one hammer and 300 coins both
// launch ten.
constexpr int kFlights = 10;
// Largest start offset on each axis, in multiples of EffectManager::kWorldUnit.
constexpr float kFlightSpread = 0.2f;

RewardModel Coins(int n) { return {RewardType::Coin, n}; }
RewardModel Hammers(int n) { return {RewardType::Hammer, n}; }
RewardModel RocketsH(int n) { return {RewardType::RocketH, n}; }
RewardModel RocketsV(int n) { return {RewardType::RocketV, n}; }
RewardModel Freezes(int n) { return {RewardType::Freeze, n}; }
// Fills the second basic slot of milestones 10, 30, 50 and so on up to 390, so that each list
// keeps four entries and the premium pair stays at indexes 2 and 3.
const RewardModel kEmpty{};
}  // namespace

// Sets up the widgets only. The raw pointers kept here are taken before each unique_ptr is moved
// into the panel, which then owns the node, so they must not be deleted through these members.
StageBonusPopup::StageBonusPopup() : LumPopup("StageBonusPopup") {
  using namespace PopupKit;
  AddBackdrop(this);
  eng::Node* panel = AddPanel(this, kPanelSize);
  AddTitle(panel, eng::Loc().Get("StageBonus_Title"));

  // Starts empty because the stage number is filled in by OnCreated.
  txtStage = AddLabel(panel, "txtStage", "", 36, {0, 470}, {600, 50}, kTextDark);
  auto* hint = AddLabel(panel, "txtDesc", eng::Loc().Get("StageBonus_Desc"), 26, {0, 424}, {620, 40}, kTextMuted);
  hint->autoShrink = true;

  auto bar = std::make_unique<Inventory>();
  inventory = bar.get();
  inventory->position = {0, 372};
  panel->AddChild(std::move(bar));

  // Column headings over the rows' two sides.
  auto* basic = AddLabel(panel, "txtBasic", eng::Loc().Get("StageBonus_Basic"), 30, {-95, 298}, {230, 44}, kTextDark);
  basic->autoShrink = true;
  auto* premium = AddLabel(panel, "txtPremium", eng::Loc().Get("StageBonus_Premium"), 30, {185, 298}, {250, 44}, kTextGold);
  premium->autoShrink = true;

  auto view = std::make_unique<eng::ui::ScrollView>("scroll");
  scroll = view.get();
  scroll->size = kScrollSize;
  scroll->position = {0, kScrollY};
  scroll->raycastTarget = true;
  scroll->vertical = true;
  scroll->horizontal = false;
  panel->AddChild(std::move(view));
  contents = scroll->content;

  AddCloseButton(panel)->AddListener([this] { OnClickClose(); });
  SetupAnimations(this, kCloseState);
  // Fetched after SetupAnimations. OnClickClose tests this pointer, so a null result still leaves
  // the popup closable.
  animator = GetAnimator();
}

// The stage number is part of the key, so stage 20 gives "BASIC_PASS_20". Changing a prefix would
// make claims already stored under the old one read as unclaimed.
std::string StageBonusPopup::BasicKey(int stage) { return "BASIC_PASS_" + std::to_string(stage); }
std::string StageBonusPopup::PremiumKey(int stage) { return "PREMIUM_PASS_" + std::to_string(stage); }

// Checks the basic claims first and then the premium ones, stopping at the first key that is
// absent or 0. At stage 25 it looks at milestones 10 and 20; below stage 10 neither loop runs and
// the answer is false.
bool StageBonusPopup::IsCollectable() {
  // The walk stops at the last milestone as well: a progress value past it has no rows to claim.
  const int stage = std::min(GameData::Instance()->Stage(), Define::LEVEL_MAX);
  for (int s = kMilestoneStep; s <= stage; s += kMilestoneStep) {
    if (eng::Prefs().GetInt(BasicKey(s), 0) == 0) return true;
  }
  for (int s = kMilestoneStep; s <= stage; s += kMilestoneStep) {
    if (eng::Prefs().GetInt(PremiumKey(s), 0) == 0) return true;
  }
  return false;
}

// The position in the outer list decides the stage: index i belongs to stage 10 * i + 10, and the
// trailing numbers are only labels. Inserting or removing a line therefore shifts the rewards of
// every later milestone, including ones already claimed. Keep the number of lines in step with
// kMilestoneCount.
std::vector<std::vector<RewardModel>> StageBonusPopup::BuildRewards() {
  return {
      {Coins(100), kEmpty, Coins(300), Hammers(1)},        // 10
      {Coins(100), Hammers(1), Coins(300), RocketsH(1)},   // 20
      {Coins(100), kEmpty, Coins(300), RocketsV(1)},       // 30
      {Coins(100), RocketsH(1), Coins(300), Freezes(1)},   // 40
      {Coins(100), kEmpty, Coins(300), Hammers(2)},        // 50
      {Coins(100), RocketsV(1), Coins(300), RocketsH(2)},  // 60
      {Coins(100), kEmpty, Coins(300), RocketsV(2)},       // 70
      {Coins(100), Freezes(1), Coins(300), Freezes(2)},    // 80
      {Coins(100), kEmpty, Coins(300), Hammers(3)},        // 90
      {Coins(100), Hammers(1), Coins(300), RocketsH(3)},   // 100
      {Coins(200), kEmpty, Coins(450), RocketsV(3)},       // 110
      {Coins(100), RocketsH(1), Coins(450), Freezes(3)},   // 120
      {Coins(200), kEmpty, Coins(450), Hammers(4)},        // 130
      {Coins(200), RocketsV(1), Coins(450), RocketsH(4)},  // 140
      {Coins(100), kEmpty, Coins(450), RocketsV(4)},       // 150
      {Coins(200), Freezes(1), Coins(450), Freezes(4)},    // 160
      {Coins(200), kEmpty, Coins(450), Hammers(5)},        // 170
      {Coins(100), Hammers(1), Coins(450), RocketsH(5)},   // 180
      {Coins(200), kEmpty, Coins(450), RocketsV(5)},       // 190
      {Coins(200), RocketsH(1), Coins(450), Freezes(5)},   // 200
      {Coins(100), kEmpty, Coins(600), Hammers(5)},        // 210
      {Coins(300), RocketsH(1), Coins(600), RocketsH(5)},  // 220
      {Coins(300), kEmpty, Coins(600), RocketsV(5)},       // 230
      {Coins(100), RocketsH(1), Coins(600), Freezes(5)},   // 240
      {Coins(300), kEmpty, Coins(600), Hammers(6)},        // 250
      {Coins(300), RocketsH(1), Coins(600), RocketsH(6)},  // 260
      {Coins(100), kEmpty, Coins(600), RocketsV(6)},       // 270
      {Coins(300), RocketsH(1), Coins(600), Freezes(6)},   // 280
      {Coins(300), kEmpty, Coins(600), Hammers(6)},        // 290
      {Coins(100), RocketsH(1), Coins(600), RocketsH(6)},  // 300
      {Coins(400), kEmpty, Coins(750), RocketsV(6)},       // 310
      {Coins(400), RocketsH(1), Coins(750), Freezes(6)},   // 320
      {Coins(100), kEmpty, Coins(750), Hammers(6)},        // 330
      {Coins(400), RocketsH(1), Coins(750), RocketsH(7)},  // 340
      {Coins(400), kEmpty, Coins(750), RocketsV(7)},       // 350
      {Coins(100), RocketsH(1), Coins(750), Freezes(7)},   // 360
      {Coins(400), kEmpty, Coins(750), Hammers(7)},        // 370
      {Coins(400), RocketsH(1), Coins(750), RocketsH(7)},  // 380
      {Coins(100), kEmpty, Coins(750), RocketsV(7)},       // 390
      {Coins(400), RocketsH(1), Coins(750), Freezes(7)},   // 400
  };
}

void StageBonusPopup::OnCreated() {
  txtStage->SetText(eng::Loc().Get("Stage") + " " + std::to_string(GameData::Instance()->Stage()));
  const std::vector<std::vector<RewardModel>> lists = BuildRewards();
  // 40 rows at a pitch of 200 give a content height of 8000.
  contents->size.y = kMilestoneCount * kRowPitch;
  // Bounded by the table as well as the constant, so a shorter table yields fewer rows instead of
  // reading past its end.
  for (int i = 0; i < kMilestoneCount && i < static_cast<int>(lists.size()); ++i) {
    eng::Node* made = TemplatePool::Instance()->Instantiate(TemplatePool::POPUP_STAGE_BONUS_ELEMENT, contents);
    auto* row = made ? made->FindComponent<StageBonusElement>() : nullptr;
    if (!row) {
      // An instance without the row component would otherwise stay in the scroll content as a
      // stray node. Skipping a row leaves its place blank and makes `elements` shorter, so an
      // index into `elements` equals the milestone index only when no row was skipped.
      if (made) made->Destroy();
      continue;  // TemplatePool logged the empty slot
    }
    row->anchorMin = row->anchorMax = {0.5f, 1};
    // Measured downwards from the top edge to the middle of the row's band: row 0 sits at -100,
    // row 1 at -300 and row 39 at -7900.
    row->position = {0, -(kRowPitch * i + kRowPitch * 0.5f)};
    const bool unlocked = row->SetData(kMilestoneStep * i + kMilestoneStep, lists[static_cast<size_t>(i)]);
    if (unlocked && activeIndex == 0) activeIndex = i;
    elements.push_back(row);
  }
}

void StageBonusPopup::Start() {
  LumPopup::Start();
  scroll->SetVerticalNormalizedPosition(1.0f - activeIndex * kRowPitch / (kMilestoneCount * kRowPitch));
}

void StageBonusPopup::OnEnable() {
  LumPopup::OnEnable();
  // Guards against a second subscription, which would run every counter and flight twice for one
  // reward.
  if (subscribed_) return;
  subscribed_ = true;
  rewardedId_ = StageBonusElement::OnRewarded.Subscribe([this](RewardType reward) { OnRewarded(reward); });
}

void StageBonusPopup::OnDisable() {
  // The event is static and outlives the popup, while the handler captures `this`; it has to be
  // removed before the popup goes away.
  if (subscribed_) StageBonusElement::OnRewarded.Unsubscribe(rewardedId_);
  subscribed_ = false;
  LumPopup::OnDisable();
}

// Runs once for each paid entry, so a claim with two filled slots animates two counters. The
// switch picks the counter, its icon, the stored total and the flight function together; a new
// reward type needs all four, since they are used below without a null check.
void StageBonusPopup::OnRewarded(RewardType reward) {
  if (!inventory) return;
  GameData* data = GameData::Instance();
  eng::ui::Text* counter = nullptr;
  eng::Node* icon = nullptr;
  int stored = 0;
  void (*fly)(eng::Node*, eng::Node*, eng::Vec2, float) = nullptr;
  switch (reward) {
    case RewardType::Hammer:
      counter = inventory->txtHammer, icon = inventory->hammer, stored = data->Hammer(), fly = EffectManager::ShowHammerFly;
      break;
    case RewardType::RocketH:
      counter = inventory->txtRocketH, icon = inventory->rocketH, stored = data->RocketH(), fly = EffectManager::ShowRocketHFly;
      break;
    case RewardType::RocketV:
      counter = inventory->txtRocketV, icon = inventory->rocketV, stored = data->RocketV(), fly = EffectManager::ShowRocketVFly;
      break;
    case RewardType::Freeze:
      counter = inventory->txtFreeze, icon = inventory->freeze, stored = data->Freeze(), fly = EffectManager::ShowFreezeFly;
      break;
    case RewardType::Coin:
      counter = inventory->txtCoin, icon = inventory->coin, stored = data->Coin(), fly = EffectManager::ShowCoinFly;
      break;
    // An empty slot also raises the event; returning here keeps the null counter and flight
    // function from being used.
    case RewardType::None: return;
  }
  // The total was read from GameData after the row had paid, so the counter runs towards the stock
  // that already includes the reward.
  LumAnimation::Instance()->AnimateFromShown(counter, stored, 0.2f, 1.0f);
  // The row must set this shared position before raising the event, or the icons would start from
  // the previous claim.
  const eng::Vec2 from = StageBonusElement::lastClaimPosition;
  for (int k = 0; k < kFlights; ++k) {
    const eng::Vec2 offset{eng::Rng().Range(-kFlightSpread, kFlightSpread) * EffectManager::kWorldUnit,
                           eng::Rng().Range(-kFlightSpread, kFlightSpread) * EffectManager::kWorldUnit};
    // The last argument grows by 0.1 for each icon, from 0 for the first to 0.9 for the tenth.
    fly(this, icon, from + offset, 0.1f * k);
  }
  // The lambda captures nothing, so it does not depend on this popup's members when it runs.
  Invoke(1.0f, [] { SFXManager::Instance()->PlayEffect("Many Coins"); });
}

void StageBonusPopup::OnClickClose() {
  if (!animator) {
    Close();
    return;
  }
  // A second press, or the back button, during the closing animation is ignored so that it does
  // not restart.
  if (animator->IsPlaying(kCloseState)) return;
  animator->Play(kCloseState);
}
