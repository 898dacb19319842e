// Outside input reaching the game through its readers: the saved game, the settings, the remote
// configuration and console lines. Deep nesting is refused before parsing, numbers outside the
// integer range never reach a cast, answers survive bytes that are not UTF-8, and the console
// scripts the stand-ins' ad-load and review outcomes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Console.h"
#include "app/GameApp.h"
#include "engine/engine.h"
#include "engine/kv_store.h"
#include "engine/renderer.h"
#include "platform/AdsSdk.h"
#include "play_field/PlayModel.h"
#include "player/Define.h"
#include "services/AdsManager.h"
#include "services/ConfigManager.h"
#include "services/LumNative.h"
#include "tests/support/HeadlessApp.h"
#include "tests/support/LogLines.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Nesting far past what the reader allows, the shape that used to exhaust the stack.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// One headless game on a data folder the test may fill first.
AppOptions GameOptions(const std::string& folder, const std::string& scene, const std::string& remoteConfig) {
  AppOptions o = HeadlessApp::Options(folder, scene, 3);
  o.remoteConfig = remoteConfig;
  return o;
}

class Game : public HeadlessApp {
 public:
  explicit Game(const std::string& folder, const std::string& scene = "Game", const std::string& remoteConfig = "")
      : HeadlessApp(GameOptions(folder, scene, remoteConfig)) {}
  // The answer as it goes out on the wire (bytes that are not UTF-8 replaced), read back.
  json Do(const std::string& line) { return json::parse(Console::AnswerText(console().Handle(line))); }
};

// Every reader refuses deep nesting with a log line and carries on as with any unusable input.
TEST(OutsideInput, EveryReaderRefusesDeepNestingWithALogLine) {
  const std::string deep = Nested(100000);
  TempFolder dir;
  eng::logsink::Clear();

  EXPECT_FALSE(PlayModel::Parse(R"({"isLive":true,"cells":)" + deep + "}"));
  EXPECT_TRUE(LogHas("saved game is unreadable (nested deeper than 64)"));

  const DeploymentSettings before = Define::Settings();
  const std::string settings = dir.path() + "/settings.json";
  std::ofstream(settings) << R"({"serverBaseUrl":)" << deep << "}";
  EXPECT_FALSE(Define::LoadSettings(settings));
  EXPECT_EQ(Define::Settings().serverBaseUrl, before.serverBaseUrl);
  EXPECT_TRUE(LogHas("Settings " + settings + " is not a JSON object (nested deeper than 64)"));

  const std::string remote = dir.path() + "/remote_config.json";
  std::ofstream(remote) << R"({"values":{"REVIEW_POPUP_ID":)" << deep << "}}";
  StandInRemoteConfig::Script script = StandInRemoteConfig::LoadScript(remote);
  EXPECT_EQ(script.outcome, StandInRemoteConfig::Outcome::Failure);
  EXPECT_TRUE(script.values.empty());
  EXPECT_TRUE(LogHas("Remote config file " + remote + " is not a JSON object (nested deeper than 64)"));
}

// A saved cell type holding a newline (escaped in the JSON) or megabytes of text: the refusal is one
// log line of bounded size.
TEST(OutsideInput, SavedTextCannotForgeOrFloodTheLog) {
  const std::string base = R"({"isLive":true,"cells":[{"x":0,"y":0,"blockNumber":2,"hasCoin":false,"cellType":")";
  const std::string tail = R"("}],"nextBlock":2,"score":0,"maxNumber":2,"speed":0,"selectedLane":2,)"
                           R"("isPreviewEnabled":false,"continueCount":0})";
  for (const std::string& type : {std::string("None\\n[E] GameData: coins reset"), std::string(3 << 20, 'N')}) {
    eng::logsink::Clear();
    EXPECT_FALSE(PlayModel::Parse(base + type + tail));
    ASSERT_EQ(eng::logsink::All().size(), 1u);
    const std::string& line = eng::logsink::All()[0];
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_LE(line.size(), eng::kMaxLineBytes + 64);
    EXPECT_NE(line.find("unknown cellType"), std::string::npos) << line.substr(0, 200);
  }
}

