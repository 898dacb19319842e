// Several voltara-server processes on one store, as a hosted server runs: the tournament's
// results are written once whichever process gets there first, a prize pays once when both
// processes take the claim at the same moment, and a process killed during a burst of score
// posts loses none that it acknowledged. On PostgreSQL also: the database restarts during play
// and the servers carry on without a restart.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "gameserver/GameService.h"
#include "protocol/CheckValue.h"
#include "protocol/TournamentModel.h"
#include "tests/gameserver/ServerClient.h"
#include "tests/gameserver/ServerSnapshot.h"
#include "tests/gameserver/StoreBackend.h"
#include "tests/support/PgCluster.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace std::chrono;
using proto::Json;

Json Params(std::initializer_list<std::pair<const char*, Json>> fields) {
  Json p = Json::object();
  p["appVersion"] = "1.0.0";
  p["bundleId"] = "com.voltara.game";
  for (const auto& [k, v] : fields) p[k] = v;
  return p;
}

std::string SignIn(ServerClient& client, const std::string& name) {
  auto reply = client.Post("/Auth/signIn", Params({{"deviceId", "device-" + name}}));
  EXPECT_EQ(reply.status(), 0) << reply.body.dump();
  const std::string id = reply.body.value("userId", "");
  EXPECT_EQ(client.Post("/User/signUp", Params({{"userId", id}, {"name", name}, {"avatar", 1}})).status(), 0);
  return id;
}

proto::TournamentModel Tournament(ServerClient& client, const std::string& id) {
  auto reply = client.Post("/Tournament/getTournamentData", Params({{"userId", id}}));
  EXPECT_EQ(reply.status(), 0) << reply.body.dump();
  return proto::TournamentModel::FromJson(reply.body["tournament"]).value_or(proto::TournamentModel{});
}

template <typename Pred>
proto::TournamentModel WaitFor(ServerClient& client, const std::string& id, Pred done, seconds limit = 10s) {
  const auto deadline = steady_clock::now() + limit;
  proto::TournamentModel t = Tournament(client, id);
  while (!done(t) && steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    t = Tournament(client, id);
  }
  return t;
}

