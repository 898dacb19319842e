// Drives voltara-server over loopback with 64 concurrent keep-alive clients over a tournament-day
// mix (sign-ins, best-score posts, world ranks, tournament data, round posts, tournament rank
// pages) and prints requests per second and the median and 99th-percentile latency; then the
// rank lookup time with 1,000,000 players bulk-loaded straight into the store.
//
// SQLite first, then one and four processes on a private PostgreSQL cluster (PgCluster.h).
//
//   bench_server [--seconds N] [--clients N] [--players N] [--only load|ranks|pg|pgranks] [--pg-pool N]
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gameserver/GameService.h"
#include "gameserver/PgStorage.h"
#include "gameserver/SqliteStorage.h"
#include "gameserver/Storage.h"
#include "protocol/CheckValue.h"
#include "protocol/RequestEnvelope.h"
#include "tests/support/PgCluster.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempFolder.h"

namespace {

using proto::Json;
using Clock = std::chrono::steady_clock;

struct Options {
  int seconds = 5;
  int clients = 64;
  int players = 1000000;
  std::string only;
  int pgPool = 0;  // connections per server process; 0 leaves the server's default
};

struct Endpoint {
  std::string host;
  int port = 0;
};

// Why requests failed, as "path: HTTP status / result status message", counted.
thread_local std::map<std::string, long> tFailures;

Json Post(httplib::Client& client, const char* path, const Json& params, bool* ok = nullptr) {
  auto res = client.Post(path, proto::RequestEnvelope::FormBody(params), "application/x-www-form-urlencoded");
  bool good = res && res->status == 200;
  Json body = res ? Json::parse(res->body, nullptr, false) : Json();
  const bool hasResult = body.is_object() && body["result"].is_object();
  good = good && hasResult && body["result"].value("status", -1) == 0;
  if (ok) {
    *ok = good;
    if (!good) {
      std::string why = std::string(path) + ": ";
      why += res ? "HTTP " + std::to_string(res->status) : "no answer (" + httplib::to_string(res.error()) + ")";
      if (hasResult) why += " / " + std::to_string(body["result"].value("status", -1)) + " " +
                            body["result"].value("message", "");
      ++tFailures[why];
    }
  }
  return body;
}

// A player that plays along: tries a few times, since a client without an id would only
// measure refusals (the failures are still counted and printed).
std::string SignUp(httplib::Client& client, const std::string& name) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    bool ok = false;
    Json in = Post(client, "/Auth/signIn", Json{{"deviceId", name}}, &ok);
    const std::string id = ok && in.is_object() ? in.value("userId", "") : "";
    if (id.empty()) continue;
    Post(client, "/User/signUp", Json{{"userId", id}, {"name", name}, {"avatar", 1}}, &ok);
    if (ok) return id;
  }
  return {};
}

// Endless best scores: most players stay in the thousands, a few reach millions.
std::int64_t BestScore(std::mt19937& rng) {
  std::lognormal_distribution<double> d(std::log(20000.0), 1.2);
  return std::clamp<std::int64_t>(static_cast<std::int64_t>(d(rng)), 1, 1000000000);
}

std::int64_t RoundScore(std::mt19937& rng) {
  std::lognormal_distribution<double> d(std::log(5000.0), 0.8);
  return std::clamp<std::int64_t>(static_cast<std::int64_t>(d(rng)), 0, 10000000);
}

// A round's score list: merge results (powers of two from 4), a few dozen of them.
std::string RoundList(std::mt19937& rng) {
  std::string text = "[";
  const int n = 5 + static_cast<int>(rng() % 40);
  for (int i = 0; i < n; ++i) {
    if (i) text += ',';
    text += std::to_string(1 << (2 + rng() % 10));
  }
  return text + "]";
}

double Percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0.0;
  return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())))];
}

