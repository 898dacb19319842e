/*
 * Pays rewards into the player data and shows them on an inventory strip. Add changes the stock
 * and Stock reads it back; Show starts the counter and the flying pictures but pays nothing
 * itself, so a caller has to use both, Add first. SlotOf links a reward kind to its place on the
 * strip.
 */
#include "player/RewardPayout.h"

#include "engine/random.h"
#include "play_field/EffectManager.h"
#include "player/GameData.h"
#include "player/Saturating.h"
#include "shell/LumAnimation.h"
#include "shell/SFXManager.h"

namespace {
constexpr int kFlights = 10;
constexpr float kSpread = 0.2f;  // world units around the screen centre

// The counter, the icon and the flight effect of one reward kind. The pointers default to null,
// which is what SlotOf returns for None, and Show tests them before use.
struct Slot {
  eng::ui::Text* text = nullptr;
  eng::Node* icon = nullptr;
  void (*fly)(eng::Node*, eng::Node*, eng::Vec2, float) = nullptr;
};

Slot SlotOf(Inventory* inv, RewardType kind) {
  switch (kind) {
    case RewardType::Coin: return {inv->txtCoin, inv->coin, &EffectManager::ShowCoinFly};
    case RewardType::Hammer: return {inv->txtHammer, inv->hammer, &EffectManager::ShowHammerFly};
    case RewardType::RocketH: return {inv->txtRocketH, inv->rocketH, &EffectManager::ShowRocketHFly};
    case RewardType::RocketV: return {inv->txtRocketV, inv->rocketV, &EffectManager::ShowRocketVFly};
    case RewardType::Freeze: return {inv->txtFreeze, inv->freeze, &EffectManager::ShowFreezeFly};
    case RewardType::None: break;
  }
  return {};
}
}  // namespace

void RewardPayout::Add(RewardType kind, int amount) {
  // Without this check a negative amount would take from the stock.
  if (amount <= 0) return;
  GameData* d = GameData::Instance();
  switch (kind) {
    case RewardType::Coin: d->AddCoin(amount); break;
    // The item stocks are read, raised and written back with a sum that stops at INT_MAX:
    // 2147483647 + 5 stays 2147483647.
    case RewardType::Hammer: d->SetHammer(Saturating::Add(d->Hammer(), amount)); break;
    case RewardType::RocketH: d->SetRocketH(Saturating::Add(d->RocketH(), amount)); break;
    case RewardType::RocketV: d->SetRocketV(Saturating::Add(d->RocketV(), amount)); break;
    case RewardType::Freeze: d->SetFreeze(Saturating::Add(d->Freeze(), amount)); break;
    case RewardType::None: break;
  }
}

int RewardPayout::Stock(RewardType kind) {
  GameData* d = GameData::Instance();
  switch (kind) {
    case RewardType::Coin: return d->Coin();
    case RewardType::Hammer: return d->Hammer();
    case RewardType::RocketH: return d->RocketH();
    case RewardType::RocketV: return d->RocketV();
    case RewardType::Freeze: return d->Freeze();
    case RewardType::None: break;
  }
  return 0;
}

void RewardPayout::Show(eng::Node* owner, Inventory* inventory, RewardType kind) {
  if (!owner || !inventory || kind == RewardType::None) return;
  Slot slot = SlotOf(inventory, kind);
  // Counts up to the stock as it is now; if Add had not run yet, the counter would end on the old
  // number.
  if (slot.text) LumAnimation::Instance()->AnimateFromShown(slot.text, Stock(kind), 0.2f, 1.0f);
  if (!slot.icon || !slot.fly) return;
  for (int k = 0; k < kFlights; ++k) {
    // Each axis gets a random offset of up to 0.2 world units either way, and kWorldUnit scales it
    // to the units of the layout.
    eng::Vec2 offset{eng::Rng().Range(-kSpread, kSpread) * EffectManager::kWorldUnit,
                     eng::Rng().Range(-kSpread, kSpread) * EffectManager::kWorldUnit};
    // The delays run from 0 to 0.9 s, so the last picture leaves just before the counter starts at
    // 1 s.
    slot.fly(owner, slot.icon, offset, 0.1f * k);
  }
}

void RewardPayout::PlayManyCoinsLater(eng::Node* owner) {
  if (!owner) return;
  owner->Invoke(1.0f, [] { SFXManager::Instance()->PlayEffect("Many Coins"); });
}

const char* RewardPayout::IconName(RewardType kind) {
  switch (kind) {
    case RewardType::Coin: return "Sprites/Icons/coin";
    case RewardType::Hammer: return "Sprites/Icons/hammer";
    case RewardType::RocketH: return "Sprites/Icons/rocket_h";
    case RewardType::RocketV: return "Sprites/Icons/rocket_v";
    case RewardType::Freeze: return "Sprites/Icons/freeze";
    case RewardType::None: break;
  }
  return "";
}
