#include "gameserver/HttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "protocol/JsonFields.h"
#include "protocol/ServerAnswer.h"

namespace gs {

namespace {

// Set by the pre-routing hook and the handler of the request a pool thread is serving.
thread_local std::chrono::steady_clock::time_point tRequestStart;
thread_local int tResultStatus = -1;

void SendJson(httplib::Response& res, const proto::Json& answer) {
  res.set_content(proto::DumpCompact(answer), "application/json; charset=utf-8");
}

}  // namespace

HttpServer::HttpServer(const ServerConfig& config, GameService& service, const std::string& certPath,
                       const std::string& keyPath)
    : config_(config), service_(service) {
  if (!certPath.empty() || !keyPath.empty()) {
    tls_ = true;
    server_ = std::make_unique<httplib::SSLServer>(certPath.c_str(), keyPath.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  Route();
}

HttpServer::~HttpServer() = default;

bool HttpServer::IsValid() const { return server_->is_valid(); }

void HttpServer::Route() {
  const auto threads = static_cast<std::size_t>(config_.threads);
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server_->set_payload_max_length(static_cast<std::size_t>(config_.maxBodyBytes));
  server_->set_tcp_nodelay(true);
  server_->set_keep_alive_max_count(1000);
  server_->set_keep_alive_timeout(2);
  server_->set_read_timeout(5, 0);
  server_->set_write_timeout(5, 0);

  server_->set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    tRequestStart = std::chrono::steady_clock::now();
    tResultStatus = -1;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  for (const std::string& path : GameService::Paths()) {
    server_->Post(path, [this, path](const httplib::Request& req, httplib::Response& res) {
      proto::Json answer = service_.HandleBody(path, req.body);
      tResultStatus = answer["result"]["status"].get<int>();
      SendJson(res, answer);
    });
  }
  // For a load balancer or a monitor: one round trip to the store, no user, no body.
  server_->Get("/health", [this](const httplib::Request&, httplib::Response& res) {
    if (service_.Healthy()) {
      tResultStatus = 0;
      SendJson(res, proto::ServerAnswer::Ok(proto::Json{{"storage", "ok"}}));
    } else {
      res.status = 503;
      tResultStatus = kStorageFailed;
      SendJson(res, proto::ServerAnswer::Refusal(kStorageFailed, "storage unavailable"));
    }
  });
  server_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // A refusal body even for HTTP errors, so a reader of the answer sees why.
    if (res.status == 413) {
      tResultStatus = kTooLarge;
      SendJson(res, proto::ServerAnswer::Refusal(kTooLarge, "request too large"));
    } else if (res.status == 404 || res.body.empty()) {
      tResultStatus = kUnknownPath;
      SendJson(res, proto::ServerAnswer::Refusal(kUnknownPath, "unknown path"));
    }  // else a handler's own error answer (the health check's 503) stands
  });
  server_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    tResultStatus = kStorageFailed;
    SendJson(res, proto::ServerAnswer::Refusal(kStorageFailed, "internal error"));
  });
  server_->set_logger([](const httplib::Request& req, const httplib::Response& res) {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - tRequestStart).count();
    // Only our own paths are printed: an unknown one could carry anything, a user id included.
    const auto& paths = GameService::Paths();
    const bool known = req.path == "/health" || std::find(paths.begin(), paths.end(), req.path) != paths.end();
    // The path only: a query string could carry anything too.
    const std::string path = known ? req.path : "(unknown)";
    std::string method = req.method.substr(0, 8);
    for (char& ch : method) {
      if (ch < 'A' || ch > 'Z') ch = '?';
    }
    std::fprintf(stderr, "request method=%s path=%s status=%d result=%d ms=%.2f\n", method.c_str(), path.c_str(),
                 res.status, tResultStatus, static_cast<double>(micros) / 1000.0);
  });
}

int HttpServer::Bind(const std::string& host, int port) {
  if (port == 0) return server_->bind_to_any_port(host);
  return server_->bind_to_port(host, port) ? port : -1;
}

bool HttpServer::Serve() { return server_->listen_after_bind(); }

void HttpServer::Stop() { server_->stop(); }

}  // namespace gs
