#pragma once
// A private PostgreSQL 15 cluster for one test run: initdb in a temporary folder, the server on a
// free loopback port with its socket in that folder, password login for one user, and fsync off
// (nothing here must outlive an operating-system crash). As root (CI) the cluster runs as the
// unprivileged system user `nobody`, which owns the folder. The destructor stops the server and
// removes everything.
//
//   PgCluster& pg = PgCluster::Shared();
//   ASSERT_TRUE(pg.ok()) << pg.error();
//   std::string url = pg.CreateDatabase();   // "postgresql://voltara:…@127.0.0.1:PORT/dbN"
//
// Without PostgreSQL installed the cluster is not ok() and error() says how to install it, so
// the tests that need it fail rather than pass unseen.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

class PgCluster {
 public:
  PgCluster() : folder_("voltara_pg") {
    const char* bin = std::getenv("VOLTARA_PG_BIN");
    bin_ = bin && *bin ? bin : "/usr/lib/postgresql/15/bin";
    if (!std::filesystem::exists(bin_ + "/initdb") || !std::filesystem::exists(bin_ + "/pg_ctl")) {
      error_ = "PostgreSQL 15 is not installed (no " + bin_ + "/initdb); run scripts/deps.sh test";
      return;
    }
    if (folder_.path().empty()) {
      error_ = "no temporary folder";
      return;
    }
    if (geteuid() == 0) {
      const passwd* user = getpwnam("nobody");
      if (!user) {
        error_ = "running as root and there is no unprivileged user 'nobody' to run PostgreSQL";
        return;
      }
      uid_ = user->pw_uid;
      gid_ = user->pw_gid;
      if (chown(folder_.path().c_str(), uid_, gid_) != 0) {
        error_ = "cannot give the cluster folder to 'nobody'";
        return;
      }
    }
    std::random_device random;
    for (int i = 0; i < 4; ++i) {
      char part[9];
      std::snprintf(part, sizeof part, "%08x", random());
      password_ += part;
    }
    data_ = folder_.path() + "/data";
    log_ = folder_.path() + "/postgres.log";
    const std::string pwfile = folder_.path() + "/pw";
    { std::ofstream(pwfile) << password_ << "\n"; }
    if (uid_ != 0 && chown(pwfile.c_str(), uid_, gid_) != 0) {
      error_ = "cannot hand over the password file";
      return;
    }
    if (Exec({bin_ + "/initdb", "-D", data_, "-U", "voltara", "--pwfile=" + pwfile, "--auth=scram-sha-256", "-E",
              "UTF8", "--locale=C", "--no-sync", "--no-instructions"}) != 0) {
      error_ = "initdb failed" +
               std::string(uid_ != 0 ? " (as 'nobody', who must be able to reach " + folder_.path() + "; TMPDIR decides where it is)" : "") +
               ": " + Tail(folder_.path() + "/command.log");
      return;
    }
    std::filesystem::remove(pwfile);
    for (int attempt = 0; attempt < 3 && port_ == 0; ++attempt) {
      const int port = FreePort();
      if (port > 0 && StartOn(port)) port_ = port;
    }
    if (port_ == 0) error_ = "the PostgreSQL server did not start: " + Tail(log_);
  }

  ~PgCluster() {
    if (!data_.empty() && std::filesystem::exists(data_ + "/postmaster.pid")) {
      Exec({bin_ + "/pg_ctl", "-D", data_, "-m", "immediate", "-w", "stop"});
    }
  }
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  // One cluster per test process, started on first use.
  static PgCluster& Shared() {
    static PgCluster cluster;
    return cluster;
  }

  bool ok() const { return port_ > 0 && error_.empty(); }
  const std::string& error() const { return error_; }
  int port() const { return port_; }
  const std::string& password() const { return password_; }
  // The postmaster's process id (0 when it is not running); every backend is its child.
  int ServerPid() const {
    std::ifstream in(data_ + "/postmaster.pid");
    int pid = 0;
    in >> pid;
    return pid;
  }

