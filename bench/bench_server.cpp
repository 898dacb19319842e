// Drives voltara-server over loopback with 64 concurrent keep-alive clients, each a player posting
// best scores, reading its rank and posting tournament rounds, and prints the requests per second
// and the median and 99th-percentile latency. Usage: bench_server [seconds] [clients]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "protocol/CheckValue.h"
#include "protocol/RequestEnvelope.h"
#include "tests/support/ServerProcess.h"

namespace {

using proto::Json;
using Clock = std::chrono::steady_clock;

Json Post(httplib::Client& client, const char* path, const Json& params, bool* ok = nullptr) {
  auto res = client.Post(path, proto::RequestEnvelope::FormBody(params), "application/x-www-form-urlencoded");
  const bool good = res && res->status == 200;
  if (ok) *ok = good;
  return good ? Json::parse(res->body, nullptr, false) : Json();
}

std::string SignUp(httplib::Client& client, const std::string& name) {
  Json in = Post(client, "/Auth/signIn", Json{{"deviceId", name}});
  const std::string id = in.is_object() ? in.value("userId", "") : "";
  Post(client, "/User/signUp", Json{{"userId", id}, {"name", name}, {"avatar", 1}});
  return id;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int clients = argc > 2 ? std::max(1, std::atoi(argv[2])) : 64;
  ServerProcess server(R"({"threads":)" + std::to_string(clients + 8) + "}");
  if (!server.ok()) {
    std::fprintf(stderr, "bench_server: %s\n", server.error().c_str());
    return 1;
  }
  // A populated table: 5,000 players with best scores before the clock starts.
  {
    httplib::Client seed(server.host(), server.port());
    std::mt19937 rng(7);
    for (int i = 0; i < 5000; ++i) {
      const std::string id = SignUp(seed, "seed" + std::to_string(i));
      Post(seed, "/Leaderboard/postScore", Json{{"userId", id}, {"score", 1 + static_cast<int>(rng() % 1000000)}});
    }
  }
  const int tournament = [&] {
    httplib::Client c(server.host(), server.port());
    const std::string id = SignUp(c, "probe");
    Json data = Post(c, "/Tournament/getTournamentData", Json{{"userId", id}});
    return data.is_object() ? data["tournament"].value("id", 0) : 0;
  }();

  std::atomic<bool> go{false}, stop{false};
  std::atomic<long> failures{0};
  std::mutex merge;
  std::vector<double> all;
  std::vector<std::thread> threads;
  for (int t = 0; t < clients; ++t) {
    threads.emplace_back([&, t] {
      httplib::Client client(server.host(), server.port());
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      const std::string id = SignUp(client, "bench" + std::to_string(t));
      std::mt19937 rng(static_cast<unsigned>(t));
      std::vector<double> mine;
      mine.reserve(100000);
      int round = 1;
      while (!go.load()) std::this_thread::yield();
      while (!stop.load()) {
        const unsigned pick = rng() % 10;
        bool ok = false;
        const auto start = Clock::now();
        if (pick < 4) {
          Post(client, "/Leaderboard/postScore", Json{{"userId", id}, {"score", 1 + static_cast<int>(rng() % 1000000)}}, &ok);
        } else if (pick < 8) {
          Post(client, "/Leaderboard/getUserRank", Json{{"userId", id}}, &ok);
        } else if (round <= 4) {
          const std::string score = "[4,16,8,64]";
          Post(client, "/Tournament/finishRound",
               Json{{"userId", id}, {"tournamentId", tournament}, {"score", score}, {"c", proto::CheckValue(score)},
                    {"round", round}, {"playtime", 180}, {"hammer", 0}},
               &ok);
          ++round;
        } else {
          Post(client, "/Tournament/resetTournamentRecord", Json{{"userId", id}, {"tournamentId", tournament}}, &ok);
          round = 1;
        }
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!ok) failures.fetch_add(1);
      }
      std::lock_guard lock(merge);
      all.insert(all.end(), mine.begin(), mine.end());
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // every client signed in
  const auto begin = Clock::now();
  go = true;
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (auto& th : threads) th.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
  std::sort(all.begin(), all.end());
  auto pct = [&](double p) { return all.empty() ? 0.0 : all[std::min(all.size() - 1, static_cast<std::size_t>(p * all.size()))]; };
  std::printf("voltara-server, SQLite, %d clients over loopback, %.1f s, 5000 seeded players\n", clients, elapsed);
  std::printf("requests: %zu (%ld failed)\n", all.size(), failures.load());
  std::printf("requests per second: %.0f\n", static_cast<double>(all.size()) / elapsed);
  std::printf("latency median: %.2f ms, p99: %.2f ms, max: %.2f ms\n", pct(0.5), pct(0.99), all.empty() ? 0.0 : all.back());
  return failures.load() == 0 ? 0 : 1;
}
