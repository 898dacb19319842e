/*
 * Turns a moment into a numbered tournament period using the anchor, cycle and pending lengths
 * copied from the config: At works out the number, and Period derives the times and status from
 * it.
 */
#include "gameserver/TournamentCycle.h"

#include <limits>

namespace gs {

using namespace std::chrono;

TournamentCycle::TournamentCycle(const ServerConfig& config)
    : anchor_(config.cycleAnchor),
      cycle_(config.cycleSeconds),
      pending_(config.pendingSeconds),
      enabled_(config.tournamentEnabled) {}

TournamentPeriod TournamentCycle::Period(std::int32_t id, sys_seconds now) const {
  TournamentPeriod p;
  p.id = id;
  p.startTime = anchor_ + cycle_ * static_cast<std::int64_t>(id - 1);
  p.closeTime = p.startTime + cycle_;
  p.endTime = p.closeTime - pending_;
  if (!enabled_) {
    p.status = proto::TournamentServerStatus::Disabled;
  } else if (id <= 0 || now < p.startTime || now >= p.closeTime) {
    p.status = proto::TournamentServerStatus::Unknown;
  } else {
    p.status = now < p.endTime ? proto::TournamentServerStatus::Active : proto::TournamentServerStatus::Pending;
  }
  return p;
}

TournamentPeriod TournamentCycle::At(sys_seconds now) const {
  // Division truncates toward zero, so without this return a moment just before the anchor would
  // land in tournament 1.
  if (now < anchor_) return Period(0, now);
  // With a 100 s cycle, 250 s after the anchor gives 250 / 100 + 1 = 3, which runs from 200 to
  // 300.
  const std::int64_t n = (now - anchor_) / cycle_ + 1;
  if (n > std::numeric_limits<std::int32_t>::max()) return Period(0, now);
  return Period(static_cast<std::int32_t>(n), now);
}

}  // namespace gs
