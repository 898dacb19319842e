#pragma once
// Registers the stage reward track: POPUP_STAGE_BONUS and its row POPUP_STAGE_BONUS_ELEMENT.
void RegisterStageBonusTemplates();
