/*
 * Maps scores to histogram buckets and turns score changes into counter deltas, as pure arithmetic
 * without database access. Fine and FineLast cut a score with the same Shift, so they agree on
 * where a bucket ends. Move gives the deltas of one write and FromScores those of a full recount;
 * both number buckets through Coarse and Fine, so the two ways of counting match.
 */
#include "gameserver/RankBuckets.h"

#include <algorithm>
#include <bit>
#include <map>

namespace gs {

namespace {

constexpr int kExactBits = 10;  // scores below 1 << kExactBits get a bucket each

// For a score of at least 1024: the shift that leaves its top 11 bits.
int Shift(std::int64_t score) {
  const int top = 63 - std::countl_zero(static_cast<std::uint64_t>(score));
  return top - kExactBits;
}

}  // namespace

std::int64_t RankBuckets::Fine(std::int64_t score) {
  if (score < kFinePerCoarse) return std::max<std::int64_t>(score, 0);
  // Score 5000 has top bit 12, so the shift is 2 and 5000 >> 2 is 1250: bucket 3 * 1024 + 226 =
  // 3298.
  const int shift = Shift(score);
  // (score >> shift) lies in [1024, 2048): its low ten bits pick the part of the doubling.
  return (shift + 1) * kFinePerCoarse + ((score >> shift) - kFinePerCoarse);
}

std::int64_t RankBuckets::FineLast(std::int64_t score) {
  if (score < kFinePerCoarse) return std::max<std::int64_t>(score, 0);
  const int shift = Shift(score);
  // At shift 2 a bucket is 4 scores wide, so the one holding 5000 ends at 5003.
  const std::int64_t width = std::int64_t{1} << shift;
  return ((score >> shift) << shift) + (width - 1);  // never above INT64_MAX
}

std::vector<RankBuckets::Change> RankBuckets::Move(bool countedBefore, std::int64_t before, bool countedAfter,
                                                   std::int64_t after) {
  std::vector<Change> changes;
  auto add = [&](std::int32_t level, std::int64_t bucket, std::int64_t delta) {
    for (Change& c : changes) {
      if (c.level == level && c.bucket == bucket) {
        c.delta += delta;
        return;
      }
    }
    changes.push_back({level, bucket, delta});
  };
  if (countedBefore) {
    add(0, Coarse(before), -1);
    add(1, Fine(before), -1);
  }
  if (countedAfter) {
    add(0, Coarse(after), +1);
    add(1, Fine(after), +1);
  }
  // A move from 5000 to 5003 stays in fine bucket 3298: add has merged its -1 and +1 into 0 at
  // both levels, and nothing is left.
  std::erase_if(changes, [](const Change& c) { return c.delta == 0; });
  std::sort(changes.begin(), changes.end(),
            [](const Change& a, const Change& b) { return std::pair(a.level, a.bucket) < std::pair(b.level, b.bucket); });
  return changes;
}

std::vector<RankBuckets::Change> RankBuckets::FromScores(
    const std::vector<std::pair<std::int64_t, std::int64_t>>& scoreCounts) {
  // The ordered map merges scores that share a bucket and yields them by (level, bucket), the
  // order Move sorts into.
  std::map<std::pair<std::int32_t, std::int64_t>, std::int64_t> sums;
  for (const auto& [score, count] : scoreCounts) {
    sums[{0, Coarse(score)}] += count;
    sums[{1, Fine(score)}] += count;
  }
  std::vector<Change> changes;
  changes.reserve(sums.size());
  for (const auto& [at, n] : sums) changes.push_back({at.first, at.second, n});
  return changes;
}

}  // namespace gs