// Runs call(i) on `n` threads released together; the statuses they got, in thread order.
template <typename Call>
std::vector<int> Together(int n, Call call) {
  std::atomic<bool> go{false};
  std::vector<int> statuses(static_cast<std::size_t>(n), -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) {
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      statuses[static_cast<std::size_t>(i)] = call(i);
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  return statuses;
}

int Count(const std::vector<int>& statuses, int status) {
  int n = 0;
  for (int s : statuses) n += s == status;
  return n;
}

std::string KeyOf(const std::string& id) { return gs::GameService::UserKey(id); }

class ManyProcesses : public StoreTest {
 protected:
  // Two servers on this test's store. On SQLite the second opens the first one's file.
  void StartTwo(const std::string& config) {
    a_ = std::make_unique<ServerProcess>(config, ServerArgs());
    ASSERT_TRUE(a_->ok()) << a_->error();
    b_ = std::make_unique<ServerProcess>(config, ServerArgs(a_->dbPath()));
    ASSERT_TRUE(b_->ok()) << b_->error();
  }
  ServerProcess& Server(int i) { return i % 2 == 0 ? *a_ : *b_; }
  const std::string& Store() const { return a_->dbPath(); }

  std::unique_ptr<ServerProcess> a_, b_;
};

TEST_P(ManyProcesses, ResultsAreWrittenOnceAndEachPrizePaysOnce) {
  StartTwo(R"({"tournament":{"cycleSeconds":4,"pendingSeconds":1,
      "prizeTable":[{"from":1,"to":1,"coin":500,"tp":30},{"from":2,"to":10,"coin":0,"tp":10}]}})");
  if (HasFatalFailure()) return;
  ServerClient ca(a_->host(), a_->port()), cb(b_->host(), b_->port());
  std::vector<std::string> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(SignIn(i % 2 ? cb : ca, "P" + std::to_string(i)));

  // A fresh tournament, so that every round fits in its three active seconds.
  const int first = Tournament(ca, ids[0]).id;
  auto t = WaitFor(ca, ids[0], [&](const proto::TournamentModel& m) { return m.id != first; });
  ASSERT_EQ(t.status, proto::TournamentServerStatus::Active);
  const int id = t.id;
  const char* scores[] = {"[4]", "[64]", "[16]", "[256]"};  // ranks 4, 2, 3, 1
  for (int i = 0; i < 4; ++i) {
    ServerClient& c = i % 2 ? cb : ca;
    const std::string score = scores[i];
    auto reply = c.Post("/Tournament/finishRound", Params({{"userId", ids[static_cast<std::size_t>(i)]},
                                                           {"tournamentId", id}, {"score", score},
                                                           {"c", proto::CheckValue(score)}, {"round", 1},
                                                           {"playtime", 100}, {"hammer", 0}}));
    ASSERT_EQ(reply.status(), 0) << reply.body.dump();
  }

  // Pending: both processes are asked for the results at the same moment, many times over.
  t = WaitFor(ca, ids[0], [&](const proto::TournamentModel& m) { return m.status != proto::TournamentServerStatus::Active; });
  ASSERT_EQ(t.id, id);
  auto reads = Together(16, [&](int i) {
    ServerClient c(Server(i).host(), Server(i).port());
    return c.Post("/Tournament/getTournamentData", Params({{"userId", ids[static_cast<std::size_t>(i % 4)]}})).status();
  });
  EXPECT_EQ(Count(reads, 0), 16);
  const std::string tid = std::to_string(id);
  EXPECT_EQ(QueryStore(Store(), "SELECT tid FROM finalized WHERE tid = " + tid), StoreRows({tid + "|"}));
  EXPECT_EQ(QueryStore(Store(), "SELECT key, rank FROM results WHERE tid = " + tid + " ORDER BY rank"),
            StoreRows({KeyOf(ids[3]) + "|1|", KeyOf(ids[1]) + "|2|", KeyOf(ids[2]) + "|3|", KeyOf(ids[0]) + "|4|"}));

  // The next tournament: every player claims the prize four times, spread over both processes.
  WaitFor(cb, ids[0], [&](const proto::TournamentModel& m) { return m.id != id; });
  auto claims = Together(16, [&](int i) {
    ServerClient c(Server(i / 4).host(), Server(i / 4).port());
    return c.Post("/Tournament/collectTournamentReward", Params({{"userId", ids[static_cast<std::size_t>(i % 4)]}, {"tp", 0}}))
        .status();
  });
  EXPECT_EQ(Count(claims, 0), 4);
  EXPECT_EQ(Count(claims, gs::kNothingToCollect), 12);
  const int gained[] = {10, 10, 10, 30};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(QueryStore(Store(), "SELECT tp FROM players WHERE key = '" + KeyOf(ids[static_cast<std::size_t>(i)]) + "'"),
              StoreRows({std::to_string(gained[i]) + "|"}))
        << "player " << i;
  }
  EXPECT_EQ(QueryStore(Store(), "SELECT SUM(tp), COUNT(*) FROM results r JOIN players p ON p.key = r.key "
                                "WHERE r.collected = " + std::string(IsPostgres() ? "true" : "1")),
            StoreRows({"60|4|"}));
}

