#pragma once
// Starts voltara-server as a child process on a free loopback port with a fresh database and the
// given config, waits for its "listening on http://HOST:PORT" line and stops it (SIGTERM, then
// SIGKILL after a grace period) when the object goes. The server's log (stderr) is kept in a file
// of the temporary folder, readable with LogText(). With "--postgres URL" among the extra
// arguments the server uses that database instead of a fresh SQLite file (see PgCluster.h).
//
//   ServerProcess server(R"({"tournament":{"cycleSeconds":60}})");
//   ASSERT_TRUE(server.ok()) << server.error();
//   ... post to server.url() + "/Auth/signIn" ...
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempFolder.h"

#ifndef VOLTARA_SERVER_BINARY
#error "VOLTARA_SERVER_BINARY must name the voltara-server executable"
#endif

class ServerProcess {
 public:
  // `configJson` is written to a file for --config ("{}" keeps every default). `extraArgs` are
  // appended to the command line.
  explicit ServerProcess(const std::string& configJson = "{}", std::vector<std::string> extraArgs = {},
                         std::chrono::milliseconds startTimeout = std::chrono::seconds(20))
      : folder_("voltara_server") {
    if (folder_.path().empty()) {
      error_ = "no temporary folder";
      return;
    }
    configPath_ = folder_.path() + "/config.json";
    dbPath_ = folder_.path() + "/server.db";
    logPath_ = folder_.path() + "/server.log";
    std::ofstream(configPath_) << configJson;
    Start(extraArgs, startTimeout);
  }

  ~ServerProcess() { Stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool ok() const { return pid_ > 0 && !url_.empty(); }
  const std::string& error() const { return error_; }
  // "http://127.0.0.1:PORT", without a trailing slash.
  const std::string& url() const { return url_; }
  const std::string& host() const { return host_; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // The SQLite file, or the PostgreSQL URL given with --postgres.
  const std::string& dbPath() const { return dbPath_; }
  const std::string& folder() const { return folder_.path(); }

  // Everything the server wrote to stderr so far.
  std::string LogText() const {
    std::ifstream in(logPath_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Ends the server at once with SIGKILL, as a crash would, and reaps it.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    if (stdoutFd_ >= 0) close(stdoutFd_);
    stdoutFd_ = -1;
  }

  // Stops the server and waits for it; returns its exit status (-1 if it was not running).
  int Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    if (stdoutFd_ >= 0) close(stdoutFd_);
    stdoutFd_ = -1;
    return status;
  }

 private:
  void Start(const std::vector<std::string>& extraArgs, std::chrono::milliseconds timeout) {
    std::vector<std::string> args = {VOLTARA_SERVER_BINARY, "--host", "127.0.0.1", "--port", "0",
                                     "--config", configPath_};
    bool sqlite = true;
    for (std::size_t i = 0; i + 1 < extraArgs.size(); ++i) {
      if (extraArgs[i] == "--postgres" || extraArgs[i] == "--db") {
        sqlite = false;
        dbPath_ = extraArgs[i + 1];
      }
    }
    if (sqlite) {
      args.push_back("--db");
      args.push_back(dbPath_);
    }
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    int out[2];
    if (pipe(out) != 0) {
      error_ = "pipe failed";
      return;
    }
    const pid_t pid = fork();
    if (pid < 0) {
      error_ = "fork failed";
      close(out[0]);
      close(out[1]);
      return;
    }
    if (pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      const int log = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (log >= 0) dup2(log, STDERR_FILENO);
      // The server keeps nothing of the test's: no socket, pipe or file beyond its three streams.
      close_range(3, ~0U, 0);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    pid_ = pid;
    stdoutFd_ = out[0];
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (line.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        error_ = "no listening line in time; log: " + LogText();
        return;
      }
      pollfd p{stdoutFd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[256];
      const ssize_t n = read(stdoutFd_, buf, sizeof buf);
      if (n <= 0) {
        error_ = "server exited before listening; log: " + LogText();
        return;
      }
      line.append(buf, static_cast<std::size_t>(n));
    }
    line.resize(line.find('\n'));
    const std::string prefix = "listening on ";
    const auto scheme = line.find("://");
    const auto colon = line.rfind(':');
    if (line.rfind(prefix, 0) != 0 || scheme == std::string::npos || colon == std::string::npos || colon < scheme + 3) {
      error_ = "unexpected first line: " + line;
      return;
    }
    url_ = line.substr(prefix.size());
    host_ = line.substr(scheme + 3, colon - scheme - 3);
    port_ = std::atoi(line.c_str() + colon + 1);
  }

  TempFolder folder_;
  std::string configPath_, dbPath_, logPath_;
  std::string error_, url_, host_;
  int port_ = 0;
  pid_t pid_ = -1;
  int stdoutFd_ = -1;
};
