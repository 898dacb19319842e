/*
 * Hands the pool one factory for the popup and one for its row; register before opening the popup,
 * whose OnCreated instantiates rows.
 */
#include "player/StageBonusTemplates.h"

#include <memory>

#include "player/StageBonusElement.h"
#include "player/StageBonusPopup.h"
#include "shell/TemplatePool.h"

void RegisterStageBonusTemplates() {
  TemplatePool::Register(TemplatePool::POPUP_STAGE_BONUS, [] { return std::make_unique<StageBonusPopup>(); });
  TemplatePool::Register(TemplatePool::POPUP_STAGE_BONUS_ELEMENT, [] { return std::make_unique<StageBonusElement>(); });
}
