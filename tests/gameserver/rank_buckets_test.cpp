// The rank histogram: its bucket bounds, and the ranks it gives against a plain count over a few
// thousand players with many ties, scores moving up and entries leaving the board, also after
// the counters were lost and rebuilt from the rows.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gameserver/RankBuckets.h"
#include "tests/gameserver/StoreBackend.h"
#include "tests/support/TempFolder.h"

namespace {

using gs::RankBuckets;

TEST(RankBuckets, BucketsAreOrderedAndTheirBoundsMeet) {
  struct Case {
    std::int64_t score, fine, last;
  };
  const std::vector<Case> cases = {
      {-5, 0, 0},       {0, 0, 0},           {1, 1, 1},           {1023, 1023, 1023},
      {1024, 1024, 1024}, {2047, 2047, 2047}, {2048, 2048, 2049}, {2049, 2048, 2049},
      {4096, 3072, 4099}, {1000000, 10 * 1024 + 929, 1000447},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RankBuckets::Fine(c.score), c.fine) << c.score;
    EXPECT_EQ(RankBuckets::FineLast(c.score), c.last) << c.score;
    EXPECT_EQ(RankBuckets::Coarse(c.score), c.fine / RankBuckets::kFinePerCoarse) << c.score;
  }
  // Across the whole range: a bucket ends right before the next one begins.
  std::mt19937_64 rng(3);
  for (int i = 0; i < 20000; ++i) {
    const int bits = static_cast<int>(rng() % 63);
    const std::int64_t v = static_cast<std::int64_t>(rng() >> (64 - bits - 1)) & std::numeric_limits<std::int64_t>::max();
    const std::int64_t last = RankBuckets::FineLast(v);
    ASSERT_GE(last, v);
    ASSERT_EQ(RankBuckets::Fine(last), RankBuckets::Fine(v));
    if (last < std::numeric_limits<std::int64_t>::max()) {
      ASSERT_EQ(RankBuckets::Fine(last + 1), RankBuckets::Fine(v) + 1);
    }
    if (v > 0) {
      ASSERT_LE(RankBuckets::Fine(v - 1), RankBuckets::Fine(v));
    }
  }
  EXPECT_EQ(RankBuckets::FineLast(std::numeric_limits<std::int64_t>::max()), std::numeric_limits<std::int64_t>::max());
  EXPECT_LT(RankBuckets::Coarse(std::numeric_limits<std::int64_t>::max()), 64);
}

TEST(RankBuckets, AMoveWithinOneBucketChangesNothingAndChangesComeSorted) {
  EXPECT_TRUE(RankBuckets::Move(true, 2048, true, 2049).empty());
  EXPECT_TRUE(RankBuckets::Move(false, 5, false, 900).empty());
  const std::vector<RankBuckets::Change> up = {{0, 0, -1}, {0, 1, 1}, {1, 5, -1}, {1, 1500, 1}};
  EXPECT_EQ(RankBuckets::Move(true, 5, true, 1500), up);
  const std::vector<RankBuckets::Change> down = {{0, 0, 1}, {0, 1, -1}, {1, 5, 1}, {1, 1500, -1}};
  EXPECT_EQ(RankBuckets::Move(true, 1500, true, 5), down);
  const std::vector<RankBuckets::Change> join = {{0, 0, 1}, {1, 7, 1}};
  EXPECT_EQ(RankBuckets::Move(false, 0, true, 7), join);
}

// What a plain count says: 1 + rows with a higher score + rows with the same score reached earlier.
struct Row {
  bool counted = false;
  std::int64_t score = 0, at = 0;
};

std::int32_t CountedRank(const std::map<std::string, Row>& rows, const Row& me) {
  std::int32_t rank = 1;
  for (const auto& [key, r] : rows) {
    if (!r.counted) continue;
    if (!me.counted) {
      rank += 1;
    } else if (r.score > me.score || (r.score == me.score && r.at < me.at)) {
      rank += 1;
    }
  }
  return rank;
}