  // The URL of database `db` for the cluster's user.
  std::string Url(const std::string& db) const {
    return "postgresql://voltara:" + password_ + "@127.0.0.1:" + std::to_string(port_) + "/" + db;
  }

  // A new empty database; its URL, or empty (see error()).
  std::string CreateDatabase() {
    static std::atomic<int> next{0};
    const std::string name = "db" + std::to_string(++next);
    if (!Command("postgres", "CREATE DATABASE " + name)) return {};
    return Url(name);
  }

  // Runs a fixed statement as the cluster's user; false (and error()) when it fails.
  bool Command(const std::string& db, const std::string& sql) {
    PGconn* c = PQconnectdb(Url(db).c_str());
    bool done = PQstatus(c) == CONNECTION_OK;
    if (done) {
      PGresult* r = PQexec(c, sql.c_str());
      done = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
      if (!done) error_ = PQresultErrorMessage(r);
      PQclear(r);
    } else {
      error_ = PQerrorMessage(c);
    }
    PQfinish(c);
    return done;
  }

  // Runs a fixed query and gives its rows, each value as text, tab-separated; empty on failure.
  std::vector<std::string> Rows(const std::string& db, const std::string& sql) {
    std::vector<std::string> rows;
    PGconn* c = PQconnectdb(Url(db).c_str());
    if (PQstatus(c) == CONNECTION_OK) {
      PGresult* r = PQexec(c, sql.c_str());
      if (PQresultStatus(r) == PGRES_TUPLES_OK) {
        for (int i = 0; i < PQntuples(r); ++i) {
          std::string row;
          for (int j = 0; j < PQnfields(r); ++j) row += (j ? "\t" : "") + std::string(PQgetvalue(r, i, j));
          rows.push_back(row);
        }
      } else {
        error_ = PQresultErrorMessage(r);
      }
      PQclear(r);
    } else {
      error_ = PQerrorMessage(c);
    }
    PQfinish(c);
    return rows;
  }

  // Stops the server (clients see their connections end) and starts it again on the same port.
  bool Stop() { return Exec({bin_ + "/pg_ctl", "-D", data_, "-m", "fast", "-w", "-t", "30", "stop"}) == 0; }
  bool Start() { return StartOn(port_); }

 private:
  static int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
  }

  bool StartOn(int port) {
    std::string options = "-c port=" + std::to_string(port) + " -c listen_addresses=127.0.0.1" +
                                " -c unix_socket_directories=" + folder_.path() +
                                " -c fsync=off -c full_page_writes=off -c shared_buffers=16MB -c max_connections=200";
    // More settings for a benchmark run ("-c name=value ..."), given by the environment.
    if (const char* extra = std::getenv("VOLTARA_PG_OPTIONS"); extra && *extra) options += std::string(" ") + extra;
    return Exec({bin_ + "/pg_ctl", "-D", data_, "-l", log_, "-w", "-t", "30", "-o", options, "start"}) == 0;
  }

  // Runs a PostgreSQL program as the cluster's user; its output goes to command.log. Everything
  // the child needs is made before fork, so the child only calls what is safe after it.
  int Exec(std::vector<std::string> args) const {
    const std::string out = folder_.path() + "/command.log";
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"LC_ALL=C"};
    for (char** e = environ; *e; ++e) {
      if (std::string(*e).rfind("LC_ALL=", 0) != 0) env.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const bool drop = uid_ != 0;
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd >= 0) {
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
      }
      const int null = open("/dev/null", O_RDONLY);
      if (null >= 0) dup2(null, STDIN_FILENO);
      close_range(3, ~0U, 0);
      if (drop && (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0)) _exit(126);
      if (chdir(folder_.path().c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static std::string Tail(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    return s.size() > 2000 ? s.substr(s.size() - 2000) : s;
  }

  TempFolder folder_;
  std::string bin_, data_, log_, password_, error_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  int port_ = 0;
};
