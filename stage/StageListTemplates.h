#pragma once
// Registers the stage list (POPUP_STAGE_LIST) and connects the stage result popup to the stage
// reward track's red dot.
void RegisterStageListTemplates();
