// Drives voltara-server over loopback with 64 concurrent keep-alive clients over a tournament-day
// mix (sign-ins, best-score posts, world ranks, tournament data, round posts, tournament rank
// pages) and prints requests per second and the median and 99th-percentile latency; then the
// rank lookup time with 1,000,000 players bulk-loaded straight into the store.
//
// SQLite first, then one and four processes on a private PostgreSQL cluster (PgCluster.h).
//
//   bench_server [--seconds N] [--clients N] [--players N] [--only load|ranks|pg|pgranks] [--pg-pool N]
#include <httplib.h>
#include <sys/resource.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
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
  int clientProcs = 4;
  // Cores given to each part when pinned (--pin 1): each server process its own `serverCpus`,
  // the client processes `clientCpusWanted` together, PostgreSQL the rest. The sets stay the
  // same for one and four server processes, so four get four times the server cores and
  // nothing else.
  bool pin = true;
  bool statements = false;  // print PostgreSQL's time per statement (pg_stat_statements)
  int serverCpus = 1;
  int clientCpusWanted = 4;
  std::vector<int> clientCpus, pgCpus;
  std::vector<std::vector<int>> serverCpuSets;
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

// The kinds of request in the mix, in the order of their share of it.
const std::vector<const char*> kKinds = {"sign-in",         "best-score post",     "world rank",
                                         "tournament data", "round post or retry", "tournament rank page"};

struct ClientTimes {
  std::vector<std::vector<double>> byKind = std::vector<std::vector<double>>(kKinds.size());
  std::map<std::string, long> why;
  long failures = 0;
  double elapsed = 0.0;  // seconds from the start signal until the last client stopped
};

// Binds the calling process (and the threads it starts afterwards) to `cpus`; nothing when empty.
void PinSelf(const std::vector<int>& cpus) {
  if (cpus.empty()) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c : cpus) CPU_SET(c, &set);
  sched_setaffinity(0, sizeof set, &set);
}

// Binds every thread of process `pid` to `cpus`.
void PinProcess(pid_t pid, const std::vector<int>& cpus) {
  if (cpus.empty() || pid <= 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c : cpus) CPU_SET(c, &set);
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    sched_setaffinity(std::atoi(task.path().filename().c_str()), sizeof set, &set);
  }
}

std::string CpuList(const std::vector<int>& cpus) {
  if (cpus.empty()) return "any";
  std::string text;
  for (std::size_t i = 0; i < cpus.size(); ++i) {
    std::size_t j = i;
    while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) ++j;
    if (!text.empty()) text += ',';
    text += std::to_string(cpus[i]);
    if (j > i) text += "-" + std::to_string(cpus[j]);
    i = j;
  }
  return text;
}

