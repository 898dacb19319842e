#pragma once
// The order-statistic structure behind world and tournament ranks: a score histogram kept in the
// database beside the rows it counts, changed in the same transaction as each score write, so
// every process sharing the database sees the same counts.
//
// A score falls into one fine bucket: scores below 1024 each have their own, and every doubling
// above that is split into 1024 equal parts (under 0.1 % of the score wide). 1024 fine buckets
// make one coarse bucket. A rank is then
//   1 + (counts of the higher coarse buckets, at most a few dozen rows)
//     + (counts of the higher fine buckets in the same coarse bucket, at most 1024 rows)
//     + (rows with a higher score inside the player's own fine bucket)
//     + (rows with the same score reached earlier)
// where the last two are short index range counts. Buckets are rows (board, level, bucket, n);
// level 0 is coarse and level 1 fine. The world board is `kWorldBoard`, a tournament's board is
// its id (never negative).
#include <cstdint>
#include <utility>
#include <vector>

namespace gs {

class RankBuckets {
 public:
  static constexpr std::int32_t kWorldBoard = -1;
  static constexpr std::int64_t kFinePerCoarse = 1024;

  // One counter change. Changes come sorted by (level, bucket) so that concurrent writers lock
  // bucket rows in one order and never deadlock.
  struct Change {
    std::int32_t level = 0;
    std::int64_t bucket = 0;
    std::int64_t delta = 0;
    bool operator==(const Change&) const = default;
  };

  // The fine bucket of a score (negative scores count as 0); never decreases as the score grows.
  static std::int64_t Fine(std::int64_t score);
  static std::int64_t Coarse(std::int64_t score) { return Fine(score) / kFinePerCoarse; }
  // The highest score in the fine bucket of `score`.
  static std::int64_t FineLast(std::int64_t score);

  // The counter changes when one row moves from score `before` to score `after`; `counted...` is
  // false where the row is not on the board. Empty when nothing moves between buckets.
  static std::vector<Change> Move(bool countedBefore, std::int64_t before, bool countedAfter, std::int64_t after);

  // The counters of a whole board from (score, number of rows with that score) pairs.
  static std::vector<Change> FromScores(const std::vector<std::pair<std::int64_t, std::int64_t>>& scoreCounts);
};

}  // namespace gs
