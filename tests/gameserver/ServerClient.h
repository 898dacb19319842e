#pragma once
// A small HTTP client of the test server: posts a parameter object in the request envelope and
// reads the answer object.
#include <httplib.h>

#include <string>

#include "protocol/JsonFields.h"
#include "protocol/RequestEnvelope.h"

struct ServerReply {
  int http = 0;  // 0: no answer at all
  proto::Json body;
  int status() const {
    if (!body.is_object() || !body.contains("result") || !body["result"].is_object()) return -1;
    return body["result"].value("status", -1);
  }
};

class ServerClient {
 public:
  ServerClient(const std::string& host, int port) : client_(host, port) {
    client_.set_connection_timeout(5);
    client_.set_read_timeout(10);
    client_.set_tcp_nodelay(true);
  }

  ServerReply PostRaw(const std::string& path, const std::string& body,
                      const std::string& type = "application/x-www-form-urlencoded") {
    ServerReply reply;
    auto res = client_.Post(path.c_str(), body, type.c_str());
    if (!res) return reply;
    reply.http = res->status;
    reply.body = proto::Json::parse(res->body, nullptr, false);
    return reply;
  }

  ServerReply Post(const std::string& path, const proto::Json& params) {
    return PostRaw(path, proto::RequestEnvelope::FormBody(params));
  }

 private:
  httplib::Client client_;
};