TEST_P(ManyProcesses, AKilledProcessLosesNoAcknowledgedScore) {
  StartTwo("{}");
  if (HasFatalFailure()) return;
  constexpr int kThreads = 8;
  std::vector<std::string> ids;
  {
    ServerClient c(a_->host(), a_->port());
    for (int i = 0; i < kThreads; ++i) ids.push_back(SignIn(c, "K" + std::to_string(i)));
  }
  // Even threads post to the process that is killed, odd ones to the one that lives on. Each
  // posts rising scores and remembers the highest one answered with success.
  std::vector<std::int64_t> acknowledged(kThreads, 0);
  std::vector<int> failedAfterKill(kThreads, 0), okAfterKill(kThreads, 0);
  std::atomic<int> acksOnVictim{0};
  std::atomic<bool> killed{false}, stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ServerProcess& server = Server(i);
      auto client = std::make_unique<ServerClient>(server.host(), server.port());
      for (std::int64_t score = 1; !stop.load(); ++score) {
        const bool after = killed.load();
        auto reply = client->Post("/Leaderboard/postScore", Params({{"userId", ids[static_cast<std::size_t>(i)]}, {"score", score}}));
        if (reply.status() == 0) {
          EXPECT_EQ(reply.body["topScore"], score);
          acknowledged[static_cast<std::size_t>(i)] = score;
          if (i % 2 == 0) acksOnVictim++;
          okAfterKill[static_cast<std::size_t>(i)] += after;
        } else if (after) {
          failedAfterKill[static_cast<std::size_t>(i)]++;
          if (i % 2 == 0) {
            std::this_thread::sleep_for(5ms);  // nothing listens any more
            client = std::make_unique<ServerClient>(server.host(), server.port());
          }
        }
      }
    });
  }
  const auto deadline = steady_clock::now() + 20s;
  while (acksOnVictim.load() < 200 && steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  a_->Kill();
  killed = true;
  std::this_thread::sleep_for(300ms);
  stop = true;
  for (auto& t : threads) t.join();

  for (int i = 0; i < kThreads; ++i) {
    const auto row = QueryStore(Store(), "SELECT best_score FROM players WHERE key = '" + KeyOf(ids[static_cast<std::size_t>(i)]) + "'");
    ASSERT_EQ(row.size(), 1u) << row.at(0);
    EXPECT_GE(std::stoll(row[0]), acknowledged[static_cast<std::size_t>(i)]) << "thread " << i;
    EXPECT_GT(acknowledged[static_cast<std::size_t>(i)], 0) << "thread " << i;
    if (i % 2 == 0) {
      EXPECT_GT(failedAfterKill[static_cast<std::size_t>(i)], 0) << "the killed process still answered thread " << i;
    } else {
      EXPECT_GT(okAfterKill[static_cast<std::size_t>(i)], 0) << "the other process stopped answering thread " << i;
      EXPECT_EQ(failedAfterKill[static_cast<std::size_t>(i)], 0) << "thread " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, ManyProcesses, StoreBackends(), StoreBackendName);

// The database goes away under two running servers and comes back on the same address.
TEST(PostgresRestart, RequestsFailClearlyWhileTheDatabaseIsDownThenWorkAgain) {
  PgCluster cluster;  // its own, since this test stops it
  ASSERT_TRUE(cluster.ok()) << cluster.error();
  const std::string url = cluster.CreateDatabase();
  ASSERT_FALSE(url.empty()) << cluster.error();
  ServerProcess a("{}", {"--postgres", url}), b("{}", {"--postgres", url});
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(b.ok()) << b.error();
  ServerClient ca(a.host(), a.port()), cb(b.host(), b.port());
  const std::string id = SignIn(ca, "R");
  ASSERT_EQ(cb.Post("/Leaderboard/postScore", Params({{"userId", id}, {"score", 500}})).status(), 0);

  ASSERT_TRUE(cluster.Stop());
  httplib::Client health(a.host(), a.port());
  health.set_read_timeout(10);
  auto down = health.Get("/health");
  ASSERT_TRUE(down);
  EXPECT_EQ(down->status, 503);
  for (ServerClient* c : {&ca, &cb}) {
    for (const char* path : {"/Leaderboard/postScore", "/Leaderboard/getUserRank", "/Auth/signIn"}) {
      const auto start = steady_clock::now();
      auto reply = c->Post(path, Params({{"userId", id}, {"score", 900}, {"deviceId", "d"}}));
      EXPECT_LT(steady_clock::now() - start, 8s) << path;
      EXPECT_EQ(reply.http, 200) << path;
      EXPECT_EQ(reply.status(), gs::kStorageFailed) << path << ": " << reply.body.dump();
    }
  }

  ASSERT_TRUE(cluster.Start()) << cluster.error();
  auto up = health.Get("/health");
  ASSERT_TRUE(up);
  EXPECT_EQ(up->status, 200);
  for (ServerClient* c : {&ca, &cb}) {
    auto rank = c->Post("/Leaderboard/getUserRank", Params({{"userId", id}}));
    EXPECT_EQ(rank.status(), 0) << rank.body.dump();
    EXPECT_EQ(rank.body["rank"], 1);
  }
  auto posted = ca.Post("/Leaderboard/postScore", Params({{"userId", id}, {"score", 700}}));
  EXPECT_EQ(posted.status(), 0);
  EXPECT_EQ(posted.body["topScore"], 700);  // what was stored before the outage is still there
  EXPECT_EQ(cb.Post("/Leaderboard/postScore", Params({{"userId", id}, {"score", 600}})).body["topScore"], 700);

  EXPECT_EQ(a.Stop(), 0);
  EXPECT_EQ(b.Stop(), 0);
  for (ServerProcess* s : {&a, &b}) {
    const std::string log = s->LogText();
    EXPECT_NE(log.find("storage state=unreachable reason="), std::string::npos) << log;
    EXPECT_NE(log.find("storage state=reachable"), std::string::npos) << log;
    EXPECT_EQ(log.find(cluster.password()), std::string::npos) << "the log shows the database password";
    EXPECT_EQ(log.find("NOTICE"), std::string::npos) << "the database's notices are not log lines: " << log;
    EXPECT_NE(log.find("database postgresql host=127.0.0.1 port=" + std::to_string(cluster.port())), std::string::npos)
        << log;
  }
}

}  // namespace