// Scores with heavy ties at the low end, a wide spread, and values around bucket bounds.
std::int64_t DrawScore(std::mt19937& rng) {
  switch (rng() % 5) {
    case 0: return 1 + static_cast<std::int64_t>(rng() % 12);
    case 1: return 1000 + static_cast<std::int64_t>(rng() % 60);  // across the first coarse bound
    case 2: return (std::int64_t{1} << (11 + rng() % 18)) + static_cast<std::int64_t>(rng() % 5) - 2;
    case 3: return 2048 * (1 + static_cast<std::int64_t>(rng() % 4));
    default: return 1 + static_cast<std::int64_t>(rng() % 1000000000);
  }
}

class RankStructureTest : public StoreTest {
 protected:
  RankStructureTest() : folder_("voltara_ranks") {}
  void SetUp() override {
    StoreTest::SetUp();
    Open();
  }

  void Open() {
    store_.reset();
    store_ = OpenStore(folder_.path() + "/server.db");
    ASSERT_TRUE(store_);
  }

  // Plays `players` players through best-score posts and tournament entries in random order.
  void Play(int players, unsigned seed) {
    std::mt19937 rng(seed);
    const std::size_t first = keys_.size();
    for (std::size_t i = first; i < first + static_cast<std::size_t>(players); ++i) {
      const std::string key = "k" + std::to_string(i);
      ASSERT_TRUE(store_->CreatePlayer(key));
      world_[key];
      keys_.push_back(key);
    }
    for (int step = 0; step < players * 4; ++step) {
      const std::string& key = keys_[rng() % keys_.size()];
      const std::int64_t at = ++clock_;
      if (rng() % 2 == 0) {
        const std::int64_t score = DrawScore(rng);
        std::int64_t best = 0;
        ASSERT_TRUE(store_->PostBestScore(key, score, at, best));
        Row& w = world_[key];
        if (score > w.score) w = {true, score, at};
        ASSERT_EQ(best, w.score);
      } else {
        // Any change of an entry, leaving the board included, keeps the counters right.
        const std::int32_t tid = 1 + static_cast<std::int32_t>(rng() % 2);
        const bool placed = rng() % 8 != 0;
        const std::int64_t score = rng() % 3 == 0 ? static_cast<std::int64_t>(rng() % 4) : DrawScore(rng);
        const bool keep = rng() % 6 == 0;  // a change that the rules refuse stores nothing
        ASSERT_TRUE(store_->UpdateEntry(tid, key, gs::TournamentEntry{}, [&](gs::TournamentEntry& e) {
          if (keep) return false;
          e.placed = placed;
          e.bestScore = score;
          e.bestAt = at;
          return true;
        }));
        if (!keep) entries_[tid][key] = {placed, score, at};
      }
    }
  }

  void ExpectRanksMatchACount() {
    for (const std::string& key : keys_) {
      std::int32_t rank = 0;
      ASSERT_TRUE(store_->WorldRank(key, rank));
      ASSERT_EQ(rank, CountedRank(world_, world_[key])) << key << " score " << world_[key].score;
      for (auto& [tid, rows] : entries_) {
        ASSERT_TRUE(store_->TournamentRank(tid, key, rank));
        const auto it = rows.find(key);
        const bool placed = it != rows.end() && it->second.counted;
        ASSERT_EQ(rank, placed ? CountedRank(rows, it->second) : 0) << key << " in " << tid;
      }
    }
    for (auto& [tid, rows] : entries_) {
      std::int32_t count = -1;
      ASSERT_TRUE(store_->TournamentCount(tid, count));
      EXPECT_EQ(count, CountedRank(rows, Row{}) - 1);
    }
  }