// One run of the mix against `servers` (clients spread over them, as a balancer would).
void RunLoad(const std::string& title, const std::vector<Endpoint>& servers, const Options& o) {
  // A populated table: 5,000 players with best scores and tournament rounds before the clock.
  int tournament = 0;
  {
    httplib::Client seed(servers[0].host, servers[0].port);
    seed.set_keep_alive(true);
    seed.set_tcp_nodelay(true);
    std::mt19937 rng(7);
    for (int i = 0; i < 5000; ++i) {
      const std::string id = SignUp(seed, "seed" + std::to_string(i));
      Post(seed, "/Leaderboard/postScore", Json{{"userId", id}, {"score", BestScore(rng)}});
      if (i == 0) {
        Json data = Post(seed, "/Tournament/getTournamentData", Json{{"userId", id}});
        tournament = data.is_object() && data["tournament"].is_object() ? data["tournament"].value("id", 0) : 0;
      }
      if (i % 2 == 0) {
        const std::string score = RoundList(rng);
        Post(seed, "/Tournament/finishRound",
             Json{{"userId", id}, {"tournamentId", tournament}, {"score", score}, {"c", proto::CheckValue(score)},
                  {"round", 1}, {"playtime", 180}, {"hammer", 0}});
      }
    }
  }

  std::atomic<bool> go{false}, stop{false};
  std::atomic<long> failures{0};
  std::atomic<int> ready{0};
  std::mutex merge;
  std::vector<double> all;
  std::map<std::string, std::vector<double>> byKind;  // where the slow tail comes from
  std::map<std::string, long> why;
  std::vector<std::thread> threads;
  for (int t = 0; t < o.clients; ++t) {
    threads.emplace_back([&, t] {
      const Endpoint& at = servers[static_cast<std::size_t>(t) % servers.size()];
      httplib::Client client(at.host, at.port);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      client.set_read_timeout(10);
      const std::string id = SignUp(client, "bench" + std::to_string(t));
      std::mt19937 rng(static_cast<unsigned>(t) + 100);
      std::vector<double> mine;
      std::map<std::string, std::vector<double>> mineByKind;
      mine.reserve(200000);
      int round = 1;
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      while (!stop.load()) {
        const unsigned pick = rng() % 100;
        const char* kind = pick < 5    ? "sign-in"
                           : pick < 30 ? "best-score post"
                           : pick < 45 ? "world rank"
                           : pick < 65 ? "tournament data"
                           : pick < 85 ? "round post or retry"
                                       : "tournament rank page";
        bool ok = false;
        const auto start = Clock::now();
        if (pick < 5) {
          Post(client, "/Auth/signIn", Json{{"deviceId", "d" + std::to_string(rng())}}, &ok);
        } else if (pick < 30) {
          Post(client, "/Leaderboard/postScore", Json{{"userId", id}, {"score", BestScore(rng)}}, &ok);
        } else if (pick < 45) {
          Post(client, "/Leaderboard/getUserRank", Json{{"userId", id}}, &ok);
        } else if (pick < 65) {
          Post(client, "/Tournament/getTournamentData", Json{{"userId", id}}, &ok);
        } else if (pick < 85) {
          if (round <= 4) {
            const std::string score = RoundList(rng);
            Post(client, "/Tournament/finishRound",
                 Json{{"userId", id}, {"tournamentId", tournament}, {"score", score},
                      {"c", proto::CheckValue(score)}, {"round", round}, {"playtime", 180}, {"hammer", 0}},
                 &ok);
            ++round;
          } else {
            Post(client, "/Tournament/resetTournamentRecord", Json{{"userId", id}, {"tournamentId", tournament}}, &ok);
            round = 1;
          }
        } else {
          const int begin = rng() % 4 == 0 ? 50 * static_cast<int>(rng() % 20) : 0;
          Post(client, "/Tournament/getLeaderboard", Json{{"begin", begin}}, &ok);
        }
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        mineByKind[kind].push_back(mine.back());
        if (!ok) failures.fetch_add(1);
      }
      std::lock_guard lock(merge);
      all.insert(all.end(), mine.begin(), mine.end());
      for (auto& [kind, times] : mineByKind) byKind[kind].insert(byKind[kind].end(), times.begin(), times.end());
      for (const auto& [text, n] : tFailures) why[text] += n;
      tFailures.clear();
    });
  }
  while (ready.load() < o.clients) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto begin = Clock::now();
  go = true;
  std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
  stop = true;
  for (auto& th : threads) th.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
  std::sort(all.begin(), all.end());
  std::printf("%s: %d clients, %.1f s, 5000 seeded players\n", title.c_str(), o.clients, elapsed);
  std::printf("  requests %zu (%ld failed), %.0f req/s, latency p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", all.size(),
              failures.load(), static_cast<double>(all.size()) / elapsed, Percentile(all, 0.5),
              Percentile(all, 0.99), all.empty() ? 0.0 : all.back());
  for (auto& [kind, times] : byKind) {
    std::sort(times.begin(), times.end());
    std::printf("    %-22s %6zu requests, p50 %.2f ms, p99 %.2f ms\n", kind.c_str(), times.size(),
                Percentile(times, 0.5), Percentile(times, 0.99));
  }
  for (const auto& [text, n] : why) std::printf("    failed %ld× %s\n", n, text.c_str());
  std::fflush(stdout);
}

