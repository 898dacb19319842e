/*
 * Runs the HTTP client against a small socket server on the loopback address and checks encoding,
 * ordering, failures and cancelling. The server accepts and answers on its own thread, while the
 * client makes progress and runs callbacks on the test thread, inside Poll. A test starts
 * requests, polls until nothing is pending, then reads what the callbacks stored in its locals.
 * The server echoes the body back, so an answer also shows what was sent, and its connection count
 * shows whether the client reached the network at all.
 */
#include "engine/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A tiny HTTP server on 127.0.0.1 with an ephemeral port, one connection at a time.
// It answers "/status/N" with status N and echoes the request body; a silent server accepts
// connections and never answers.
class TestServer {
 public:
  explicit TestServer(bool silent = false) : silent_(silent) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below reads back which one it was.
    address.sin_port = 0;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(listener_, 16);
    socklen_t length = sizeof(address);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, when the socket is listening and the members declared after thread_ exist.
    // Starting it in the initializer list would let Run read stop_ before its construction.
    thread_ = std::thread([this] { Run(); });
  }
  ~TestServer() {
    stop_ = true;
    // The join must come before the closes: Run uses listener_ and appends to held_ without a lock
    // until it returns.
    thread_.join();
    for (int fd : held_) close(fd);
    close(listener_);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int Connections() const { return connections_; }
  // Returns a copy made under the lock, since the server thread may append while the test reads.
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  // Waits (bounded, watching the stop flag) until fd is readable.
  bool WaitReadable(int fd) {
    // 200 waits of 25 ms give a limit of about 5 seconds, and a set stop flag is noticed within
    // one wait.
    for (int i = 0; i < 200 && !stop_; ++i) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 25) > 0) return true;
    }
    return false;
  }

  void Run() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 25) <= 0) continue;
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      ++connections_;
      if (silent_) {
        // The socket stays open, so the client sees neither an answer nor a closed connection and
        // has to run into its own time limit.
        held_.push_back(fd);
        continue;
      }
      Serve(fd);
      close(fd);
    }
  }

  // Collects one request over as many reads as it takes: first up to the blank line, then as many
  // body bytes as Content-Length gives. A request that never completes its headers is neither
  // recorded nor answered.
  void Serve(int fd) {
    std::string request;
    size_t headerEnd = std::string::npos;
    size_t contentLength = 0;
    char buffer[4096];
    while (WaitReadable(fd)) {
      const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<size_t>(n));
      if (headerEnd == std::string::npos && (headerEnd = request.find("\r\n\r\n")) != std::string::npos) {
        // Header names are case-insensitive, so the search runs on a lowercase copy and the
        // recorded request stays as sent.
        std::string lower = request.substr(0, headerEnd);
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        const size_t at = lower.find("content-length:");
        // 15 is the length of "content-length:"; stoul skips the space after it and stops at the
        // line end.
        if (at != std::string::npos) contentLength = std::stoul(lower.substr(at + 15));
      }
      // The 4 counts the blank line's \r\n\r\n, which headerEnd points at the start of.
      if (headerEnd != std::string::npos && request.size() >= headerEnd + 4 + contentLength) break;
    }
    if (headerEnd == std::string::npos) return;
    {
      // Recorded before the answer is sent, so a client that has its answer can rely on finding
      // the request in Requests.
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    int status = 200;
    const size_t at = request.find(" /status/");
    // 9 is the length of " /status/" with its leading space, so "GET /status/404 HTTP/1.1" yields
    // 404, with stoi stopping at the next space.
    if (at != std::string::npos) status = std::stoi(request.substr(at + 9));
    const std::string body = "echo:" + request.substr(headerEnd + 4);
    const std::string answer = "HTTP/1.1 " + std::to_string(status) + " Test\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    // MSG_NOSIGNAL turns a connection the client has already dropped into an error return instead
    // of a SIGPIPE that would end the test process.
    send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
  }

  bool silent_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::vector<int> held_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