  // A statement on the store's database behind its back.
  void Sql(const std::string& sql) {
    if (IsPostgres()) {
      PgCluster& pg = PgCluster::Shared();
      EXPECT_TRUE(pg.Command(PgUrl().substr(PgUrl().rfind('/') + 1), sql)) << pg.error();
      return;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder_.path() + "/server.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }

  TempFolder folder_;
  std::unique_ptr<gs::Storage> store_;
  std::vector<std::string> keys_;
  std::map<std::string, Row> world_;
  std::map<std::int32_t, std::map<std::string, Row>> entries_;
  std::int64_t clock_ = 0;
};

TEST_P(RankStructureTest, RanksEqualAPlainCountWithManyTies) {
  Play(3000, 11);
  ExpectRanksMatchACount();
}

TEST_P(RankStructureTest, LostCountersAreRebuiltFromTheRowsAtTheNextStart) {
  Play(800, 5);
  struct Case {
    const char* name;
    const char* sqlite;
    const char* postgres;
  };
  const std::vector<Case> cases = {
      // A database from before the counters: the upgrade step makes them, the start fills them.
      {"older schema", "DROP TABLE rank_buckets; PRAGMA user_version = 1",
       "DROP TABLE rank_buckets; DELETE FROM schema_version WHERE version >= 2"},
      {"table lost", "DROP TABLE rank_buckets", "DROP TABLE rank_buckets"},
      {"emptied", "DELETE FROM rank_buckets", "DELETE FROM rank_buckets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_.reset();
    Sql(IsPostgres() ? c.postgres : c.sqlite);
    Open();
    ExpectRanksMatchACount();
    Play(50, 9);  // and they are kept up after the rebuild
    ExpectRanksMatchACount();
  }
}

// Writes from many threads at once (which the SQLite store commits in shared batches): every
// acknowledged write is kept, a write that fails (a second player with the same key) fails
// alone, and the counters still give a plain count's ranks.
TEST_P(RankStructureTest, ConcurrentWritesAreKeptAndFailuresStayAlone) {
  constexpr int kThreads = 12, kPerThread = 60;
  std::vector<std::map<std::string, Row>> worlds(kThreads), entries(kThreads);
  std::atomic<int> wrong{0};
  std::atomic<std::int64_t> clock{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(static_cast<unsigned>(t));
      for (int i = 0; i < kPerThread; ++i) {
        const std::string key = "t" + std::to_string(t) + "-" + std::to_string(i);
        if (!store_->CreatePlayer(key) || store_->CreatePlayer(key)) ++wrong;  // the second one fails
        Row& w = worlds[static_cast<std::size_t>(t)][key];
        for (int post = 0; post < 3; ++post) {
          const std::int64_t score = DrawScore(rng), at = ++clock;
          std::int64_t best = 0;
          if (!store_->PostBestScore(key, score, at, best)) ++wrong;
          if (score > w.score) w = {true, score, at};
          if (best != w.score) ++wrong;
        }
        const std::int64_t score = DrawScore(rng), at = ++clock;
        const bool ok = store_->UpdateEntry(7, key, gs::TournamentEntry{}, [&](gs::TournamentEntry& e) {
          e.placed = true;
          e.bestScore = score;
          e.bestAt = at;
          return true;
        });
        if (!ok) ++wrong;
        entries[static_cast<std::size_t>(t)][key] = {true, score, at};
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    for (const auto& [key, row] : worlds[static_cast<std::size_t>(t)]) {
      keys_.push_back(key);
      world_[key] = row;
    }
    entries_[7].insert(entries[static_cast<std::size_t>(t)].begin(), entries[static_cast<std::size_t>(t)].end());
  }
  ExpectRanksMatchACount();
}

// The calls that answer several questions at once (one statement each on PostgreSQL) give what
// the separate calls give; a best-score post whose hint is out of date still keeps the higher
// score and answers its rank.
TEST_P(RankStructureTest, CombinedCallsAnswerAsTheSeparateOnes) {
  Play(300, 21);
  std::mt19937 rng(4);
  for (int i = 0; i < 300; ++i) {
    const std::string key = keys_[rng() % keys_.size()];
    Row& w = world_[key];
    const std::int64_t score = DrawScore(rng), at = ++clock_;
    // The caller's read of a moment ago: the stored score, or an older, lower one.
    const std::int64_t hint = rng() % 2 == 0 ? w.score : (rng() % 2 == 0 ? 0 : w.score / 2);
    std::int64_t best = 0;
    std::int32_t rank = 0;
    ASSERT_TRUE(store_->PostBestScoreAndRank(key, score, at, hint, best, rank));
    if (score > w.score) w = {true, score, at};
    ASSERT_EQ(best, w.score) << key;
    ASSERT_EQ(rank, CountedRank(world_, w)) << key << " score " << w.score;
  }
  ExpectRanksMatchACount();

  // Tournament 1 ends: its results are an uncollected prize in the view of tournament 2.
  ASSERT_TRUE(store_->FinalizeResults(1));
  for (std::size_t i = 0; i < keys_.size(); i += 7) {
    const std::string& key = keys_[i];
    for (const std::int32_t tid : {1, 2}) {
      std::optional<gs::TournamentEntry> entry, single;
      std::optional<gs::ResultRow> result, singleResult;
      std::int32_t rank = -1, singleRank = -1;
      ASSERT_TRUE(store_->TournamentView(tid, key, tid, entry, rank, result));
      ASSERT_TRUE(store_->FindEntry(tid, key, single));
      ASSERT_TRUE(store_->TournamentRank(tid, key, singleRank));
      ASSERT_TRUE(store_->UncollectedResult(key, tid, singleResult));
      ASSERT_EQ(entry.has_value(), single.has_value()) << key;
      if (entry) {
        EXPECT_EQ(entry->bestScore, single->bestScore);
        EXPECT_EQ(entry->placed, single->placed);
        EXPECT_EQ(entry->record, single->record);
      }
      EXPECT_EQ(rank, singleRank) << key << " in " << tid;
      ASSERT_EQ(result.has_value(), singleResult.has_value()) << key;
      if (result) {
        EXPECT_EQ(result->tournamentId, singleResult->tournamentId);
        EXPECT_EQ(result->rank, singleResult->rank);
      }
    }
  }
  for (const std::int32_t tid : {1, 2, 3}) {
    for (const std::int32_t begin : {0, 50, 120, 100000}) {
      std::vector<proto::TournamentRankModel> rows, single;
      std::int32_t count = -1, singleCount = -2;
      ASSERT_TRUE(store_->TournamentPageAndCount(tid, begin, 50, rows, count));
      ASSERT_TRUE(store_->TournamentPage(tid, begin, 50, single));
      ASSERT_TRUE(store_->TournamentCount(tid, singleCount));
      EXPECT_EQ(count, singleCount) << tid;
      ASSERT_EQ(rows.size(), single.size()) << tid << " from " << begin;
      for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r].rank, single[r].rank);
        EXPECT_EQ(rows[r].score, single[r].score);
        EXPECT_EQ(rows[r].name, single[r].name);
      }
    }
  }
}

// Writes that each take longer than the SQLite writer gives one batch: a batch closes after its
// first piece, and the rest wait for the next ones. Every write still comes back only once it is
// kept, with the right answer, also when several move the same score into and out of one bucket.
TEST_P(RankStructureTest, WritesThatOutlastABatchAreAllKept) {
  constexpr int kThreads = 12;
  const std::int64_t shared = 5000;  // every entry passes through this bucket on its way up
  std::atomic<int> wrong{0};
  std::atomic<std::int64_t> clock{0};
  std::vector<std::thread> threads;
  std::vector<std::string> keys;
  for (int t = 0; t < kThreads; ++t) {
    keys.push_back("slow" + std::to_string(t));
    ASSERT_TRUE(store_->CreatePlayer(keys.back()));
  }
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string& key = keys[static_cast<std::size_t>(t)];
      for (const std::int64_t score : {shared, shared + 1000000 * (t + 1)}) {
        const std::int64_t at = ++clock;
        const bool ok = store_->UpdateEntry(3, key, gs::TournamentEntry{}, [&](gs::TournamentEntry& e) {
          std::this_thread::sleep_for(std::chrono::milliseconds(4));
          e.placed = true;
          e.bestScore = score;
          e.bestAt = at;
          return true;
        });
        if (!ok) ++wrong;
      }
      std::int64_t best = 0;
      if (!store_->PostBestScore(key, 10 + t, ++clock, best) || best != 10 + t) ++wrong;
      // On SQLite the change runs on the writer thread, where a throw must not end the server:
      // it fails alone and leaves the entry as it was.
      if (IsPostgres()) return;
      const bool thrown = store_->UpdateEntry(3, key, gs::TournamentEntry{}, [&](gs::TournamentEntry& e) -> bool {
        e.bestScore = 1;
        throw std::runtime_error("refused");
      });
      if (thrown) ++wrong;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    const std::string& key = keys[static_cast<std::size_t>(t)];
    std::optional<gs::TournamentEntry> entry;
    ASSERT_TRUE(store_->FindEntry(3, key, entry));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->bestScore, shared + 1000000 * (t + 1));
    std::int32_t rank = 0;
    ASSERT_TRUE(store_->TournamentRank(3, key, rank));
    EXPECT_EQ(rank, kThreads - t);
    ASSERT_TRUE(store_->WorldRank(key, rank));
    EXPECT_EQ(rank, kThreads - t);
  }
  std::int32_t count = 0;
  ASSERT_TRUE(store_->TournamentCount(3, count));
  EXPECT_EQ(count, kThreads);
}

