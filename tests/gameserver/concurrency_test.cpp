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

INSTANTIATE_TEST_SUITE_P(Stores, Concurrency, StoreBackends(), StoreBackendName);

}  // namespace