// Polls like the engine's frame loop until the client has nothing pending (bounded).
void PollUntilIdle(eng::HttpClient& client) {
  // Gives up after 20000 rounds, at least 20 seconds, so a stuck request shows up as a failed
  // expectation in the caller and not as a hang.
  for (int i = 0; i < 20000 && client.Pending() > 0; ++i) {
    client.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(HttpClientTransfer, PostedFormArrivesEncodedAndAnswersOnPoll) {
  TestServer server;
  eng::HttpClient client;
  std::optional<eng::HttpResponse> answer;
  const int id = client.PostForm(server.Url("/User/login"),
                                 {{"params", "eyJhIjoxfQ=="}, {"name", "a b&c=d/ü"}, {"empty", ""}}, 5.0,
                                 [&](const eng::HttpResponse& r) { answer = r; });
  EXPECT_GT(id, 0);
  EXPECT_FALSE(answer.has_value()) << "callbacks run only inside Poll";
  EXPECT_EQ(client.Pending(), 1u);
  PollUntilIdle(client);

  ASSERT_TRUE(answer.has_value());
  // A space becomes %20 and not +, ü is encoded as its two UTF-8 bytes C3 BC, and an empty value
  // keeps its name and equals sign.
  const std::string sent = "params=eyJhIjoxfQ%3D%3D&name=a%20b%26c%3Dd%2F%C3%BC&empty=";
  EXPECT_TRUE(answer->ok);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "echo:" + sent);
  EXPECT_EQ(answer->error, "");
  EXPECT_FALSE(answer->timedOut);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(requests[0].rfind("POST /User/login HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(requests[0].find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
}

// A window starts loading libcurl on a worker and the game asks at once: the requests wait for
// the library and go out from a later Poll, in order, with their callbacks as always only there.
TEST(HttpClientTransfer, RequestsMadeWhileTheLibraryLoadsGoOutOnceItIsOpen) {
  TestServer server;
  eng::HttpClient::PreloadLibrary();
  eng::HttpClient client;
  std::vector<std::string> answers;
  client.PostForm(server.Url("/first"), {{"n", "1"}}, 5.0, [&](const eng::HttpResponse& r) { answers.push_back(r.body); });
  client.PostForm(server.Url("/second"), {{"n", "2"}}, 5.0, [&](const eng::HttpResponse& r) { answers.push_back(r.body); });
  EXPECT_EQ(client.Pending(), 2u);
  EXPECT_TRUE(answers.empty());
  PollUntilIdle(client);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], "echo:n=1");
  EXPECT_EQ(answers[1], "echo:n=2");
}

TEST(HttpClientTransfer, OnlyTwoHundredsAreOk) {
  const struct {
    int status;
    bool ok;
  } cases[] = {{200, true}, {204, true}, {299, true}, {302, false}, {404, false}, {500, false}};
  TestServer server;
  eng::HttpClient client;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    std::optional<eng::HttpResponse> answer;
    client.Get(server.Url("/status/" + std::to_string(c.status)), 5.0,
               [&](const eng::HttpResponse& r) { answer = r; });
    PollUntilIdle(client);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->ok, c.ok);
    EXPECT_EQ(answer->status, c.status);
    EXPECT_FALSE(answer->timedOut);
    // An error text is expected exactly when ok is false, so a 404 that was fully received carries
    // one too.
    EXPECT_EQ(answer->error.empty(), c.ok);
  }
}

TEST(HttpClientFailure, SilentServerTimesOut) {
  TestServer server(/*silent=*/true);
  eng::HttpClient client;
  std::optional<eng::HttpResponse> answer;
  client.PostForm(server.Url("/slow"), {{"a", "1"}}, 0.2, [&](const eng::HttpResponse& r) { answer = r; });
  PollUntilIdle(client);
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->ok);
  EXPECT_TRUE(answer->timedOut);
  EXPECT_EQ(answer->status, 0);
  EXPECT_FALSE(answer->error.empty());
  // The connection was accepted, so the time ran out waiting for the answer and not while
  // connecting.
  EXPECT_EQ(server.Connections(), 1);
}