// A nested saved game and a nested remote value used to end every start; now the game starts
// fresh with the defaults, and a nested console line is answered with an error.
TEST(OutsideInput, NestedSavedGameAndRemoteValueStillStartTheGame) {
  TempFolder dir;
  {
    eng::KvStore store;
    ASSERT_TRUE(store.Open(dir.path()));
    store.SetString("GAME_STATUS", R"({"isLive":true,"cells":)" + Nested(100000) + "}");
  }
  const std::string remote = dir.path() + "/remote_config.json";
  std::ofstream(remote) << R"({"values":{"REVIEW_POPUP_LEVEL":)" << Nested(100000) << "}}";
  eng::logsink::Clear();
  Game game(dir.path(), "Game", remote);
  ASSERT_TRUE(game.Booted());
  game.Do(R"({"cmd":"step","seconds":1})");
  json state = game.Do(R"({"cmd":"state"})");
  EXPECT_TRUE(state["ok"]);
  EXPECT_EQ(state["scene"], "Game");
  EXPECT_TRUE(LogHas("saved game is unreadable (nested deeper than 64)"));
  EXPECT_TRUE(LogHas("Remote config file " + remote + " is not a JSON object (nested deeper than 64)"));
  EXPECT_EQ(ConfigManager::Instance()->REVIEW_POPUP_LEVEL, 5);

  json answer = game.Do(R"({"cmd":)" + Nested(100000));
  EXPECT_FALSE(answer["ok"]);
  EXPECT_EQ(answer["error"], "bad JSON: nested deeper than 64");
  EXPECT_TRUE(game.Do(R"({"cmd":"state"})")["ok"]);  // still answering
}

// Numbers of any size are checked before they become ints; the game's own lanes and cells work.
TEST(OutsideInput, ConsoleNumbersOutsideTheIntegerRangeAreRefused) {
  TempFolder dir;
  Game game(dir.path());
  ASSERT_TRUE(game.Booted());
  game.Do(R"({"cmd":"step","seconds":1})");
  const char* refused[] = {
      R"({"cmd":"lane","lane":1e300,"action":"begin"})",     R"({"cmd":"lane","lane":-1e300,"action":"drag"})",
      R"({"cmd":"lane","lane":4294967298,"action":"drag"})", R"({"cmd":"tapCell","x":1e300,"y":0})",
      R"({"cmd":"tapCell","x":0,"y":-4294967296})",         R"({"cmd":"press","x":1e300,"y":0})",
      R"({"cmd":"tap","x":0,"y":1e39})",                     R"({"cmd":"kvset","key":"COIN","int":18446744073709551615})",
      R"({"cmd":"kvset","key":"COIN","int":4294967296})",
  };
  for (const char* line : refused) {
    json answer = game.Do(line);
    EXPECT_FALSE(answer["ok"]) << line;
  }
  EXPECT_NE(game.Do(R"({"cmd":"kv","key":"COIN"})")["value"], -1);
  EXPECT_TRUE(game.Do(R"({"cmd":"lane","lane":3,"action":"drag"})")["ok"]);
  EXPECT_TRUE(game.Do(R"({"cmd":"lane","lane":3.0,"action":"release"})")["ok"]);
}

