#pragma once
// The popups of a tournament round: the countdown (POPUP_TOURNAMENT_COUNTDOWN) and the round
// result (POPUP_TOURNAMENT_RESULT).
void RegisterTournamentGameTemplates();
