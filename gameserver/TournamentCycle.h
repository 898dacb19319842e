#pragma once
// Which tournament runs at a given moment. Tournament n (n >= 1) runs from anchor + (n − 1) ×
// cycle to anchor + n × cycle: Active until `endTime`, then Pending for the last pendingSeconds
// of its period (results are final), and then the next one begins.
#include <chrono>
#include <cstdint>

#include "gameserver/ServerConfig.h"
#include "protocol/TournamentServerStatus.h"

namespace gs {

struct TournamentPeriod {
  std::int32_t id = 0;
  std::chrono::sys_seconds startTime{};
  std::chrono::sys_seconds endTime{};   // end of play; Pending from here
  std::chrono::sys_seconds closeTime{};  // the next tournament starts here
  proto::TournamentServerStatus status = proto::TournamentServerStatus::Unknown;
};

class TournamentCycle {
 public:
  explicit TournamentCycle(const ServerConfig& config);

  // The tournament at `now`; status Disabled when tournaments are switched off, Unknown before the
  // anchor (id 0).
  TournamentPeriod At(std::chrono::sys_seconds now) const;
  // The period of tournament `id` (status from `now`).
  TournamentPeriod Period(std::int32_t id, std::chrono::sys_seconds now) const;

 private:
  std::chrono::sys_seconds anchor_;
  std::chrono::seconds cycle_;
  std::chrono::seconds pending_;
  bool enabled_;
};

}  // namespace gs
