// Thousands of random and mutated request bodies through the request decoder and every endpoint:
// each gets an answer with a result status, none crashes the server.
#include <gtest/gtest.h>

#include <random>

#include "gameserver/GameService.h"
#include "gameserver/SqliteStorage.h"
#include "protocol/Base64.h"
#include "protocol/CheckValue.h"
#include "protocol/RequestEnvelope.h"

namespace {

using proto::Json;

Json RandomValue(std::mt19937& rng, int depth) {
  switch (rng() % (depth > 2 ? 6 : 8)) {
    case 0: return Json();
    case 1: return Json(static_cast<int>(rng() % 9) - 2);
    case 2: return Json(static_cast<std::int64_t>(rng()) * 1000003LL * ((rng() & 1) ? 1 : -1));
    case 3: return Json(static_cast<double>(rng()) / 7.0);
    case 4: return Json(std::string(rng() % 40, static_cast<char>('a' + rng() % 26)));
    case 5: return Json(rng() % 2 == 0);
    case 6: {
      Json a = Json::array();
      for (unsigned i = rng() % 4; i > 0; --i) a.push_back(RandomValue(rng, depth + 1));
      return a;
    }
    default: {
      Json o = Json::object();
      for (unsigned i = rng() % 4; i > 0; --i) o["k" + std::to_string(rng() % 5)] = RandomValue(rng, depth + 1);
      return o;
    }
  }
}

TEST(RandomRequests, EveryBodyGetsAResultAndNothingCrashes) {
  gs::ServerConfig config;
  config.admins = {"sha256:" + gs::GameService::UserKey("0123")};
  gs::SqliteStorage storage(":memory:");
  ASSERT_TRUE(storage.IsOpen());
  gs::GameService service(config, storage);
  const std::string user = service.Handle("/Auth/signIn", Json{{"deviceId", "d"}})["userId"];
  const char* keys[] = {"userId", "deviceId", "name", "avatar", "score", "c", "round", "playtime", "hammer",
                        "tournamentId", "begin", "tp", "level", "data", "stage", "extraMove", "isWin", "testGroup",
                        "bundleId", "appVersion"};
  std::mt19937 rng(20261223);
  const auto& paths = gs::GameService::Paths();
  int accepted = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::string& path = paths[rng() % paths.size()];
    Json params = Json::object();
    for (const char* key : keys) {
      const unsigned pick = rng() % 4;
      if (pick == 0) continue;
      if (pick == 1) {
        params[key] = RandomValue(rng, 0);
      } else if (std::string(key) == "userId") {
        params[key] = rng() % 2 ? user : "0123";
      } else if (std::string(key) == "score") {
        params[key] = "[4,8]";
      } else if (std::string(key) == "c") {
        params[key] = proto::CheckValue("[4,8]");
      } else if (std::string(key) == "data") {
        params[key] = proto::Base64Encode(proto::DumpCompact(RandomValue(rng, 0)));
      } else {
        params[key] = static_cast<int>(rng() % 6);
      }
    }
    std::string body = proto::RequestEnvelope::FormBody(params);
    // Mutate half of the bodies: flip, drop or insert bytes.
    if (rng() % 2) {
      for (unsigned m = 1 + rng() % 4; m > 0 && !body.empty(); --m) {
        const std::size_t at = rng() % body.size();
        switch (rng() % 3) {
          case 0: body[at] = static_cast<char>(rng() % 256); break;
          case 1: body.erase(at, 1 + rng() % 8); break;
          default: body.insert(at, 1, "%=&+/\0\xff"[rng() % 7]); break;
        }
      }
    }
    const Json answer = service.HandleBody(path, body);
    ASSERT_TRUE(answer.is_object()) << path;
    ASSERT_TRUE(answer["result"]["status"].is_number_integer()) << path << " " << answer.dump();
    if (answer["result"]["status"] == 0) ++accepted;
  }
  // Random bytes, not even close to a form.
  for (int i = 0; i < 1000; ++i) {
    std::string junk(rng() % 300, '\0');
    for (char& c : junk) c = static_cast<char>(rng() % 256);
    const Json answer = service.HandleBody(paths[rng() % paths.size()], junk);
    ASSERT_NE(answer["result"]["status"], 0);
  }
  // Some requests were well-formed enough to pass, so the endpoints themselves were reached.
  EXPECT_GT(accepted, 0);
}

}  // namespace
