/*
 * Hands the template pool one builder function for each of four reward popups. Because builders
 * are registered rather than finished popups, the localized texts are looked up when a builder
 * runs, not when it is registered.
 */
#include "player/PlayerTemplates.h"

#include "engine/localization.h"
#include "player/BingoBonusPopup.h"
#include "player/CouponPopup.h"
#include "player/DailyBonusPopup.h"
#include "shell/SimplePopup.h"
#include "shell/TemplatePool.h"

void RegisterPlayerTemplates() {
  TemplatePool::Register(TemplatePool::POPUP_DAILY_BONUS, [] { return DailyBonusPopup::BuildTemplate(); });
  TemplatePool::Register(TemplatePool::POPUP_COUPON, [] { return CouponPopup::BuildTemplate(); });
  TemplatePool::Register(TemplatePool::POPUP_BINGO, [] { return BingoBonusPopup::BuildTemplate(); });
  // Action 0 is "continue" to the bingo popup that opened it.
  TemplatePool::Register(TemplatePool::POPUP_PERFECT_BINGO, [] {
    auto popup = SimplePopup::Build(eng::Loc().Get("Bingo_PerfectTitle"), eng::Loc().Get("Bingo_PerfectMessage"),
                                    {eng::Loc().Get("Bingo_Continue")}, false);
    // SimplePopup is a general popup, so this use gets a node name of its own.
    popup->SetName("PerfectBingoPopup");
    return popup;
  });
}
