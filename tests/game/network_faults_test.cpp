// The client against a loopback server that misbehaves on purpose: each fault ends in exactly one
// callback with the failure value, and nothing waits for ever.
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "network_fixture.h"
#include "protocol/RequestEnvelope.h"
#include "tests/support/LogLines.h"

namespace network_test {
namespace {

enum class Fault { Ok, Silent, Http500, NotJson, NullResult, NoResult, Status3 };

// Answers every POST as the current fault says, and keeps the last body it received.
class FaultServer {
 public:
  FaultServer() {
    server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        lastBody_ = req.body;
        lastPath_ = req.path;
      }
      ++requests_;
      switch (fault.load()) {
        case Fault::Ok:
          res.set_content(R"({"result":{"status":0},"rank":7,"topScore":1200,"leaderboard":[]})", "application/json");
          break;
        case Fault::Silent:
          // Never answers in time: holds the connection until the test ends.
          for (int i = 0; i < 300 && !stopping_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          res.set_content(R"({"result":{"status":0}})", "application/json");
          break;
        case Fault::Http500:
          res.status = 500;
          res.set_content(R"({"result":{"status":0},"rank":1,"leaderboard":[]})", "application/json");
          break;
        case Fault::NotJson:
          res.set_content("<html>Service Unavailable</html>", "text/html");
          break;
        case Fault::NullResult:
          res.set_content(R"({"result":null,"rank":1,"leaderboard":[]})", "application/json");
          break;
        case Fault::NoResult:
          res.set_content(R"({"rank":1,"leaderboard":[]})", "application/json");
          break;
        case Fault::Status3:
          res.set_content(R"({"result":{"status":3,"message":"refused"},"rank":1,"leaderboard":[]})", "application/json");
          break;
      }
    });
    server_.set_keep_alive_max_count(1);  // closes each connection, so stop() never waits on one
    server_.set_read_timeout(1, 0);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FaultServer() {
    stopping_ = true;
    server_.stop();
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string LastBody() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastBody_;
  }
  std::string LastPath() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastPath_;
  }
  int Requests() const { return requests_; }

  std::atomic<Fault> fault{Fault::Ok};

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::string lastBody_;
  std::string lastPath_;
};

class NetworkFaults : public NetworkFixture {
 protected:
  void SetUp() override {
    NetworkFixture::SetUp();
    StartApp(server.Url(), std::make_unique<StandInAuthSdk>(StandInAuthSdk::Script{}));
    server.fault = Fault::Ok;
    ASSERT_TRUE(PumpIdle());  // signed in and up against the healthy server
    ASSERT_TRUE(net->isInitialized);
  }
  FaultServer server;
};

TEST_F(NetworkFaults, EveryFaultCallsBackOnceWithFailure) {
  struct Case {
    Fault fault;
    const char* name;
  };
  const Case cases[] = {{Fault::Silent, "no answer in time"}, {Fault::Http500, "HTTP 500 with a JSON body"},
                        {Fault::NotJson, "a body that is not JSON"}, {Fault::NullResult, "result null"},
                        {Fault::NoResult, "result missing"},         {Fault::Status3, "status 3"}};
  net->requestTimeoutSeconds = 0.4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.fault = c.fault;
    GameData::Instance()->SetRank(5);
    int boolCalls = 0, listCalls = 0, rankEvents = 0;
    bool boolValue = true, listEmpty = false;
    const auto rankId = NetworkManager::OnRankChanged.Subscribe([&] { ++rankEvents; });
    net->IsAdmin([&](bool ok) {
      ++boolCalls;
      boolValue = ok;
    });
    net->GetLeaderboard([&](auto rows) {
      ++listCalls;
      listEmpty = !rows.has_value();
    });
    net->GetUserRank();
    ASSERT_TRUE(PumpIdle(5.0));
    PumpUntil([] { return false; }, 0.1);  // nothing arrives late
    NetworkManager::OnRankChanged.Unsubscribe(rankId);
    EXPECT_EQ(boolCalls, 1);
    EXPECT_FALSE(boolValue);
    EXPECT_EQ(listCalls, 1);
    EXPECT_TRUE(listEmpty);
    EXPECT_EQ(rankEvents, 0);
    EXPECT_EQ(GameData::Instance()->Rank(), 5);  // no failed answer wrote a rank
    EXPECT_EQ(LumWebRequest::Instance()->InFlight(), 0u);
  }
  // A healthy answer afterwards still works: status 0 without a message is success.
  server.fault = Fault::Ok;
  bool admin = false;
  net->IsAdmin([&](bool ok) { admin = ok; });
  ASSERT_TRUE(PumpIdle());
  EXPECT_TRUE(admin);
}

