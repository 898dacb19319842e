/*
 * Takes a snapshot of the lobby for the console, mixing two sources: the record fields come from
 * GameData, while the countdown text and the button states are read from the lobby's own widgets.
 */
#include "tournament/TournamentLobbyConsole.h"

#include "player/GameData.h"
#include "protocol/TournamentModel.h"
#include "tournament/TournamentScene.h"

namespace {
const char* StatusName(proto::TournamentServerStatus status) {
  switch (status) {
    case proto::TournamentServerStatus::Active: return "Active";
    case proto::TournamentServerStatus::Pending: return "Pending";
    case proto::TournamentServerStatus::Disabled: return "Disabled";
    // Leaves the switch for the return below, which also covers values outside the enum.
    case proto::TournamentServerStatus::Unknown: break;
  }
  return "Unknown";
}
}  // namespace

nlohmann::ordered_json TournamentLobbyStateJson() {
  TournamentScene* lobby = TournamentScene::Current();
  if (!lobby) return nullptr;
  const std::shared_ptr<proto::TournamentModel>& data = GameData::Instance()->tournamentData;
  // Both are needed: until the lobby has its record and the model exists, the record is empty and
  // rank and best score are 0.
  const bool loaded = lobby->HasRecord() && data;
  nlohmann::ordered_json record = nlohmann::ordered_json::array();
  if (loaded) {
    for (int32_t score : data->record) record.push_back(score);
  }
  nlohmann::ordered_json bonus = nlohmann::ordered_json::array();
  for (auto* button : lobby->btnBonusRounds) bonus.push_back(button->ActiveSelf());
  // Each inner pair starts with a string, so the JSON library builds an object, not an array.
  return {{"status", loaded ? StatusName(data->status) : "Unknown"},
          {"record", record},
          {"rank", loaded ? data->rank : 0},
          {"bestScore", loaded ? data->bestScore : 0},
          {"timeLeft", lobby->txtTime->GetText()},
          {"join", lobby->btnJoin->ActiveSelf()},
          {"retry", lobby->btnRetry->ActiveSelf()},
          {"bonus", bonus},
          {"calculating", lobby->txtCalculating->ActiveSelf()}};
}