bool WriteAll(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool ReadAll(int fd, void* data, std::size_t n) {
  char* p = static_cast<char*>(data);
  while (n > 0) {
    const ssize_t r = read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

void WriteTimes(int fd, const ClientTimes& t) {
  WriteAll(fd, &t.elapsed, sizeof t.elapsed);
  WriteAll(fd, &t.failures, sizeof t.failures);
  for (const auto& times : t.byKind) {
    const std::uint64_t n = times.size();
    WriteAll(fd, &n, sizeof n);
    WriteAll(fd, times.data(), n * sizeof(double));
  }
  const std::uint64_t reasons = t.why.size();
  WriteAll(fd, &reasons, sizeof reasons);
  for (const auto& [text, count] : t.why) {
    const std::uint64_t length = text.size();
    WriteAll(fd, &length, sizeof length);
    WriteAll(fd, text.data(), length);
    WriteAll(fd, &count, sizeof count);
  }
}

// Adds one child's report to `total`; a cut-off report adds what arrived whole.
void ReadTimes(int fd, ClientTimes& total) {
  double elapsed = 0;
  long failures = 0;
  if (!ReadAll(fd, &elapsed, sizeof elapsed) || !ReadAll(fd, &failures, sizeof failures)) return;
  total.elapsed = std::max(total.elapsed, elapsed);
  total.failures += failures;
  for (auto& times : total.byKind) {
    std::uint64_t n = 0;
    if (!ReadAll(fd, &n, sizeof n) || n > (std::uint64_t{1} << 28)) return;
    std::vector<double> part(n);
    if (!ReadAll(fd, part.data(), n * sizeof(double))) return;
    times.insert(times.end(), part.begin(), part.end());
  }
  std::uint64_t reasons = 0;
  if (!ReadAll(fd, &reasons, sizeof reasons)) return;
  for (std::uint64_t i = 0; i < reasons && i < 10000; ++i) {
    std::uint64_t length = 0;
    if (!ReadAll(fd, &length, sizeof length) || length > 100000) return;
    std::string text(length, '\0');
    long count = 0;
    if (!ReadAll(fd, text.data(), length) || !ReadAll(fd, &count, sizeof count)) return;
    total.why[text] += count;
  }
}

// The clients `ids` (numbers among all clients) of one client process: each signs up, then all
// wait until `goFd` closes and play the mix for the run's seconds. `readyFd` gets one byte once
// every client is ready.
ClientTimes RunClients(const std::vector<Endpoint>& servers, const std::vector<int>& ids, int tournament, int goFd,
                       int readyFd, const Options& o) {
  std::atomic<bool> go{false}, stop{false};
  std::atomic<int> ready{0};
  std::mutex merge;
  ClientTimes result;
  std::vector<std::thread> threads;
  for (int t : ids) {
    threads.emplace_back([&, t] {
      const Endpoint& at = servers[static_cast<std::size_t>(t) % servers.size()];
      httplib::Client client(at.host, at.port);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      client.set_read_timeout(10);
      const std::string id = SignUp(client, "bench" + std::to_string(t));
      std::mt19937 rng(static_cast<unsigned>(t) + 100);
      ClientTimes mine;
      int round = 1;
      // The wait for the start may outlast the server's keep-alive time: the first request of
      // the run opens a fresh connection instead of finding this one closed.
      client.stop();
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      while (!stop.load()) {
        const unsigned pick = rng() % 100;
        const std::size_t kind = pick < 5 ? 0 : pick < 30 ? 1 : pick < 45 ? 2 : pick < 65 ? 3 : pick < 85 ? 4 : 5;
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
        mine.byKind[kind].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!ok) ++mine.failures;
      }
      std::lock_guard lock(merge);
      for (std::size_t k = 0; k < kKinds.size(); ++k) {
        result.byKind[k].insert(result.byKind[k].end(), mine.byKind[k].begin(), mine.byKind[k].end());
      }
      result.failures += mine.failures;
      for (const auto& [text, n] : tFailures) result.why[text] += n;
      tFailures.clear();
    });
  }
  while (ready.load() < static_cast<int>(ids.size())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const char byte = 'r';
  WriteAll(readyFd, &byte, 1);
  char ignored = 0;
  while (read(goFd, &ignored, 1) < 0 && errno == EINTR) {
  }
  const auto begin = Clock::now();
  go = true;
  std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
  stop = true;
  for (auto& th : threads) th.join();
  result.elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
  return result;
}

// CPU seconds (user + system) a process has used so far, from /proc; 0 when it is gone.
double CpuSecondsOf(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0.0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::atof(field.c_str());
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The processes whose parent is `parent` (PostgreSQL's backends under its postmaster).
std::vector<int> ChildrenOf(int parent) {
  std::vector<int> pids;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::ifstream in(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string state;
    int ppid = 0;
    if (fields >> state >> ppid && ppid == parent) pids.push_back(std::atoi(name.c_str()));
  }
  return pids;
}

// The processes whose CPU time a run reports besides its client processes.
struct Watched {
  std::vector<int> servers;
  int postmaster = 0;  // 0 on SQLite
};

// CPU seconds of the servers and of PostgreSQL (postmaster and every backend) at this moment.
std::pair<double, double> CpuNow(const Watched& w) {
  double servers = 0, database = 0;
  for (int pid : w.servers) servers += CpuSecondsOf(pid);
  if (w.postmaster > 0) {
    database = CpuSecondsOf(w.postmaster);
    for (int pid : ChildrenOf(w.postmaster)) database += CpuSecondsOf(pid);
  }
  return {servers, database};
}

// The headline figures of one run.
struct LoadFigures {
  double rps = 0, p50 = 0, p99 = 0;
};

// One run of the mix against `servers` (clients spread over them, as a balancer would).
// `during` runs beside the clients from their start until they stop (when given).
LoadFigures RunLoad(const std::string& title, const std::vector<Endpoint>& servers, const Options& o,
                    const Watched& watched = {}, const std::function<void(const std::atomic<bool>&)>& during = {}) {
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

  // The clients run in `clientProcs` forked processes (each on the client's cores when pinned),
  // so that one client process's own limits (its allocator, its scheduler share) do not cap
  // what the servers are measured at. Each child reports its times through a pipe.
  const int procs = std::clamp(o.clientProcs, 1, o.clients);
  int go[2];
  if (pipe(go) != 0) {
    std::printf("%s: pipe failed\n", title.c_str());
    return {};
  }
  std::vector<pid_t> children;
  std::vector<int> reports;
  for (int g = 0; g < procs; ++g) {
    int report[2];
    if (pipe(report) != 0) break;
    const pid_t pid = fork();
    if (pid < 0) {
      close(report[0]);
      close(report[1]);
      break;
    }
    if (pid == 0) {
      close(go[1]);
      close(report[0]);
      PinSelf(o.clientCpus);
      std::vector<int> mine;
      for (int t = g; t < o.clients; t += procs) mine.push_back(t);
      const ClientTimes times = RunClients(servers, mine, tournament, go[0], report[1], o);
      WriteTimes(report[1], times);
      _exit(0);  // no destructor of the parent's objects (temporary folders, servers) runs here
    }
    close(report[1]);
    children.push_back(pid);
    reports.push_back(report[0]);
  }
  close(go[0]);
  // Every child has signed up its players and waits; closing the pipe starts them all at once.
  for (int fd : reports) {
    char ready = 0;
    if (read(fd, &ready, 1) != 1) std::printf("%s: a client process did not get ready\n", title.c_str());
  }
  const auto cpuBefore = CpuNow(watched);
  rusage clientsBefore{};
  getrusage(RUSAGE_CHILDREN, &clientsBefore);
  close(go[1]);
  std::atomic<bool> done{false};
  std::thread beside;
  if (during) beside = std::thread([&] { during(done); });
  ClientTimes total;
  for (int fd : reports) {
    ReadTimes(fd, total);
    close(fd);
  }
  const auto cpuAfter = CpuNow(watched);
  done = true;
  if (beside.joinable()) beside.join();
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  rusage clientsAfter{};
  getrusage(RUSAGE_CHILDREN, &clientsAfter);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  // The children's sign-ups before the start are in this too; they are short beside the run.
  const double clientCpu = seconds(clientsAfter.ru_utime) + seconds(clientsAfter.ru_stime) -
                           seconds(clientsBefore.ru_utime) - seconds(clientsBefore.ru_stime);

  std::vector<double> all;
  for (const auto& times : total.byKind) all.insert(all.end(), times.begin(), times.end());
  std::sort(all.begin(), all.end());
  const double elapsed = std::max(total.elapsed, 1e-3);
  std::printf("%s: %d clients in %d processes, %.1f s, 5000 seeded players\n", title.c_str(), o.clients,
              static_cast<int>(children.size()), elapsed);
  std::printf("  requests %zu (%ld failed), %.0f req/s, latency p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", all.size(),
              total.failures, static_cast<double>(all.size()) / elapsed, Percentile(all, 0.5), Percentile(all, 0.99),
              all.empty() ? 0.0 : all.back());
  for (std::size_t k = 0; k < kKinds.size(); ++k) {
    auto& times = total.byKind[k];
    if (times.empty()) continue;
    std::sort(times.begin(), times.end());
    std::printf("    %-22s %6zu requests, p50 %.2f ms, p99 %.2f ms\n", kKinds[k], times.size(), Percentile(times, 0.5),
                Percentile(times, 0.99));
  }
  for (const auto& [text, n] : total.why) std::printf("    failed %ld× %s\n", n, text.c_str());
  // Where the time goes: cores kept busy on average by each part, and CPU per request.
  const double n = std::max<double>(1.0, static_cast<double>(all.size()));
  std::printf("    CPU in cores: clients %.2f, servers %.2f", clientCpu / elapsed, (cpuAfter.first - cpuBefore.first) / elapsed);
  if (watched.postmaster > 0) std::printf(", PostgreSQL %.2f", (cpuAfter.second - cpuBefore.second) / elapsed);
  std::printf("; per request: servers %.0f us", 1e6 * (cpuAfter.first - cpuBefore.first) / n);
  if (watched.postmaster > 0) std::printf(", PostgreSQL %.0f us", 1e6 * (cpuAfter.second - cpuBefore.second) / n);
  std::printf("\n");
  std::fflush(stdout);
  return {static_cast<double>(all.size()) / elapsed, Percentile(all, 0.5), Percentile(all, 0.99)};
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

// Several identical server processes on one fresh database; the clients spread over them. Every
// process has the same configuration (threads, pool, cores) whether it runs alone or with others.
LoadFigures PostgresLoad(PgCluster& pg, int processes, const std::string& config, const Options& o) {
  const std::string url = pg.CreateDatabase();
  std::vector<std::unique_ptr<ServerProcess>> servers;
  std::vector<Endpoint> endpoints;
  Watched watched;
  watched.postmaster = pg.ServerPid();
  for (int i = 0; i < processes; ++i) {
    std::vector<std::string> args = {"--postgres", url};
    if (o.pgPool > 0) args.insert(args.end(), {"--pg-pool", std::to_string(o.pgPool)});
    servers.push_back(std::make_unique<ServerProcess>(config, args));
    if (!servers.back()->ok()) {
      std::printf("PostgreSQL load: %s\n", servers.back()->error().c_str());
      return {};
    }
    if (!o.serverCpuSets.empty()) PinProcess(servers.back()->pid(), o.serverCpuSets[static_cast<std::size_t>(i)]);
    endpoints.push_back({servers.back()->host(), servers.back()->port()});
    watched.servers.push_back(servers.back()->pid());
  }
  // Backends are started for the servers' connections after this, and inherit the cores.
  if (!o.pgCpus.empty()) {
    PinProcess(watched.postmaster, o.pgCpus);
    for (int pid : ChildrenOf(watched.postmaster)) PinProcess(pid, o.pgCpus);
  }
  const std::string db = url.substr(url.rfind('/') + 1);
  if (o.statements) pg.Command(db, "CREATE EXTENSION IF NOT EXISTS pg_stat_statements") &&
                        pg.Command(db, "SELECT pg_stat_statements_reset()");
  // What the busy backends wait for, sampled every 20 ms while the clients run.
  std::map<std::string, long> waits;
  long samples = 0;
  auto sample = [&](const std::atomic<bool>& done) {
    while (!done.load()) {
      for (const std::string& row : pg.Rows(db, "SELECT COALESCE(wait_event_type || ':' || wait_event, 'CPU') FROM "
                                                "pg_stat_activity WHERE datname = current_database() AND state = "
                                                "'active' AND pid <> pg_backend_pid()")) {
        ++waits[row];
      }
      ++samples;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  const LoadFigures figures =
      RunLoad("PostgreSQL, " + std::to_string(processes) + (processes == 1 ? " process" : " processes"), endpoints, o,
              watched, o.statements ? std::function<void(const std::atomic<bool>&)>(sample) : nullptr);
  if (o.statements && samples > 0) {
    std::printf("      busy backends on average (by what they wait for):");
    for (const auto& [what, n] : waits) std::printf(" %s %.2f", what.c_str(), static_cast<double>(n) / samples);
    std::printf("\n");
  }
  if (o.statements) {
    // Where the database's time goes, by statement.
    for (const std::string& row : pg.Rows(db, "SELECT calls, round(total_exec_time::numeric, 1), "
                                              "round(mean_exec_time::numeric * 1000, 1), left(regexp_replace(query, "
                                              "'\\s+', ' ', 'g'), 150) FROM pg_stat_statements ORDER BY "
                                              "total_exec_time DESC LIMIT 14")) {
      std::printf("      calls/total ms/mean us: %s\n", row.c_str());
    }
  }
  return figures;
}

// The cores of each part when pinned; leaves everything unpinned when the machine is too small.
void PlanCores(Options& o) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  const int servers = 4 * o.serverCpus;
  if (!o.pin || cores - servers - o.clientCpusWanted < 2) {
    if (o.pin) std::printf("not pinned: %d cores are too few for the plan\n", cores);
    o.pin = false;
    return;
  }
  int next = 0;
  const int database = cores - servers - o.clientCpusWanted;
  for (int i = 0; i < database; ++i) o.pgCpus.push_back(next++);
  for (int i = 0; i < o.clientCpusWanted; ++i) o.clientCpus.push_back(next++);
  for (int s = 0; s < 4; ++s) {
    o.serverCpuSets.emplace_back();
    for (int i = 0; i < o.serverCpus; ++i) o.serverCpuSets.back().push_back(next++);
  }
  std::printf("pinned on %d cores: PostgreSQL %s, %d client processes %s, server processes", cores,
              CpuList(o.pgCpus).c_str(), o.clientProcs, CpuList(o.clientCpus).c_str());
  for (const auto& set : o.serverCpuSets) std::printf(" %s", CpuList(set).c_str());
  std::printf(" (each its own)\n");
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The machine's load average, printed beside the figures (other work on it skews them).
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  int runs = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--seconds") o.seconds = std::max(1, std::atoi(argv[i + 1]));
    if (flag == "--clients") o.clients = std::max(1, std::atoi(argv[i + 1]));
    if (flag == "--players") o.players = std::max(1000, std::atoi(argv[i + 1]));
    if (flag == "--only") o.only = argv[i + 1];
    if (flag == "--pg-pool") o.pgPool = std::max(1, std::atoi(argv[i + 1]));
    if (flag == "--client-procs") o.clientProcs = std::max(1, std::atoi(argv[i + 1]));
    if (flag == "--client-cpus") o.clientCpusWanted = std::max(1, std::atoi(argv[i + 1]));
    if (flag == "--server-cpus") o.serverCpus = std::max(1, std::atoi(argv[i + 1]));
    if (flag == "--pin") o.pin = std::atoi(argv[i + 1]) != 0;
    if (flag == "--statements") o.statements = std::atoi(argv[i + 1]) != 0;
    if (flag == "--runs") runs = std::clamp(std::atoi(argv[i + 1]), 1, 20);
  }
  std::printf("load average before: %s\n", LoadAverage().c_str());
  // Every server process gets a thread per client connection it may hold, the same whether
  // it runs alone or with three others.
  const std::string threads = R"({"threads":)" + std::to_string(o.clients + 8) + "}";
  if (o.only.empty() || o.only == "load") {
    ServerProcess server(threads);
    if (!server.ok()) {
      std::fprintf(stderr, "bench_server: %s\n", server.error().c_str());
      return 1;
    }
    RunLoad("SQLite, 1 process", {{server.host(), server.port()}}, o, Watched{{server.pid()}, 0});
    ServerSideTimes(server.LogText());
  }
  if (o.only.empty() || o.only == "ranks") SqliteRanks(o);
  if (o.only.empty() || o.only == "pg" || o.only == "pg1" || o.only == "pg4" || o.only == "pgranks") {
    if (o.statements) setenv("VOLTARA_PG_OPTIONS", "-c shared_preload_libraries=pg_stat_statements -c pg_stat_statements.track=top", 1);
    PgCluster& pg = PgCluster::Shared();
    if (!pg.ok()) {
      std::printf("PostgreSQL: %s\n", pg.error().c_str());
      return 1;
    }
    if (o.only != "pgranks") {
      PlanCores(o);
      std::map<int, std::vector<LoadFigures>> figures;
      for (int run = 0; run < runs; ++run) {
        for (int processes : {1, 4}) {
          if ((o.only == "pg1" && processes != 1) || (o.only == "pg4" && processes != 4)) continue;
          figures[processes].push_back(PostgresLoad(pg, processes, threads, o));
        }
      }
      std::printf("PostgreSQL summary over %d run(s) (medians), load average after: %s\n", runs,
                  LoadAverage().c_str());
      std::map<int, double> rps;
      for (auto& [processes, list] : figures) {
        std::vector<double> r, p50, p99;
        for (const auto& f : list) {
          r.push_back(f.rps);
          p50.push_back(f.p50);
          p99.push_back(f.p99);
        }
        rps[processes] = Median(r);
        std::printf("  %d process%s: %.0f req/s, p50 %.2f ms, p99 %.2f ms\n", processes, processes == 1 ? "" : "es",
                    Median(r), Median(p50), Median(p99));
      }
      if (rps.count(1) && rps.count(4) && rps[1] > 0) {
        std::printf("  4 processes / 1 process: %.2fx\n", rps[4] / rps[1]);
      }
    }
    if (o.only != "pg" && o.only != "pg1" && o.only != "pg4") PostgresRanks(pg, o);
  }
  return 0;
}
