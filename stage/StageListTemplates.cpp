/*
 * Makes the stage list popup available through the template pool, building a new one per factory
 * call, and answers the result popup's reward question by asking the bonus popup.
 */
#include "stage/StageListTemplates.h"

#include <memory>

#include "player/StageBonusPopup.h"
#include "shell/TemplatePool.h"
#include "stage/StageListPopup.h"
#include "stage/StageResultPopup.h"

void RegisterStageListTemplates() {
  TemplatePool::Register(TemplatePool::POPUP_STAGE_LIST, [] { return std::make_unique<StageListPopup>(); });
  StageResultPopup::stageBonusCollectable = [] { return StageBonusPopup::IsCollectable(); };
}
