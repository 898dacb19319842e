#pragma once
// Registers the game-server screens: POPUP_RANK, RANK_ELEMENT and POPUP_USER_PROFILE.
void RegisterServerTemplates();
