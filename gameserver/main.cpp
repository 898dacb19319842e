// voltara-server: the reference game server. Prints "listening on http://HOST:PORT" as its first
// line on stdout once it accepts connections, and stops cleanly on SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "gameserver/GameService.h"
#include "gameserver/HttpServer.h"
#include "gameserver/PgStorage.h"
#include "gameserver/ServerConfig.h"
#include "gameserver/SqliteStorage.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: voltara-server [--host ADDR] [--port N] [--db FILE | --postgres URL [--pg-pool N]]\n"
               "                      [--config FILE] [--cert PEM --key PEM]\n"
               "  --host    address to listen on (default 127.0.0.1)\n"
               "  --port    port, 0 picks a free one (default 0)\n"
               "  --db      SQLite file (default $XDG_DATA_HOME/voltara/server.db)\n"
               "  --postgres  PostgreSQL connection string (postgresql://USER@HOST:PORT/DB); any number of\n"
               "            servers may share one database. Keep the password in PGPASSWORD or ~/.pgpass\n"
               "  --pg-pool N  connections to PostgreSQL at most (default 16; keep processes x N below\n"
               "            the database's max_connections)\n"
               "  --config  JSON settings: tournament cycle, prizes, administrators, limits\n"
               "  --cert, --key  serve HTTPS with this certificate and private key\n");
}

// An empty variable counts as unset. HOME=/srv/game without XDG_DATA_HOME gives
// /srv/game/.local/share/voltara/server.db. This builds the path; main creates the folders.
std::string DefaultDbPath() {
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    base = std::filesystem::temp_directory_path();
  }
  return (base / "voltara" / "server.db").string();
}

}  // namespace

// Exit codes: 2 for bad arguments or settings, 1 when the store, the certificate, the port or
// serving fails, 0 after --help or a normal stop. Storage, service and server are declared in that
// order, so they are destroyed in reverse and the store outlives both of its users.
int main(int argc, char** argv) {
  // Signals are taken by one thread with sigwait; blocked before any other thread starts (the
  // store starts one), so no worker thread ever receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // New threads inherit this mask, and sigwait needs the signals blocked: otherwise their default
  // action would end the process before the stopper could act.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A write to a connection the client has closed then fails with EPIPE instead of killing the
  // process.
  signal(SIGPIPE, SIG_IGN);

  std::string host = "127.0.0.1", dbPath, postgres, configPath, certPath, keyPath;
  int port = 0;
  int pgPool = 16;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument and advances `i`, so the loop does not read the value as an option.
    // False when the option came last.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    bool ok = true;
    // The whole text must be a number: "80x" stops at the x and is refused. Overflow needs no
    // check of its own, because strtol then returns the largest or smallest long, which lies
    // outside the ranges passed here.
    auto number = [&](long low, long high, int& out) {
      std::string text;
      if (!value(text) || text.empty()) return false;
      char* end = nullptr;
      const long n = std::strtol(text.c_str(), &end, 10);
      if (!end || *end != '\0' || n < low || n > high) return false;
      out = static_cast<int>(n);
      return true;
    };
    if (arg == "--host") {
      ok = value(host);
    } else if (arg == "--db") {
      ok = value(dbPath);
    } else if (arg == "--postgres") {
      // An empty string is refused because further down it means that PostgreSQL was not chosen,
      // and the server would start on SQLite instead.
      ok = value(postgres) && !postgres.empty();
    } else if (arg == "--config") {
      ok = value(configPath);
    } else if (arg == "--cert") {
      ok = value(certPath);
    } else if (arg == "--key") {
      ok = value(keyPath);
    } else if (arg == "--pg-pool") {
      ok = number(1, 1000, pgPool);
    } else if (arg == "--port") {
      ok = number(0, 65535, port);
    } else if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    } else {
      ok = false;
    }
    if (!ok) {
      // Names the option and not its value, so a connection string is not printed here.
      std::fprintf(stderr, "voltara-server: bad argument %s\n", arg.c_str());
      Usage();
      return 2;
    }
  }
  if (!dbPath.empty() && !postgres.empty()) {
    std::fprintf(stderr, "voltara-server: give --db or --postgres, not both\n");
    return 2;
  }
  // True when exactly one of the two was given; both means HTTPS, neither means plain HTTP.
  if (certPath.empty() != keyPath.empty()) {
    std::fprintf(stderr, "voltara-server: --cert and --key go together\n");
    return 2;
  }

  gs::ServerConfig config;
  if (!configPath.empty()) {
    std::string why;
    auto loaded = gs::ServerConfig::FromFile(configPath, &why);
    if (!loaded) {
      std::fprintf(stderr, "voltara-server: %s\n", why.c_str());
      return 2;
    }
    config = std::move(*loaded);
  }

  std::unique_ptr<gs::Storage> storage;
  if (!postgres.empty()) {
    // The connection string may hold a password: only its host, port and database are shown.
    auto pg = std::make_unique<gs::PgStorage>(postgres, pgPool);
    if (!pg->IsOpen()) {
      std::fprintf(stderr, "voltara-server: cannot open database postgresql %s: %s\n", pg->Describe().c_str(),
                   pg->Error().c_str());
      return 1;
    }
    std::fprintf(stderr, "voltara-server: database postgresql %s, schema version %d\n", pg->Describe().c_str(),
                 pg->SchemaVersion());
    // Handed over last: IsOpen, Error, Describe and SchemaVersion are not part of the Storage
    // interface.
    storage = std::move(pg);
  } else {
    if (dbPath.empty()) dbPath = DefaultDbPath();
    std::error_code ec;
    const auto folder = std::filesystem::path(dbPath).parent_path();
    // A bare file name has no parent folder, so nothing is created for it. With `ec` a failure
    // does not throw; the IsOpen check below decides whether start-up goes on.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    auto sqlite = std::make_unique<gs::SqliteStorage>(dbPath);
    if (!sqlite->IsOpen()) {
      std::fprintf(stderr, "voltara-server: cannot open database %s: %s\n", dbPath.c_str(), sqlite->Error().c_str());
      return 1;
    }
    storage = std::move(sqlite);
  }

  gs::GameService service(config, *storage);
  gs::HttpServer server(config, service, certPath, keyPath);
  if (!server.IsValid()) {
    std::fprintf(stderr, "voltara-server: cannot use the TLS certificate or key\n");
    return 1;
  }
  const int bound = server.Bind(host, port);
  if (bound <= 0) {
    std::fprintf(stderr, "voltara-server: cannot listen on %s:%d\n", host.c_str(), port);
    return 1;
  }
  // Prints the port returned by Bind, since with --port 0 the requested number says nothing about
  // the one in use.
  std::printf("listening on %s://%s:%d\n", server.IsTls() ? "https" : "http", host.c_str(), bound);
  // Stdout is buffered when it goes to a pipe, so without the flush a process waiting for this
  // line might not see it while Serve runs.
  std::fflush(stdout);

  // Captures by reference, so it must be joined before `server` and `stopSignals` go out of scope.
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.Stop();
  });
  const bool served = server.Serve();
  if (!served) {
    std::fprintf(stderr, "voltara-server: serving failed\n");
  }
  // Wake the stopper if serving ended on its own.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return served ? 0 : 1;
}
