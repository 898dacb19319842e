#pragma once
// Registers the endless popups in the template registry: POPUP_START, POPUP_FAIL,
// POPUP_TOP_SCORE, POPUP_REVIVE, POPUP_SHARE and POPUP_RECORD. The pause panel belongs to the
// scene layout and is not a template.
void RegisterEndlessPopupTemplates();