TEST(HttpClientFailure, RefusedConnectionFailsWithoutTimeout) {
  int port = 0;
  {
    TestServer closed;  // take a free port, then close it
    port = std::stoi(closed.Url("").substr(17));
  }
  eng::HttpClient client;
  std::optional<eng::HttpResponse> answer;
  client.Get("http://127.0.0.1:" + std::to_string(port) + "/", 5.0, [&](const eng::HttpResponse& r) { answer = r; });
  PollUntilIdle(client);
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->ok);
  EXPECT_FALSE(answer->timedOut);
  EXPECT_FALSE(answer->error.empty());
}

TEST(HttpClientFailure, OfflineFailsOnNextPollWithoutConnecting) {
  TestServer silent(/*silent=*/true);
  TestServer server;
  eng::HttpClient client;
  std::vector<eng::HttpResponse> answers;
  auto keep = [&](const eng::HttpResponse& r) { answers.push_back(r); };

  // One request already in flight when the network goes away, one started while offline.
  client.Get(silent.Url("/hang"), 30.0, keep);
  // Polls until the server has accepted, up to about 2 seconds, so the first request is really in
  // flight when the network goes away.
  for (int i = 0; i < 2000 && silent.Connections() == 0; ++i) {
    client.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(silent.Connections(), 1);
  // Neither this call nor the next one runs a callback; both requests stay pending until Poll
  // reports them. Their 30 second limits keep a timeout from being the cause.
  client.SetReachable(false);
  client.PostForm(server.Url("/User/login"), {{"a", "1"}}, 30.0, keep);
  EXPECT_TRUE(answers.empty()) << "never fails inside the call";
  EXPECT_EQ(client.Pending(), 2u);
  client.Poll();
  ASSERT_EQ(answers.size(), 2u);
  for (const auto& r : answers) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "offline");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.timedOut);
  }
  EXPECT_EQ(client.Pending(), 0u);
  EXPECT_EQ(server.Connections(), 0);

  // Back online, requests go out again.
  client.SetReachable(true);
  answers.clear();
  client.Get(server.Url("/"), 5.0, keep);
  PollUntilIdle(client);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].ok);
}

TEST(HttpClientCallbacks, CallbacksMayChainAndCancelDropsCallbacks) {
  TestServer server;
  eng::HttpClient client;
  std::vector<std::string> bodies;
  client.PostForm(server.Url("/first"), {{"step", "1"}}, 5.0, [&](const eng::HttpResponse& r) {
    bodies.push_back(r.body);
    // Starts a request from inside Poll. It counts as pending, so the same PollUntilIdle call goes
    // on until the second answer is in.
    client.PostForm(server.Url("/second"), {{"step", "2"}}, 5.0,
                    [&](const eng::HttpResponse& s) { bodies.push_back(s.body); });
  });
  PollUntilIdle(client);
  EXPECT_EQ(bodies, (std::vector<std::string>{"echo:step=1", "echo:step=2"}));

  bool called = false;
  client.Get(server.Url("/a"), 5.0, [&](const eng::HttpResponse&) { called = true; });
  // Leaves one request started online and one started offline, so CancelAll has to drop both
  // kinds. The later polls show that neither callback was merely delayed.
  client.SetReachable(false);
  client.Get(server.Url("/b"), 5.0, [&](const eng::HttpResponse&) { called = true; });
  client.CancelAll();
  EXPECT_EQ(client.Pending(), 0u);
  for (int i = 0; i < 5; ++i) client.Poll();
  EXPECT_FALSE(called);

  // Cancelling inside a callback also drops the rest of that batch. Still offline, so both
  // requests fail in the same Poll.
  int calls = 0;
  // Both callbacks cancel, so the count is 1 whichever of them runs first.
  client.Get(server.Url("/x"), 5.0, [&](const eng::HttpResponse&) { ++calls, client.CancelAll(); });
  client.Get(server.Url("/y"), 5.0, [&](const eng::HttpResponse&) { ++calls, client.CancelAll(); });
  client.Poll();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(client.Pending(), 0u);
}

}  // namespace
