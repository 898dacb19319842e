#pragma once
// The tournament record the server sends with "getTournamentData": the tournament itself, its
// prize table and the asking player's record, rank and uncollected previous result.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/JsonFields.h"
#include "protocol/TournamentBonusRoundMode.h"
#include "protocol/TournamentPrizeModel.h"
#include "protocol/TournamentResultModel.h"
#include "protocol/TournamentServerStatus.h"

namespace proto {

struct TournamentModel {
  std::int32_t id = 0;
  TournamentServerStatus status = TournamentServerStatus::Unknown;
  TournamentBonusRoundMode bonusRoundMode = TournamentBonusRoundMode::Disabled;
  bool retryAdsEnabled = false;
  std::chrono::sys_seconds startTime{};
  std::chrono::sys_seconds endTime{};
  std::vector<TournamentPrizeModel> prizeTable;
  std::vector<std::int32_t> record;  // round scores in the order played, 0 to 4 entries
  std::int32_t bonusRound = 0;       // bonus-round allowance
  std::int32_t retryCount = 0;
  std::int32_t rank = 0;
  std::int32_t bestScore = 0;
  std::optional<TournamentResultModel> tournamentResult;

  bool operator==(const TournamentModel&) const = default;

  // Plain style: every member in record order (tournamentResult only when present), the times
  // as "YYYY-MM-DDTHH:MM:SSZ".
  Json ToJson() const;
  static std::optional<TournamentModel> FromJson(const Json& j, std::string* why = nullptr);
};

}  // namespace proto