// The server's own time per request from its log lines ("path=P ... ms=T"), which leaves out
// the time a request waits in sockets and run queues before a server thread reads it.
void ServerSideTimes(const std::string& log) {
  std::map<std::string, std::vector<double>> byPath;
  std::size_t at = 0;
  while ((at = log.find("path=", at)) != std::string::npos) {
    const std::size_t end = log.find(' ', at);
    const std::size_t ms = log.find("ms=", at);
    const std::size_t line = log.find('\n', at);
    if (end == std::string::npos || ms == std::string::npos || ms > line) break;
    byPath[log.substr(at + 5, end - at - 5)].push_back(std::atof(log.c_str() + ms + 3));
    at = line;
  }
  for (auto& [path, times] : byPath) {
    if (times.size() < 100) continue;
    std::sort(times.begin(), times.end());
    std::printf("    in the server %-32s p50 %.2f ms, p99 %.2f ms\n", path.c_str(), Percentile(times, 0.5),
                Percentile(times, 0.99));
  }
}

// Timed rank lookups of random players on a loaded store.
void TimeRanks(const std::string& title, gs::Storage& store, const std::vector<std::string>& keys, std::int32_t tid) {
  std::mt19937 rng(17);
  for (const bool tournament : {false, true}) {
    std::vector<double> times;
    std::int64_t sum = 0;
    for (int i = 0; i < 2000; ++i) {
      const std::string& key = keys[rng() % keys.size()];
      std::int32_t rank = 0;
      const auto start = Clock::now();
      const bool ok = tournament ? store.TournamentRank(tid, key, rank) : store.WorldRank(key, rank);
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      if (!ok) {
        std::printf("  %s: rank lookup failed\n", title.c_str());
        return;
      }
      sum += rank;
    }
    std::sort(times.begin(), times.end());
    std::printf("  %s %s rank: p50 %.3f ms, p99 %.3f ms, max %.3f ms (mean rank %lld)\n", title.c_str(),
                tournament ? "tournament" : "world", Percentile(times, 0.5), Percentile(times, 0.99), times.back(),
                static_cast<long long>(sum / 2000));
  }
  std::fflush(stdout);
}

std::string Key(int i) { return gs::GameService::UserKey("player" + std::to_string(i)); }

