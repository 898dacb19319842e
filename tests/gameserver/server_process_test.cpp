/*
 * Starts the server through ServerProcess and looks at it from outside. One test signs in over
 * HTTP with ServerClient, at the host and port the server reports, then stops it and reads its
 * log. The other hands over unusable configs and expects a failed start with the reason in the
 * error text.
 */
#include <gtest/gtest.h>

#include "tests/gameserver/ServerClient.h"
#include "protocol/ServerAnswer.h"
#include "tests/support/ServerProcess.h"

namespace {

using proto::Json;

TEST(ServerProcess, StartsOnAFreePortAndAnswersSignIn) {
  ServerProcess server;
  ASSERT_TRUE(server.ok()) << server.error();
  EXPECT_EQ(server.url(), "http://127.0.0.1:" + std::to_string(server.port()));
  ServerClient client(server.host(), server.port());
  Json params = Json::object();
  params["appVersion"] = "1.0.0";
  params["deviceId"] = "device-1";
  auto reply = client.Post("/Auth/signIn", params);
  ASSERT_EQ(reply.http, 200);
  ASSERT_TRUE(proto::ServerAnswer::Read(reply.body.dump()).has_value()) << reply.body.dump();
  const std::string id = reply.body["userId"].get<std::string>();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The id never reaches the log; a second device gets another id.
  auto second = client.Post("/Auth/signIn", params);
  // The params are the same as before, device id included: signing in creates a new user instead
  // of finding an old one.
  EXPECT_NE(second.body["userId"], reply.body["userId"]);
  // The log is read only after the server has stopped with exit code 0.
  EXPECT_EQ(server.Stop(), 0);
  const std::string log = server.LogText();
  EXPECT_NE(log.find("method=POST path=/Auth/signIn status=200 result=0"), std::string::npos) << log;
  EXPECT_EQ(log.find(id), std::string::npos);
}

TEST(ServerProcess, RefusesToStartOnAConfigItCannotUse) {
  const std::pair<const char*, const char*> cases[] = {
      {"{not json", "config not valid JSON"},
      {R"({"tournament":{"cycleSeconds":0}})", "cycleSeconds"},
      {R"({"limits":{"maxBodyBytes":"big"}})", "maxBodyBytes"},
  };
  for (const auto& [config, reason] : cases) {
    ServerProcess server(config);
    EXPECT_FALSE(server.ok()) << config;
    // The error has to name the faulty setting, not just report a failure.
    EXPECT_NE(server.error().find(reason), std::string::npos) << server.error();
  }
}

}  // namespace
