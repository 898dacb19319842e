/*
 * One row of the stage reward track: a milestone stage with two basic and two premium rewards,
 * each side claimed by its own button. The constructor builds all nodes with the buttons, check
 * marks and locks hidden, and SetData then shows what fits the player's progress and the stored
 * claims, so it must run before a claim can succeed. Claim records the side as paid, adds its
 * rewards and raises OnRewarded for whoever shows them. The event and lastClaimPosition are static
 * and shared by all rows.
 */
#include "player/StageBonusElement.h"

#include <string>

#include "engine/kv_store.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "player/GameData.h"
#include "player/RewardPayout.h"
#include "player/StageBonusPopup.h"
#include "shell/PopupKit.h"
#include "shell/SpritePool.h"

eng::EventOf<RewardType> StageBonusElement::OnRewarded;
eng::Vec2 StageBonusElement::lastClaimPosition;

namespace {
constexpr float kSlotY = 28;
constexpr float kButtonY = -56;
constexpr float kBasicX = -95;
constexpr float kPremiumX = 185;
// Each pair sits 55 to either side of its plate's centre: -150 and -40 for basic, 130 and 240 for
// premium. The index order is the order of the rewards list.
constexpr float kSlotX[4] = {kBasicX - 55, kBasicX + 55, kPremiumX - 55, kPremiumX + 55};

// The picture for a reward kind, or null for None. SetData asks only for slots that hold a reward.
SpritePool::SpritePtr RewardSprite(RewardType item) {
  SpritePool* pool = SpritePool::Instance();
  switch (item) {
    case RewardType::Coin: return pool->bingoCoin;
    case RewardType::Hammer: return pool->bingoHammer;
    case RewardType::RocketH: return pool->bingoRocketH;
    case RewardType::RocketV: return pool->bingoRocketV;
    case RewardType::Freeze: return pool->bingoFreeze;
    case RewardType::None: break;
  }
  return nullptr;
}

}  // namespace

StageBonusElement::StageBonusElement() : eng::Node("StageBonusElement") {
  using namespace PopupKit;
  size = kSize;
  auto* back = AddIcon(this, "imgBack", "Sprites/UI/panel_dark", {0, 0}, kSize);
  back->preserveAspect = false;

  // The milestone's stage on a round badge at the left.
  auto* badge = AddIcon(this, "imgStage", "Sprites/Icons/circle", {-262, 0}, {96, 96});
  badge->color = eng::Color::Hex(0xff9a3c);
  txtStage = AddLabel(badge, "txtStage", "", 36, {0, 2}, {86, 50}, kTextLight);
  txtStage->autoShrink = true;

  // The two sides: basic on a plain plate, premium on a gold-edged one.
  auto* basic = AddIcon(this, "imgBasicBack", "Sprites/UI/panel", {kBasicX, 0}, {236, 176});
  basic->preserveAspect = false;
  basic->color = eng::Color::Hex(0xdfe6ff);
  auto* premium = AddIcon(this, "imgPremiumBack", "Sprites/UI/panel", {kPremiumX, 0}, {256, 176});
  premium->preserveAspect = false;
  premium->color = eng::Color::Hex(0xffe2a6);
  for (int slot = 0; slot < 4; ++slot) AddSlot(slot, kSlotX[slot]);
  // Stands in for the pictures when the basic side has no reward at all.
  noItems = AddLabel(this, "noItems", "-", 44, {kBasicX, kSlotY}, {200, 80}, kTextMuted);
  noItems->SetActive(false);

  btnBasic = AddButton(this, "btnBasic", eng::Loc().Get("StageBonus_Claim"), ButtonStyle::Secondary, {kBasicX, kButtonY},
                       {200, 64}, ButtonExtras{"", "", 30});
  btnBasic->AddListener([this] { OnClickClaimBasic(); });
  btnPremium = AddButton(this, "btnPremium", eng::Loc().Get("StageBonus_Claim"), ButtonStyle::Purple,
                         {kPremiumX, kButtonY}, {220, 64}, ButtonExtras{"", "", 30});
  btnPremium->SetSprite("Sprites/UI/btn_premium_gold");
  btnPremium->AddListener([this] { OnClickClaimPremium(); });
  btnBasic->SetActive(false);
  btnPremium->SetActive(false);

  // A locked row is dimmed; the first one past the player's progress carries the progress line.
  auto* dim = AddIcon(this, "lockBack", "Sprites/UI/panel_dark", {0, 0}, kSize);
  dim->preserveAspect = false;
  dim->color = eng::Color::Hex(0x0b0f24, 140);
  lockBack = dim;
  lockBack->SetActive(false);
  for (int slot = 0; slot < 4; ++slot) {
    // The locks are children of the row, not of the slot holders, so hiding a holder does not hide
    // its lock and SetData has to switch both.
    locks[static_cast<size_t>(slot)] = AddIcon(this, "lock" + std::to_string(slot), "Sprites/Icons/lock",
                                               {kSlotX[slot] + 26, kSlotY + 26}, {44, 44});
    locks[static_cast<size_t>(slot)]->SetActive(false);
  }
  // Lies just above the row's top edge and is 20 wider than the row, so it reads as a border
  // between two rows rather than as part of one.
  auto* line = AddIcon(this, "lockLine", "Sprites/UI/white", {0, kSize.y * 0.5f + 5}, {kSize.x + 20, 8});
  line->preserveAspect = false;
  line->color = eng::Color::Hex(0xff5ad1);
  AddIcon(line, "imgLineLock", "Sprites/Icons/lock", {-kSize.x * 0.5f + 30, 0}, {40, 40});
  lockLine = line;
  lockLine->SetActive(false);
}