TEST_F(NetworkFaults, OfflineCallsBackBeforePostReturns) {
  eng::Device().reachable = false;
  const int before = server.Requests();
  int calls = 0;
  bool gotText = true;
  std::optional<int> handle = LumWebRequest::Instance()->POST(
      server.Url() + "/Editor/IsAdmin", {{"params", "e30="}},
      [&](std::optional<std::string> text) {
        ++calls;
        gotText = text.has_value();
      },
      15);
  EXPECT_EQ(calls, 1);  // already, before POST returned
  EXPECT_FALSE(gotText);
  EXPECT_FALSE(handle.has_value());

  // Through the operations too: one false callback each, no request leaves the machine.
  int adminCalls = 0;
  net->IsAdmin([&](bool ok) { adminCalls += ok ? 100 : 1; });
  EXPECT_EQ(adminCalls, 1);
  int finishCalls = 0;
  net->FinishTournament({4, 16}, 1, 100, 0, [&](bool ok) { finishCalls += ok ? 100 : 1; });
  ASSERT_TRUE(PumpIdle());
  EXPECT_EQ(finishCalls, 1);
  EXPECT_EQ(server.Requests(), before);
}

TEST_F(NetworkFaults, RequestCarriesOneParamsFieldWithTheFieldsInOrder) {
  ASSERT_TRUE(PumpIdle());
  bool done = false;
  net->IsAdmin([&](bool) { done = true; });
  ASSERT_TRUE(PumpUntil([&] { return done; }));
  EXPECT_EQ(server.LastPath(), "/Editor/IsAdmin");
  const std::string body = server.LastBody();
  ASSERT_EQ(body.rfind("params=", 0), 0u) << body;
  EXPECT_EQ(body.find('&'), std::string::npos);  // the only field
  std::optional<proto::Json> params = proto::RequestEnvelope::Decode(body);
  ASSERT_TRUE(params.has_value());
  std::vector<std::string> keys;
  for (auto it = params->begin(); it != params->end(); ++it) keys.push_back(it.key());
  const std::vector<std::string> expected{"appVersion", "bundleId", "platform", "country", "language",
                                          "deviceModel", "osVersion", "userId", "name"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ((*params)["platform"], "Google");
  EXPECT_EQ((*params)["userId"], net->userId);
  EXPECT_EQ((*params)["name"], GameData::Instance()->NickName());
}

TEST_F(NetworkFaults, ARequestOutlivesTheSceneThatSentIt) {
  eng::Engine::Get().RegisterScene("First", [](eng::Node*) {});
  eng::Engine::Get().RegisterScene("Second", [](eng::Node*) {});
  ASSERT_TRUE(eng::Engine::Get().LoadSceneNow("First"));
  server.fault = Fault::Silent;  // the answer comes late, after the scene change
  net->requestTimeoutSeconds = 0.3;
  int calls = 0;
  net->IsAdmin([&](bool) { ++calls; });
  ASSERT_TRUE(eng::Engine::Get().LoadSceneNow("Second"));
  ASSERT_TRUE(PumpIdle());
  EXPECT_EQ(calls, 1);
  server.fault = Fault::Ok;
  net->IsAdmin([&](bool ok) { calls += ok ? 10 : 100; });
  ASSERT_TRUE(eng::Engine::Get().LoadSceneNow("First"));
  ASSERT_TRUE(PumpIdle());
  EXPECT_EQ(calls, 11);
}

TEST_F(NetworkFaults, SignInFailureIsLoggedAndLaterOperationsTryAgain) {
  // A second start whose sign-in service fails: nothing is initialized, the failure is named.
  eng::Http().CancelAll();
  NetworkManager::UseAuthSdk(std::make_unique<StandInAuthSdk>(StandInAuthSdk::Script{AuthOutcome::Canceled, std::nullopt}));
  Restart();
  ASSERT_TRUE(PumpIdle());
  EXPECT_FALSE(net->isInitialized);
  EXPECT_TRUE(LogHas("SignInAnonymouslyAsync Fail. Canceled"));
  // An operation that needs the sign-in tries once more, fails and reports it.
  int failed = 0;
  const auto id = NetworkManager::OnTournamentDataLoadFailed.Subscribe([&] { ++failed; });
  const int before = server.Requests();
  net->GetTournamentData();
  ASSERT_TRUE(PumpIdle());
  NetworkManager::OnTournamentDataLoadFailed.Unsubscribe(id);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(LogCount("SignInAnonymouslyAsync Fail. Canceled"), 2);
  EXPECT_EQ(server.Requests(), before);
  // Without the sign-in, a name change is refused at once and sends nothing.
  int nameCalls = 0;
  net->SetUserName("Someone", [&](bool ok) { nameCalls += ok ? 100 : 1; });
  EXPECT_EQ(nameCalls, 1);
}

}  // namespace
}  // namespace network_test
