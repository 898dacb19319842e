/*
 * Judges posted rounds and retries against one player's entry and changes that entry in place.
 * ApplyRound runs its checks, through CheckScores and OfferedBonusRounds, before the first change,
 * so a refused post leaves the entry as it was. A retry empties the record but keeps the best
 * total, its time and the placed flag, so the player stays in the ranking while playing again.
 */
#include "gameserver/TournamentRules.h"

#include <algorithm>
#include <numeric>

namespace gs {

using proto::TournamentBonusRoundMode;

constexpr std::size_t kRegularRounds = 4;

std::optional<Refusal> TournamentRules::CheckScores(const std::vector<std::int32_t>& scores, std::int64_t& sum) const {
  if (scores.size() > static_cast<std::size_t>(config_.maxScoreEntries)) {
    return Refusal{kImplausibleScore, "score: more merges than a round can hold"};
  }
  sum = 0;
  for (std::int32_t n : scores) {
    // Clearing the lowest set bit leaves zero for a power of two: 8 & 7 = 0 passes, 12 & 11 = 8 is
    // refused. The test against 4 comes first and turns away 1, 2, zero and negatives.
    if (n < 4 || (n & (n - 1)) != 0) return Refusal{kImplausibleScore, "score: " + std::to_string(n) + " is not a merge result"};
    sum += n;
  }
  if (sum > config_.maxRoundScore) return Refusal{kImplausibleScore, "score: round total above the limit"};
  return std::nullopt;
}

TournamentEntry TournamentRules::FreshEntry() const {
  TournamentEntry e;
  e.bonusLeft = config_.bonusRounds;
  return e;
}

std::vector<std::int32_t> TournamentRules::OfferedBonusRounds(const TournamentEntry& entry) const {
  if (entry.record.size() != kRegularRounds) return {};
  switch (config_.bonusRoundMode) {
    case TournamentBonusRoundMode::Disabled:
      return {};
    case TournamentBonusRoundMode::MinScore: {
      if (entry.bonusLeft <= 0) return {};
      std::size_t lowest = 0;
      for (std::size_t i = 1; i < entry.record.size(); ++i) {
        // Strictly lower, so the earliest of equal rounds wins: {40, 20, 20, 60} offers round 2.
        if (entry.record[i] < entry.record[lowest]) lowest = i;
      }
      return {static_cast<std::int32_t>(lowest + 1)};
    }
    case TournamentBonusRoundMode::AllRound:
      if (entry.bonusLeft <= 0) return {};
      return {1, 2, 3, 4};
    case TournamentBonusRoundMode::Unlimited:
      return {1, 2, 3, 4};
  }
  return {};
}

std::optional<Refusal> TournamentRules::ApplyRound(TournamentEntry& entry, const RoundPost& post, std::int64_t at) const {
  std::int64_t sum = 0;
  if (auto refused = CheckScores(post.scores, sum)) return refused;
  if (!post.bonus) {
    if (entry.record.size() >= kRegularRounds) return Refusal{kRoundRefused, "all four rounds are played"};
    if (post.round != static_cast<std::int32_t>(entry.record.size()) + 1) {
      return Refusal{kRoundRefused, "round " + std::to_string(post.round) + " out of order: next is round " +
                                        std::to_string(entry.record.size() + 1)};
    }
    entry.record.push_back(static_cast<std::int32_t>(sum));
  } else {
    const auto offered = OfferedBonusRounds(entry);
    if (std::find(offered.begin(), offered.end(), post.round) == offered.end()) {
      return Refusal{kRoundRefused, "no bonus round " + std::to_string(post.round) + " on offer"};
    }
    // The round was found among those offered, which implies a record of four, so the index is 0
    // to 3.
    auto& slot = entry.record[static_cast<std::size_t>(post.round - 1)];
    slot = std::max(slot, static_cast<std::int32_t>(sum));
    // A bonus round is used up even when its score did not beat the old one.
    if (config_.bonusRoundMode != TournamentBonusRoundMode::Unlimited) --entry.bonusLeft;
  }
  const std::int64_t total = std::accumulate(entry.record.begin(), entry.record.end(), std::int64_t{0});
  // The first round counts even with a total of 0. An equal total keeps the earlier time, which
  // ranks higher. With a best of 100, totals of 40, 90 and 130 after a retry change it at 130.
  if (!entry.placed || total > entry.bestScore) {
    entry.bestScore = total;
    entry.bestAt = at;
  }
  entry.placed = true;
  return std::nullopt;
}

std::optional<Refusal> TournamentRules::ApplyRetry(TournamentEntry& entry) const {
  if (entry.record.empty()) return Refusal{kRoundRefused, "no rounds to clear"};
  entry.record.clear();
  entry.bonusLeft = config_.bonusRounds;
  ++entry.retryCount;
  return std::nullopt;
}

}  // namespace gs
