// The game and its server through the console, in-process: a game lost with a new best posts the
// score, the rank comes back into the scene, and waitNetwork / state report the client. Offline,
// the same game ends without a request and without waiting.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/Console.h"
#include "app/GameApp.h"
#include "engine/renderer.h"
#include "tests/support/HeadlessApp.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempFolder.h"

using json = nlohmann::json;

namespace {

AppOptions RunOptions(const std::string& dataDir, const std::string& serverUrl, bool offline) {
  AppOptions o = HeadlessApp::Options(dataDir, "Game", 3);
  o.serverUrl = serverUrl;
  o.offline = offline;
  return o;
}

class GameRun : public HeadlessApp {
 public:
  GameRun(const std::string& dataDir, const std::string& serverUrl, bool offline = false)
      : HeadlessApp(RunOptions(dataDir, serverUrl, offline)) {}

  // Restores a saved game whose lane 2 stands five blocks high and drops the falling 2 there: it
  // comes to rest in the top row and the game is lost with `score`.
  void LoseWith(int score) {
    json cells = json::array();
    const int numbers[] = {4, 8, 16, 32, 64};
    for (int y = 0; y < 5; ++y)
      cells.push_back({{"x", 2}, {"y", y}, {"blockNumber", numbers[y]}, {"hasCoin", false}, {"cellType", "None"}});
    json status = {{"isLive", true}, {"cells", cells}, {"nextBlock", 2}, {"score", score}, {"maxNumber", 64},
                   {"speed", 10}, {"selectedLane", 2}, {"isPreviewEnabled", false}, {"continueCount", 0}};
    Do({{"cmd", "kvset"}, {"key", "GAME_STATUS"}, {"string", status.dump()}});
    Do({{"cmd", "load"}, {"scene", "Game"}});
    Do({{"cmd", "step"}, {"seconds", 2}});
    Do({{"cmd", "tap"}, {"x", 0}, {"y", 0}});
    Do({{"cmd", "step"}, {"seconds", 0.5}});
    Do({{"cmd", "lane"}, {"lane", 2}, {"action", "release"}});
    Do({{"cmd", "step"}, {"seconds", 1}});
  }

};

TEST(NetworkConsole, ALostGameWithANewBestShowsTheRankFromTheServer) {
  ServerProcess server;
  ASSERT_TRUE(server.ok()) << server.error();
  TempFolder first("voltara_net_a"), second("voltara_net_b");
  {
    GameRun leader(first.path(), server.url());
    ASSERT_TRUE(leader.Booted());
    EXPECT_EQ(leader.Do({{"cmd", "waitNetwork"}, {"seconds", 10}})["idle"], true);
    leader.LoseWith(5000);
    EXPECT_EQ(leader.Do({{"cmd", "waitNetwork"}, {"seconds", 10}})["idle"], true);
    EXPECT_EQ(leader.Do({{"cmd", "kv"}, {"key", "SERVER_TOP_SCORE"}})["value"], 5000);
  }
  GameRun run(second.path(), server.url());
  ASSERT_TRUE(run.Booted());
  EXPECT_EQ(run.Do({{"cmd", "waitNetwork"}, {"seconds", 10}})["idle"], true);
  json network = run.Do({{"cmd", "state"}})["network"];
  EXPECT_EQ(network["initialized"], true);
  EXPECT_EQ(network["loggedIn"], true);
  EXPECT_EQ(network["hasUserId"], true);

  run.LoseWith(1500);
  EXPECT_EQ(run.Do({{"cmd", "waitNetwork"}, {"seconds", 10}})["idle"], true);
  json state = run.Do({{"cmd", "state"}});
  EXPECT_EQ(state["game"]["state"], "Die");
  EXPECT_EQ(state["network"]["rank"], 2);
  EXPECT_EQ(run.Do({{"cmd", "kv"}, {"key", "SERVER_TOP_SCORE"}})["value"], 1500);
  EXPECT_EQ(run.Do({{"cmd", "find"}, {"node", "txtRank"}})["text"], "#2nd");

  // A lower score later is not posted again.
  const std::string log = server.LogText();
  run.LoseWith(700);
  EXPECT_EQ(run.Do({{"cmd", "waitNetwork"}, {"seconds", 10}})["idle"], true);
  const std::string after = server.LogText().substr(log.size());
  EXPECT_EQ(after.find("postScore"), std::string::npos) << after;
}

TEST(NetworkConsole, OfflineTheGameEndsWithoutARequestOrAWait) {
  ServerProcess server;
  ASSERT_TRUE(server.ok()) << server.error();
  TempFolder data("voltara_net_offline");
  GameRun run(data.path(), server.url(), /*offline=*/true);
  ASSERT_TRUE(run.Booted());
  EXPECT_EQ(run.Do({{"cmd", "waitNetwork"}, {"seconds", 5}})["idle"], true);
  run.LoseWith(1500);
  EXPECT_EQ(run.Do({{"cmd", "waitNetwork"}, {"seconds", 5}})["idle"], true);
  json state = run.Do({{"cmd", "state"}});
  EXPECT_EQ(state["network"]["initialized"], false);
  EXPECT_EQ(state["network"]["hasUserId"], false);
  EXPECT_EQ(state["game"]["state"], "Die");
  EXPECT_EQ(state["popups"], json::array({"TopScorePopup"}));  // the death flow goes on
  EXPECT_EQ(run.Do({{"cmd", "find"}, {"node", "txtRank"}})["text"], "");
  EXPECT_EQ(server.LogText().find("POST"), std::string::npos);
}

}  // namespace
