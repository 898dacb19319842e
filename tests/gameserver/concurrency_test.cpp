// Many request threads at once on each store (an SQLite file with its writer and pooled readers,
// a PostgreSQL database with its connection pool): a round posted twice at the same moment counts
// once, a prize collected twice at the same moment pays once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "gameserver/GameService.h"
#include "protocol/CheckValue.h"
#include "tests/gameserver/ServerSnapshot.h"
#include "tests/gameserver/StoreBackend.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace std::chrono;
using proto::Json;

// Runs `call` on `n` threads released together; returns how many answered with status 0.
template <typename Call>
int Together(int n, Call call) {
  std::atomic<bool> go{false};
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) {
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      if (call()["result"]["status"] == 0) ok.fetch_add(1);
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  return ok.load();
}

class Concurrency : public StoreTest {};

TEST_P(Concurrency, DuplicateRoundsAndCollectionsCountOnce) {
  TempFolder folder("voltara_store");
  gs::ServerConfig config;
  config.cycleSeconds = 600;
  config.pendingSeconds = 60;
  config.cycleAnchor = sys_days{2026y / December / 21};
  std::atomic<std::int64_t> nowSeconds{duration_cast<seconds>(config.cycleAnchor.time_since_epoch()).count() + 5};
  auto storage = OpenStore(folder.path() + "/server.db");
  ASSERT_TRUE(storage);
  gs::GameService service(config, *storage, [&] { return system_clock::time_point(seconds(nowSeconds.load())); });

  const std::string id = service.Handle("/Auth/signIn", Json{{"deviceId", "d"}})["userId"];
  const std::string score = "[8,8]";
  const Json round = {{"userId", id}, {"tournamentId", 1}, {"score", score}, {"c", proto::CheckValue(score)},
                      {"round", 1}, {"playtime", 10}, {"hammer", 0}};
  EXPECT_EQ(Together(16, [&] { return service.Handle("/Tournament/finishRound", round); }), 1);
  Json data = service.Handle("/Tournament/getTournamentData", Json{{"userId", id}});
  EXPECT_EQ(data["tournament"]["record"].dump(), "[16]");

  // Reads run beside writes: ranks and pages while other players sign in and post.
  std::atomic<int> failures{0};
  std::thread reader([&] {
    for (int i = 0; i < 200; ++i) {
      if (service.Handle("/Tournament/getLeaderboard", Json{{"begin", 0}})["result"]["status"] != 0) failures++;
    }
  });
  EXPECT_EQ(Together(16, [&] {
              const std::string other = service.Handle("/Auth/signIn", Json{{"deviceId", "x"}})["userId"];
              return service.Handle("/Leaderboard/postScore", Json{{"userId", other}, {"score", 77}});
            }),
            16);
  reader.join();
  EXPECT_EQ(failures.load(), 0);

  nowSeconds += 600;  // the next tournament: the result waits for collection
  EXPECT_EQ(Together(16, [&] { return service.Handle("/Tournament/collectTournamentReward", Json{{"userId", id}, {"tp", 0}}); }), 1);
  Json next = service.Handle("/Tournament/getTournamentData", Json{{"userId", id}});
  EXPECT_FALSE(next["tournament"].contains("tournamentResult"));
}