INSTANTIATE_TEST_SUITE_P(Stores, RankStructureTest, StoreBackends(), StoreBackendName);

// PostgreSQL computes the bucket bounds of a stored score itself (its rank function): they are
// the server's own, at every bound of the range.
TEST(PgRankFunctions, BucketBoundsAreTheServersOwn) {
  PgCluster& pg = PgCluster::Shared();
  ASSERT_TRUE(pg.ok()) << pg.error();
  const std::string url = pg.CreateDatabase();
  ASSERT_FALSE(url.empty()) << pg.error();
  { gs::PgStorage schema(url, 1); ASSERT_TRUE(schema.IsOpen()) << schema.Error(); }
  std::vector<std::int64_t> values = {-5, 0, 1, 1023, std::numeric_limits<std::int64_t>::max()};
  for (int bit = 10; bit < 63; ++bit) {
    const std::int64_t p = std::int64_t{1} << bit;
    values.insert(values.end(), {p - 1, p, p + 1, p + p / 2});
  }
  std::mt19937_64 rng(9);
  for (int i = 0; i < 500; ++i) values.push_back(static_cast<std::int64_t>(rng() >> (1 + rng() % 63)));
  std::string list = "{";
  for (std::size_t i = 0; i < values.size(); ++i) list += (i ? "," : "") + std::to_string(values[i]);
  list += "}";
  const auto rows = pg.Rows(url.substr(url.rfind('/') + 1),
                            "SELECT v, voltara_fine(v), voltara_fine_last(v) FROM unnest('" + list +
                                "'::bigint[]) WITH ORDINALITY AS t (v, i) ORDER BY i");
  ASSERT_EQ(rows.size(), values.size()) << pg.error();
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string want = std::to_string(values[i]) + "\t" + std::to_string(RankBuckets::Fine(values[i])) + "\t" +
                             std::to_string(RankBuckets::FineLast(values[i]));
    EXPECT_EQ(rows[i], want);
  }
}

}  // namespace
