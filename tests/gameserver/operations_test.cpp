// What hosting relies on: the health check follows the store, and every request leaves one
// key=value log line with method, path, status and time, never a user id or a query string.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <regex>
#include <thread>

#include "gameserver/GameService.h"
#include "gameserver/HttpServer.h"
#include "gameserver/SqliteStorage.h"
#include "protocol/RequestEnvelope.h"
#include "tests/gameserver/ServerClient.h"
#include "tests/support/ServerProcess.h"

namespace {

using proto::Json;

// A store that can be told to stop answering.
class SwitchedStore : public gs::SqliteStorage {
 public:
  SwitchedStore() : gs::SqliteStorage(":memory:") {}
  bool Ping() override { return up.load() && gs::SqliteStorage::Ping(); }
  std::atomic<bool> up{true};
};

TEST(ServerOperations, HealthFollowsTheStore) {
  gs::ServerConfig config;
  SwitchedStore store;
  ASSERT_TRUE(store.IsOpen()) << store.Error();
  gs::GameService service(config, store);
  gs::HttpServer server(config, service);
  const int port = server.Bind("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.Serve(); });
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(5);

  struct Case {
    bool up;
    int http, status;
  };
  for (const Case c : {Case{true, 200, 0}, Case{false, 503, gs::kStorageFailed}, Case{true, 200, 0}}) {
    store.up = c.up;
    auto res = client.Get("/health");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.http);
    const Json body = Json::parse(res->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << res->body;
    EXPECT_EQ(body["result"]["status"], c.status) << res->body;
  }
  server.Stop();
  serving.join();
}

TEST(ServerOperations, OneKeyValueLinePerRequestWithoutSecrets) {
  ServerProcess server;
  ASSERT_TRUE(server.ok()) << server.error();
  ServerClient client(server.host(), server.port());
  auto in = client.Post("/Auth/signIn", Json{{"deviceId", "d"}});
  const std::string id = in.body.value("userId", "");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(client.Post("/User/signUp", Json{{"userId", id}, {"name", "N"}, {"avatar", 0}}).http, 200);
  httplib::Client raw(server.host(), server.port());
  ASSERT_TRUE(raw.Get("/health?token=" + id));
  ASSERT_TRUE(raw.Post("/User/" + id, "x", "text/plain"));
  server.Stop();

  const std::string log = server.LogText();
  EXPECT_EQ(log.find(id), std::string::npos) << log;
  const std::regex line(R"(request method=(\w+) path=(\S+) status=(\d+) result=(-?\d+) ms=\d+\.\d\d)");
  // A line is written once its answer is out, so lines of different connections may come in
  // either order: compare them as a set.
  std::vector<std::string> expected = {"POST /Auth/signIn 200", "POST /User/signUp 200", "GET /health 200",
                                       "POST (unknown) 404"};
  std::vector<std::string> seen;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
    seen.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str());
  }
  std::sort(expected.begin(), expected.end());
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, expected) << log;
}

}  // namespace