// One player's higher and lower best scores at the same moment: the highest is kept and the
// rank counters move once per real improvement (a player counted twice would push others down).
TEST_P(Concurrency, RacingBestScoresKeepTheHighestAndCountThePlayerOnce) {
  TempFolder folder("voltara_store");
  auto storage = OpenStore(folder.path() + "/server.db");
  ASSERT_TRUE(storage);
  gs::ServerConfig config;
  gs::GameService service(config, *storage, [] { return system_clock::now(); });
  auto signIn = [&](const char* device) -> std::string {
    return service.Handle("/Auth/signIn", Json{{"deviceId", device}})["userId"];
  };
  const std::string racer = signIn("racer"), steady = signIn("steady"), idle = signIn("idle");
  ASSERT_EQ(service.Handle("/Leaderboard/postScore", Json{{"userId", steady}, {"score", 20}})["result"]["status"], 0);
  std::atomic<int> next{0};
  EXPECT_EQ(Together(16, [&] {
              Json last;
              for (int i = 0; i < 4; ++i) {
                const int n = next.fetch_add(1);
                // 1..64 in a scrambled order, so rising and falling posts interleave
                last = service.Handle("/Leaderboard/postScore", Json{{"userId", racer}, {"score", 1 + (n * 37) % 64}});
                if (last["result"]["status"] != 0) return last;
              }
              return last;
            }),
            16);
  EXPECT_EQ(service.Handle("/Leaderboard/postScore", Json{{"userId", racer}, {"score", 3}})["topScore"], 64);
  EXPECT_EQ(service.Handle("/Leaderboard/getUserRank", Json{{"userId", racer}})["rank"], 1);
  EXPECT_EQ(service.Handle("/Leaderboard/getUserRank", Json{{"userId", steady}})["rank"], 2);
  EXPECT_EQ(service.Handle("/Leaderboard/getUserRank", Json{{"userId", idle}})["rank"], 3);
}

// Rounds keep coming from several threads while the results step runs: every entry that was
// stored is in the results, and a change refused after them leaves the entry as it was.
TEST_P(Concurrency, NoStoredRoundIsMissingFromTheResults) {
  TempFolder folder("voltara_store");
  const std::string file = folder.path() + "/server.db";
  auto storage = OpenStore(file, 8);
  ASSERT_TRUE(storage);
  constexpr std::int32_t kTid = 7;
  auto place = [](std::int64_t score) {
    return [score](gs::TournamentEntry& e) {
      e.placed = true;
      e.bestScore = score;
      e.record = {static_cast<std::int32_t>(score)};
      return true;
    };
  };
  ASSERT_TRUE(storage->UpdateEntry(kTid, "first", {}, place(5)));
  std::atomic<int> stored{0}, refused{0};
  std::atomic<bool> finalized{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      // Posts go on for a while after the results are written.
      for (int i = 0, after = 0; after < 20; ++i) {
        if (finalized.load()) ++after;
        const std::string key = "p" + std::to_string(t) + "-" + std::to_string(i);
        if (storage->UpdateEntry(kTid, key, {}, place(10 + i))) {
          stored++;
        } else {
          refused++;
        }
      }
    });
  }
  const auto deadline = steady_clock::now() + 20s;
  while (stored.load() < 60 && steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_TRUE(storage->FinalizeResults(kTid));
  finalized = true;
  for (auto& t : threads) t.join();
  EXPECT_GT(refused.load(), 0);

  const std::string store = IsPostgres() ? PgUrl() : file;
  const std::string placed = IsPostgres() ? "true" : "1";
  EXPECT_EQ(QueryStore(store, "SELECT COUNT(*) FROM entries WHERE tid = 7 AND placed = " + placed),
            StoreRows({std::to_string(stored.load() + 1) + "|"}));
  EXPECT_EQ(QueryStore(store, "SELECT COUNT(*) FROM entries e WHERE tid = 7 AND NOT EXISTS "
                              "(SELECT 1 FROM results r WHERE r.tid = e.tid AND r.key = e.key)"),
            StoreRows({"0|"}));
  // A later change of a stored entry is refused too and changes nothing.
  EXPECT_FALSE(storage->UpdateEntry(kTid, "first", {}, place(999)));
  std::optional<gs::TournamentEntry> entry;
  ASSERT_TRUE(storage->FindEntry(kTid, "first", entry));
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->bestScore, 5);
  // The next tournament takes rounds as before.
  EXPECT_TRUE(storage->UpdateEntry(kTid + 1, "first", {}, place(6)));
}

INSTANTIATE_TEST_SUITE_P(Stores, Concurrency, StoreBackends(), StoreBackendName);

}  // namespace
