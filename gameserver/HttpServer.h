#pragma once
// The HTTP face of the server: cpp-httplib with a thread pool, plain or TLS. Each POST path of
// GameService gets a thin handler that passes the body on and sends the answer as JSON. GET
// /health answers 200 while the store answers and 503 when it does not. One key=value line per
// request goes to stderr:
//   request method=POST path=/Leaderboard/postScore status=200 result=0 ms=0.42
// never a user id, a body or a query string.
#include <memory>
#include <string>

#include "gameserver/GameService.h"
#include "gameserver/ServerConfig.h"

namespace httplib {
class Server;
}

namespace gs {

class HttpServer {
 public:
  // With a certificate and key (PEM files) the server speaks HTTPS.
  HttpServer(const ServerConfig& config, GameService& service, const std::string& certPath = {},
             const std::string& keyPath = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // False when TLS was asked for but the certificate or key cannot be used.
  bool IsValid() const;
  bool IsTls() const { return tls_; }
  // Binds to host and port (0 = a free port); the bound port, or -1.
  int Bind(const std::string& host, int port);
  // Serves until Stop(); false if serving could not start.
  bool Serve();
  void Stop();

 private:
  void Route();

  const ServerConfig& config_;
  GameService& service_;
  bool tls_ = false;
  std::unique_ptr<httplib::Server> server_;
};

}  // namespace gs
