#pragma once
// The tournament rules on one player's entry, free of storage and HTTP: what a regular round, a
// bonus round and a retry do, and when they are refused.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gameserver/Refusal.h"
#include "gameserver/ServerConfig.h"
#include "gameserver/Storage.h"

namespace gs {

struct RoundPost {
  std::vector<std::int32_t> scores;  // the numbers the round's merges made
  std::int32_t round = 0;            // 1…4
  bool bonus = false;
};

class TournamentRules {
 public:
  explicit TournamentRules(const ServerConfig& config) : config_(config) {}

  // The round's score: the sum of its list. Refuses a list that no round can make: too many
  // entries, an entry that is not a merge result (a power of two from 4), a sum above the cap.
  std::optional<Refusal> CheckScores(const std::vector<std::int32_t>& scores, std::int64_t& sum) const;

  // Applies a posted round to the entry (scores already checked). A regular round must be round
  // record.size() + 1 and at most 4. A bonus round needs all four regular rounds and must be one
  // the mode offers; its score replaces the round's score when higher. `at` orders equal bests.
  std::optional<Refusal> ApplyRound(TournamentEntry& entry, const RoundPost& post, std::int64_t at) const;

  // A retry clears the record (the best total stays) and restores the bonus allowance.
  std::optional<Refusal> ApplyRetry(TournamentEntry& entry) const;

  // The bonus rounds (1…4) the mode offers for this entry; none before four rounds are played.
  std::vector<std::int32_t> OfferedBonusRounds(const TournamentEntry& entry) const;

  // A fresh entry for a player's first post in a tournament.
  TournamentEntry FreshEntry() const;

 private:
  const ServerConfig& config_;
};

}  // namespace gs
