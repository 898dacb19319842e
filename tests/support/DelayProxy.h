#pragma once
// A loopback TCP forwarder that holds every chunk a client sends for a while before passing it
// on to the real server: a slow network in front of a test server. Answers come back at once.
//
//   ServerProcess server(...);
//   DelayProxy slow(server.port(), std::chrono::seconds(1));
//   ASSERT_TRUE(slow.ok());
//   ... point the client at slow.url() ...
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DelayProxy {
 public:
  DelayProxy(int upstreamPort, std::chrono::milliseconds delay) : upstreamPort_(upstreamPort), delay_(delay) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listen_ < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_, 16) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      close(listen_);
      listen_ = -1;
      return;
    }
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }

  ~DelayProxy() {
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> links;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      links.swap(links_);
    }
    for (std::thread& t : links) t.join();
    if (listen_ >= 0) close(listen_);
  }
  DelayProxy(const DelayProxy&) = delete;
  DelayProxy& operator=(const DelayProxy&) = delete;

  bool ok() const { return port_ > 0; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Chunks held so far (each was held for the whole delay).
  int HeldChunks() const { return held_.load(); }

 private:
  void AcceptLoop() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int client = accept(listen_, nullptr, nullptr);
      if (client < 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      links_.emplace_back([this, client] { Link(client); });
    }
  }

  // Connects upstream only once the first chunk has been held, so the server never waits on an
  // idle connection for the delay (it may close slow connections).
  void Link(int client) {
    char buf[16384];
    int server = -1;
    bool open = true;
    while (open && !stop_) {
      pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (poll(p, server >= 0 ? 2 : 1, 50) <= 0) continue;
      if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = read(client, buf, sizeof buf);
        if (n <= 0) break;
        ++held_;
        std::this_thread::sleep_for(delay_);
        if (server < 0 && (server = Connect()) < 0) break;
        open = write(server, buf, static_cast<size_t>(n)) == n;
      }
      if (open && server >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        const ssize_t n = read(server, buf, sizeof buf);
        if (n <= 0) break;
        open = write(client, buf, static_cast<size_t>(n)) == n;
      }
    }
    if (server >= 0) close(server);
    close(client);
  }

  int Connect() const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(upstreamPort_));
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  int upstreamPort_ = 0;
  std::chrono::milliseconds delay_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> held_{0};
  std::mutex mutex_;
  std::thread acceptor_;
  std::vector<std::thread> links_;
};