// Builds one reward slot. Picture, amount and check mark hang under one holder, so switching the
// holder off removes an empty slot as a whole.
void StageBonusElement::AddSlot(int slot, float x) {
  using namespace PopupKit;
  const size_t i = static_cast<size_t>(slot);
  auto* holder = Add<eng::Node>("items" + std::to_string(slot));
  holder->size = {100, 100};
  holder->position = {x, kSlotY};
  items[i] = holder;
  imgItems[i] = AddIcon(holder, "imgItems" + std::to_string(slot), "Sprites/Icons/coin", {0, 6}, {70, 70});
  txtItems[i] = AddLabel(holder, "txtItems" + std::to_string(slot), "", 28, {0, -34}, {100, 34}, kTextDark);
  txtItems[i]->autoShrink = true;
  auto* check = AddIcon(holder, "checkMarks" + std::to_string(slot), "Sprites/Icons/check_mark", {28, 20}, {48, 48});
  checkMarks[i] = check;
  check->SetActive(false);
}

// Fills the row for a milestone and returns whether the player has reached it. Entries 0 and 1 are
// the basic rewards, 2 and 3 the premium ones.
bool StageBonusElement::SetData(int newStage, const std::vector<RewardModel>& newRewards) {
  stage = newStage;
  rewards = newRewards;
  // A longer list is cut to four. Added entries are default ones of kind None, so the loop below
  // can read four slots without checking the size.
  rewards.resize(4);  // a short list leaves empty slots
  txtStage->SetText(std::to_string(stage));

  const int progress = GameData::Instance()->Stage();
  // Reaching the milestone's own stage is enough: at progress 20 the row for stage 20 is open.
  const bool unlocked = progress >= stage;
  for (int slot = 0; slot < 4; ++slot) {
    const size_t i = static_cast<size_t>(slot);
    const RewardModel& reward = rewards[i];
    const bool shown = reward.item != RewardType::None;
    items[i]->SetActive(shown);
    if (shown) {
      imgItems[i]->sprite = RewardSprite(reward.item);
      txtItems[i]->SetText(std::to_string(reward.value));
    }
  }
  // Reads the states the loop has just set, so it has to come after it. Only the basic slots
  // count.
  noItems->SetActive(!items[0]->ActiveSelf() && !items[1]->ActiveSelf());

  if (!unlocked) {
    lockBack->SetActive(true);
    // Every slot's lock; an empty slot has no picture to lock.
    for (size_t i = 0; i < 4; ++i) locks[i]->SetActive(items[i]->ActiveSelf());
    // Marks the first milestone not yet reached. If the step were 10, progress 23 would put the
    // line on stage 30, since 23 >= 20, but not on stage 40, since 23 < 30. The first milestone
    // gets no line, as no reached row comes before it.
    lockLine->SetActive(stage > StageBonusPopup::kMilestoneStep && progress >= stage - StageBonusPopup::kMilestoneStep);
    // The claim state is not read for a locked row; on a fresh row the buttons and check marks
    // stay hidden as the constructor left them.
    return false;
  }
  // A missing key reads as 0, so a side counts as unclaimed until Claim has stored 1.
  const bool basicClaimed = eng::Prefs().GetInt(StageBonusPopup::BasicKey(stage), 0) == 1;
  const bool premiumClaimed = eng::Prefs().GetInt(StageBonusPopup::PremiumKey(stage), 0) == 1;
  // Both marks of a side follow its single claim flag. A mark in an empty slot stays unseen
  // because its holder is off.
  checkMarks[0]->SetActive(basicClaimed);
  checkMarks[1]->SetActive(basicClaimed);
  btnBasic->SetActive(!basicClaimed);
  checkMarks[2]->SetActive(premiumClaimed);
  checkMarks[3]->SetActive(premiumClaimed);
  btnPremium->SetActive(!premiumClaimed);
  return true;
}

void StageBonusElement::OnClickClaimBasic() { Claim(0, btnBasic, "basic"); }

void StageBonusElement::OnClickClaimPremium() { Claim(2, btnPremium, "premium"); }

// Pays the two rewards starting at index first, which is 0 for basic and 2 for premium. The button
// gives the position for the effects, and side is used only in the log text.
void StageBonusElement::Claim(int first, eng::ui::Button* button, const char* side) {
  // The buttons only show on unlocked, unclaimed sides; the checks keep a side paid once even
  // when a claim arrives otherwise (the console, a stale row).
  const bool premium = first == 2;
  const std::string key = premium ? StageBonusPopup::PremiumKey(stage) : StageBonusPopup::BasicKey(stage);
  // The size test also covers a row that never got its data, whose rewards list is still empty.
  if (rewards.size() < 4 || GameData::Instance()->Stage() < stage || eng::Prefs().GetInt(key, 0) == 1) {
    eng::LogError(std::string("StageBonusElement: the ") + side + " reward of stage " + std::to_string(stage) +
                  " is not claimable");
    return;
  }
  // The claim is stored first: a reward is never paid twice, whatever the handlers do.
  eng::Prefs().SetInt(key, 1);
  // Stored before the event is raised, so a handler can already read where this claim was made.
  lastClaimPosition = button->WorldPosition();
  for (int i = first; i < first + 2; ++i) {
    const RewardModel& reward = rewards[static_cast<size_t>(i)];
    // The stock is raised before the event, so a handler that reads it gets the new amount. For an
    // empty slot Add does nothing, but the event still goes out with None, so handlers must accept
    // that kind.
    RewardPayout::Add(reward.item, reward.value);
    OnRewarded.Raise(reward.item);
  }
  // Brings the row to the state SetData would give a claimed side, without reading the data again.
  button->SetActive(false);
  checkMarks[static_cast<size_t>(first)]->SetActive(true);
  checkMarks[static_cast<size_t>(first + 1)]->SetActive(true);
}