// 1,000,000 players and as many entries of tournament 1 written in one transaction, then the
// store opened on the file (which rebuilds the rank counters from the rows).
void SqliteRanks(const Options& o) {
  TempFolder folder("voltara_bench_ranks");
  const std::string path = folder.path() + "/server.db";
  { gs::SqliteStorage schema(path); }
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  const auto loadStart = Clock::now();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* player = nullptr;
  sqlite3_stmt* entry = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO players (key, name, signed_up, best_score, best_at) VALUES (?1, ?2, 1, ?3, ?4)", -1,
                     &player, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO entries (tid, key, record, best_score, best_at, placed) VALUES (1, ?1, '[]', ?2, ?3, 1)",
                     -1, &entry, nullptr);
  std::mt19937 rng(5);
  std::vector<std::string> keys;
  keys.reserve(static_cast<std::size_t>(o.players));
  for (int i = 0; i < o.players; ++i) keys.push_back(Key(i));
  std::sort(keys.begin(), keys.end());  // key order: each insert lands at the end of the table
  for (int i = 0; i < o.players; ++i) {
    const std::string name = "p" + std::to_string(i);
    sqlite3_bind_text(player, 1, keys[static_cast<std::size_t>(i)].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(player, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(player, 3, BestScore(rng));
    sqlite3_bind_int64(player, 4, i);
    sqlite3_step(player);
    sqlite3_reset(player);
    std::int64_t total = 0;
    for (int r = 0; r < 4; ++r) total += RoundScore(rng);
    sqlite3_bind_text(entry, 1, keys[static_cast<std::size_t>(i)].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(entry, 2, total);
    sqlite3_bind_int64(entry, 3, i);
    sqlite3_step(entry);
    sqlite3_reset(entry);
  }
  sqlite3_finalize(player);
  sqlite3_finalize(entry);
  // Rows written behind the store's back: its counters no longer match and must be rebuilt.
  sqlite3_exec(db, "DELETE FROM rank_buckets", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  const double loadSeconds = std::chrono::duration<double>(Clock::now() - loadStart).count();

  // The plain count it replaces, for comparison.
  const auto countStart = Clock::now();
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM players WHERE best_score > 20000", -1, &count, nullptr);
  sqlite3_step(count);
  sqlite3_finalize(count);
  const double countMs = std::chrono::duration<double, std::milli>(Clock::now() - countStart).count();
  sqlite3_close(db);

  const auto openStart = Clock::now();
  gs::SqliteStorage store(path);
  const double openSeconds = std::chrono::duration<double>(Clock::now() - openStart).count();
  if (!store.IsOpen()) {
    std::printf("SQLite ranks: cannot open: %s\n", store.Error().c_str());
    return;
  }
  std::printf("SQLite ranks at %d players: loaded in %.1f s, counters rebuilt at open in %.2f s, "
              "one plain COUNT over the table %.1f ms\n",
              o.players, loadSeconds, openSeconds, countMs);
  TimeRanks("SQLite", store, keys, 1);
}

// The same on PostgreSQL: rows made by one INSERT ... SELECT each (log-normal scores), then a
// store opened on the database, which rebuilds the counters.
void PostgresRanks(PgCluster& pg, const Options& o) {
  const std::string url = pg.CreateDatabase();
  const std::string db = url.substr(url.rfind('/') + 1);
  { gs::PgStorage schema(url, 1); }
  const std::string n = std::to_string(o.players);
  const auto loadStart = Clock::now();
  const bool loaded =
      pg.Command(db,
                 "INSERT INTO players (key, name, signed_up, best_score, best_at) SELECT 'k' || i, 'p' || i, true, "
                 "LEAST(1000000000, GREATEST(1, exp(ln(20000) + 1.2 * sqrt(-2 * ln(1 - random())) * "
                 "cos(2 * pi() * random()))))::bigint, i FROM generate_series(0, " + n + " - 1) AS i") &&
      pg.Command(db,
                 "INSERT INTO entries (tid, key, best_score, best_at, placed) SELECT 1, 'k' || i, "
                 "(4 * exp(ln(5000) + 0.8 * sqrt(-2 * ln(1 - random())) * cos(2 * pi() * random())))::bigint, i, "
                 "true FROM generate_series(0, " + n + " - 1) AS i") &&
      pg.Command(db, "DELETE FROM rank_buckets") && pg.Command(db, "ANALYZE");
  if (!loaded) {
    std::printf("PostgreSQL ranks: bulk load failed: %s\n", pg.error().c_str());
    return;
  }
  const double loadSeconds = std::chrono::duration<double>(Clock::now() - loadStart).count();
  const auto countStart = Clock::now();
  pg.Command(db, "SELECT COUNT(*) FROM players WHERE best_score > 20000");
  const double countMs = std::chrono::duration<double, std::milli>(Clock::now() - countStart).count();
  const auto openStart = Clock::now();
  gs::PgStorage store(url, 4);
  const double openSeconds = std::chrono::duration<double>(Clock::now() - openStart).count();
  if (!store.IsOpen()) {
    std::printf("PostgreSQL ranks: cannot open: %s\n", store.Error().c_str());
    return;
  }
  std::printf("PostgreSQL ranks at %d players: loaded in %.1f s, counters rebuilt at open in %.2f s, "
              "one plain COUNT over the table %.1f ms (with its connection)\n",
              o.players, loadSeconds, openSeconds, countMs);
  std::vector<std::string> keys;
  keys.reserve(static_cast<std::size_t>(o.players));
  for (int i = 0; i < o.players; ++i) keys.push_back("k" + std::to_string(i));
  TimeRanks("PostgreSQL", store, keys, 1);
}

// Several identical server processes on one fresh database; the clients spread over them.
void PostgresLoad(PgCluster& pg, int processes, const std::string& config, const Options& o) {
  const std::string url = pg.CreateDatabase();
  std::vector<std::unique_ptr<ServerProcess>> servers;
  std::vector<Endpoint> endpoints;
  for (int i = 0; i < processes; ++i) {
    std::vector<std::string> args = {"--postgres", url};
    if (o.pgPool > 0) args.insert(args.end(), {"--pg-pool", std::to_string(o.pgPool)});
    servers.push_back(std::make_unique<ServerProcess>(config, args));
    if (!servers.back()->ok()) {
      std::printf("PostgreSQL load: %s\n", servers.back()->error().c_str());
      return;
    }
    endpoints.push_back({servers.back()->host(), servers.back()->port()});
  }
  RunLoad("PostgreSQL, " + std::to_string(processes) + (processes == 1 ? " process" : " processes"), endpoints, o);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--seconds") o.seconds = std::max(1, std::atoi(argv[i + 1]));
    if (flag == "--clients") o.clients = std::max(1, std::atoi(argv[i + 1]));
    if (flag == "--players") o.players = std::max(1000, std::atoi(argv[i + 1]));
    if (flag == "--only") o.only = argv[i + 1];
    if (flag == "--pg-pool") o.pgPool = std::max(1, std::atoi(argv[i + 1]));
  }
  const std::string threads = R"({"threads":)" + std::to_string(o.clients + 8) + "}";
  if (o.only.empty() || o.only == "load") {
    ServerProcess server(threads);
    if (!server.ok()) {
      std::fprintf(stderr, "bench_server: %s\n", server.error().c_str());
      return 1;
    }
    RunLoad("SQLite, 1 process", {{server.host(), server.port()}}, o);
    ServerSideTimes(server.LogText());
  }
  if (o.only.empty() || o.only == "ranks") SqliteRanks(o);
  if (o.only.empty() || o.only == "pg" || o.only == "pgranks") {
    PgCluster& pg = PgCluster::Shared();
    if (!pg.ok()) {
      std::printf("PostgreSQL: %s\n", pg.error().c_str());
      return 1;
    }
    if (o.only != "pgranks") {
      // Each process keeps fewer connections when there are several, so the database is not
      // asked for more than it allows.
      PostgresLoad(pg, 1, threads, o);
      PostgresLoad(pg, 4, R"({"threads":)" + std::to_string(o.clients / 4 + 8) + "}", o);
    }
    if (o.only != "pg") PostgresRanks(pg, o);
  }
  return 0;
}
