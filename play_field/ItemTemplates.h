#pragma once
// Registers the item shop, the piggy tutorial popup and the item effects in the template
// registry: POPUP_SHOP, POPUP_PIGGY_BANK_TUTORIAL, EFFECT_HAMMER, EFFECT_ROCKET_H, EFFECT_ROCKET_V
// and EFFECT_HAMMER_BLOCKED.
void RegisterItemTemplates();
