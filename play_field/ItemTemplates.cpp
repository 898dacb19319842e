/*
 * Hands the template registry one builder for each popup and item effect, so the call has to come
 * before anything asks for these keys.
 */
#include "play_field/ItemTemplates.h"

#include <memory>

#include "play_field/ItemEffect.h"
#include "player/PiggyBankTutorialPopup.h"
#include "player/ShopPopup.h"
#include "shell/TemplatePool.h"

void RegisterItemTemplates() {
  TemplatePool::Register(TemplatePool::POPUP_SHOP, [] { return ShopPopup::BuildTemplate(); });
  TemplatePool::Register(TemplatePool::POPUP_PIGGY_BANK_TUTORIAL,
                         [] { return PiggyBankTutorialPopup::BuildTemplate(); });
  // ItemEffect takes its kind when it is built, so each of the four kinds has a key and a builder
  // of its own instead of sharing one.
  TemplatePool::Register(TemplatePool::EFFECT_HAMMER,
                         [] { return std::make_unique<ItemEffect>(ItemEffect::Kind::Hammer); });
  TemplatePool::Register(TemplatePool::EFFECT_ROCKET_H,
                         [] { return std::make_unique<ItemEffect>(ItemEffect::Kind::RocketH); });
  TemplatePool::Register(TemplatePool::EFFECT_ROCKET_V,
                         [] { return std::make_unique<ItemEffect>(ItemEffect::Kind::RocketV); });
  TemplatePool::Register(TemplatePool::EFFECT_HAMMER_BLOCKED,
                         [] { return std::make_unique<ItemEffect>(ItemEffect::Kind::HammerBlocked); });
}
