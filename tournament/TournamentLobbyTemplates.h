#pragma once
// The lobby's templates (its popups, the prize-table row and the flying tournament-point token)
// and the "Tournament" scene.
void RegisterTournamentLobbyTemplates();
void RegisterTournamentLobbyScene();