// An answer holding bytes that are not UTF-8 (here the data folder's name, through a screenshot
// path) is written with replacement characters; the real binary used to abort on it.
TEST(OutsideInput, AnswersWithBytesThatAreNotUtf8AreStillWritten) {
  const std::string text = Console::AnswerText({{"ok", true}, {"path", "/tmp/caf\xe9/a.png"}});
  EXPECT_EQ(text, "{\"ok\":true,\"path\":\"/tmp/caf\xef\xbf\xbd/a.png\"}");

  TempFolder parent;
  const fs::path data = fs::path(parent.path()) / "caf\xe9";
  const fs::path script = fs::path(parent.path()) / "script.jsonl";
  std::ofstream(script) << "{\"cmd\":\"screenshot\",\"path\":\"a.png\"}\n{\"cmd\":\"state\"}\n";
  const std::string cmd = std::string(VOLTARA_BINARY) + " --headless --scene Gallery --data-dir '" + data.string() +
                          "' --script " + script.string() + " 2>/dev/null";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::vector<json> answers;
  char buf[65536];
  while (fgets(buf, sizeof buf, pipe)) answers.push_back(json::parse(buf, nullptr, false));
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[0]["ok"]) << answers[0];
  EXPECT_NE(answers[0]["path"].get<std::string>().find("caf\xef\xbf\xbd"), std::string::npos);
  EXPECT_TRUE(fs::exists(data / "a.png"));
  EXPECT_TRUE(answers[1]["ok"]);
}

// The console sets what the stand-ins do next: failing ad loads (retried with the 2, 4 ... second
// back-off until loads work again) and the review flow's outcome.
TEST(OutsideInput, ConsoleScriptsAdLoadFailuresAndTheReviewOutcome) {
  TempFolder dir;
  Game game(dir.path(), "Gallery");
  ASSERT_TRUE(game.Booted());
  game.Do(R"({"cmd":"step","seconds":1})");
  AdsManager* ads = AdsManager::Instance();
  ScriptedAdsSdk* standIn = ads->StandIn();
  ASSERT_TRUE(standIn);
  ASSERT_TRUE(ads->IsRewardVideoLoaded());

  ASSERT_TRUE(game.Do(R"({"cmd":"ads","load":"fail"})")["ok"]);
  const size_t loadsBefore = standIn->Calls().loadTimes.size();
  ads->LoadRewardVideo();
  game.Do(R"({"cmd":"step","seconds":7})");
  const std::vector<double>& loads = standIn->Calls().loadTimes;
  ASSERT_EQ(loads.size(), loadsBefore + 3);  // the request, then retries after 2 s and 4 s more
  EXPECT_NEAR(loads[loadsBefore + 1] - loads[loadsBefore], 2.0, 0.1);
  EXPECT_NEAR(loads[loadsBefore + 2] - loads[loadsBefore + 1], 4.0, 0.1);
  EXPECT_EQ(ads->rewardedAdsRetryCount, 3);

  ASSERT_TRUE(game.Do(R"({"cmd":"ads","load":"ok"})")["ok"]);
  game.Do(R"({"cmd":"step","seconds":9})");  // the next retry, 8 s after the last
  EXPECT_EQ(ads->rewardedAdsRetryCount, 0);
  EXPECT_TRUE(ads->IsRewardVideoLoaded());

  const std::pair<const char*, StandInReviewSdk::Outcome> outcomes[] = {
      {"request-fail", StandInReviewSdk::Outcome::RequestFails},
      {"launch-fail", StandInReviewSdk::Outcome::LaunchFails},
      {"success", StandInReviewSdk::Outcome::Success},
  };
  for (const auto& [name, outcome] : outcomes) {
    ASSERT_TRUE(game.Do(std::string(R"({"cmd":"review","outcome":")") + name + "\"}")["ok"]) << name;
    EXPECT_EQ(LumNative::Instance()->ReviewStandIn().GetOutcome(), outcome) << name;
  }
  for (const char* bad : {R"({"cmd":"ads","load":"sometimes"})", R"({"cmd":"ads","load":true})", R"({"cmd":"ads"})",
                          R"({"cmd":"ads","mode":"reward","load":"maybe"})", R"({"cmd":"review","outcome":"5 stars"})",
                          R"({"cmd":"review"})"}) {
    EXPECT_FALSE(game.Do(bad)["ok"]) << bad;
  }
  EXPECT_EQ(standIn->GetMode(), ScriptedAdsSdk::Mode::Reward);  // a refused line changes nothing
}

}  // namespace
