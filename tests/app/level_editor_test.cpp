// The level editor through the console against a real local server: an administrator builds a
// level of every mission kind, saves it and loads it back into a fresh editor; a test round keeps
// the stored queue whole; a player without editor rights is refused and sees why; the developer
// fetch writes only whole level files with trusted numbers; and a level made in the editor plays
// in the stage mode, where the solver bot wins it.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/StageBot.h"
#include "engine/resources.h"
#include "server/NetworkManager.h"
#include "stage/StageGameScene.h"
#include "tests/support/HeadlessApp.h"
#include "tests/support/LogLines.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempFolder.h"

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

class EditorRun {
 public:
  // Offline without a server address.
  EditorRun(const std::string& dataDir, const std::string& serverUrl)
      : app_(Options(dataDir, serverUrl)), online_(!serverUrl.empty()) {}
  static AppOptions Options(const std::string& dataDir, const std::string& serverUrl) {
    AppOptions o = HeadlessApp::Options(dataDir, "Title", 5);
    o.serverUrl = serverUrl;
    o.offline = serverUrl.empty();
    return o;
  }
  bool Booted() const { return app_.Booted(); }
  json Do(const json& cmd) { return app_.Do(cmd); }
  json State() { return Do({{"cmd", "state"}}); }
  json Editor() { return State()["editor"]; }
  void Step(double seconds) { Do({{"cmd", "step"}, {"seconds", seconds}}); }
  void Idle() { Do({{"cmd", "waitNetwork"}, {"seconds", 10}}); }
  // Runs every command and fails the test at the first one the console refuses.
  void Run(const std::vector<json>& commands) {
    for (const json& c : commands) {
      const json answer = Do(c);
      ASSERT_EQ(answer["ok"], true) << c.dump() << " -> " << answer.dump();
    }
  }
  // The sign-in of this data folder is done (its id stored and registered).
  void SignedIn() {
    if (!online_) return;
    for (int i = 0; i < 100 && !(NetworkManager::Instance()->isLoggedIn && !NetworkManager::Instance()->userId.empty()); ++i)
      Do({{"cmd", "waitNetwork"}, {"seconds", 0.1}});
    Idle();
  }
  // The title's editor button (the device counts as an administrator's), then the editor's own
  // first load of level 1.
  void OpenEditor() {
    SignedIn();
    Do({{"cmd", "kvset"}, {"key", "issb"}, {"int", 1}});
    Do({{"cmd", "kvset"}, {"key", "TUTORIAL"}, {"int", 1}});  // the first-run pages are not shown
    Do({{"cmd", "load"}, {"scene", "Title"}});
    Step(0.1);
    const json click = Do({{"cmd", "click"}, {"node", "btnEditor"}});
    ASSERT_EQ(click["ok"], true) << click.dump();
    Step(2);
    Idle();
    Step(0.1);
    ASSERT_TRUE(State().contains("editor"));
  }
  void Level(int level) { Run({{{"cmd", "type"}, {"node", "inputLevel"}, {"text", std::to_string(level)}}}); Idle(); Step(0.1); }

 private:
  HeadlessApp app_;
  bool online_ = false;
};

json Click(const std::string& node) { return {{"cmd", "click"}, {"node", node}}; }
json Type(const std::string& node, const std::string& text) { return {{"cmd", "type"}, {"node", node}, {"text", text}}; }
json Key(const std::string& key) { return {{"cmd", "key"}, {"key", key}}; }
json Cell(int index) { return Click("EditorCell" + std::to_string(index)); }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every file under `root`, relative to it.
std::set<std::string> Listing(const std::string& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).string());
  }
  return out;
}

bool Sql(const std::string& dbPath, const std::string& statement) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(dbPath.c_str(), &db) == SQLITE_OK;
  if (ok) sqlite3_busy_timeout(db, 5000);
  ok = ok && sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// One server database with two signed-up players, the first of them an administrator, shared by
// the tests; each test works in a copy of that player's data folder.
class LevelEditor : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = std::make_unique<TempFolder>("voltara_editor_suite");
    const std::string db = root_->path() + "/server.db";
    {
      ServerProcess first("{}", {"--db", db});
      ASSERT_TRUE(first.ok()) << first.error();
      for (const char* who : {"admin", "player"}) {
        const std::string folder = root_->path() + "/" + who;
        fs::create_directories(folder);
        EditorRun run(folder, first.url());
        ASSERT_TRUE(run.Booted());
        run.SignedIn();
        (std::string(who) == "admin" ? adminId_ : playerId_) = NetworkManager::Instance()->userId;
      }
    }
    ASSERT_FALSE(adminId_.empty());
    ASSERT_NE(adminId_, playerId_);
    for (const char* part : {"", "-wal"}) {
      if (fs::exists(db + part)) fs::copy_file(db + part, root_->path() + "/fetch.db" + part);
    }
    server_ = std::make_unique<ServerProcess>(AdminConfig(), std::vector<std::string>{"--db", db});
    ASSERT_TRUE(server_->ok()) << server_->error();
  }
  static void TearDownTestSuite() {
    server_.reset();
    root_.reset();
  }
  static std::string AdminConfig() { return R"({"admins":[")" + adminId_ + R"("],"levelMax":100000})"; }

  // A fresh data folder holding the sign-in of `who` ("admin" or "player").
  std::string Account(const std::string& who) {
    const std::string folder = data_.path() + "/" + who;
    fs::copy(root_->path() + "/" + who, folder, fs::copy_options::recursive);
    return folder;
  }

  static std::unique_ptr<TempFolder> root_;
  static std::unique_ptr<ServerProcess> server_;
  static std::string adminId_, playerId_;
  TempFolder data_{"voltara_editor_data"};
};

std::unique_ptr<TempFolder> LevelEditor::root_;
std::unique_ptr<ServerProcess> LevelEditor::server_;
std::string LevelEditor::adminId_, LevelEditor::playerId_;

TEST_F(LevelEditor, EveryMissionKindIsSavedAndLoadsBackIntoAFreshEditor) {
  struct Case {
    int level;
    std::vector<json> steps;  // after "New", a map and the mission
    const char* mission;
    int targetNumber, targetCount;
  };
  const std::vector<Case> cases = {
      {31,
       {Type("inputMissionValue", "2500"), Type("inputMissionTime", "90"), Click("rangeToggle0"), Click("rangeToggle1"),
        Click("rangeToggle2"), Key("3"), Cell(0), Cell(2), Cell(7), Cell(7)},
       "Score", 2500, 90},
      {32,
       {Click("imgMissionBlock"), Click("btnNumber6"), Type("inputMissionValue", "2"), Click("rangeToggle3"), Key("5"),
        Cell(7), Key("0"), Cell(7), Key("4"), Cell(12)},
       "MakeNumber", 64, 2},
      {33,
       {Click("rangeToggle0"), Key("2"), Cell(2), Cell(10), Cell(11), Click("brushToggle2"),
        Cell(2), Cell(10), Cell(11), Cell(12), Cell(12)},
       "RemoveTarget", 0, 3},
      {34,
       {Click("imgMissionBlock"), Key("4"), Type("inputMissionValue", "3"), Click("rangeToggle1"), Click("rangeToggle3"),
        Key("4"), Cell(6)},
       "KeepNumber", 16, 3},
      {35,
       {Click("imgMissionBlock"), Click("btnNumber3"), Click("rangeToggle0"), Click("rangeToggle1"), Click("brushToggle1"),
        Cell(6), Cell(8), Cell(13), Cell(13), Key("1"), Cell(18)},
       "FillCell", 8, 2},
  };
  EditorRun run(Account("admin"), server_->url());
  ASSERT_TRUE(run.Booted());
  run.OpenEditor();
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.mission);
    run.Level(c.level);
    ASSERT_TRUE(run.Editor()["mapSelector"]);  // a level not stored yet starts as a new one
    run.Run({Click("mapChoice" + std::to_string(k == 0 ? 14 : 3 + static_cast<int>(k))), Click("btnMission"),
             Click("missionToggle" + std::to_string(k)), Click("hardToggle" + std::to_string(k % 3))});
    run.Run(c.steps);
    json built = run.Editor();
    EXPECT_EQ(built["mission"], c.mission);
    EXPECT_EQ(built["targetNumber"], c.targetNumber);
    EXPECT_EQ(built["targetCount"], c.targetCount);
    EXPECT_EQ(built["hard"], static_cast<int>(k % 3));
    run.Run({Click("btnSave")});
    run.Idle();
    run.Step(0.1);
    EXPECT_EQ(run.Editor()["status"], "Level " + std::to_string(c.level) + " saved");
    EXPECT_EQ(run.State()["indicator"]["message"], "Saved!!!");

    // A fresh editor (the scene built anew) loads it back as it was.
    run.Run({{{"cmd", "load"}, {"scene", "Stage"}}});
    run.Step(2);
    run.Idle();
    run.Level(c.level);
    json loaded = run.Editor();
    EXPECT_EQ(run.State()["indicator"]["message"], "Loaded!!!");
    for (const char* fresh : {"status", "brush"}) {
      built.erase(fresh);
      loaded.erase(fresh);
    }
    EXPECT_EQ(loaded, built);
  }
  // The score case on map 14: its blocked cells 0, 1, 3, 4, 5 and 9 are stored as Fixed entries and
  // took no paint; the 8 tapped twice on cell 7 is gone, the one on cell 2 stays.
  run.Level(31);
  const json cells = run.Editor()["cells"];
  std::vector<json> fixed, blocks;
  for (const json& c : cells) (c["cellType"] == "Fixed" ? fixed : blocks).push_back(c);
  ASSERT_EQ(fixed.size(), 6u) << cells.dump();
  EXPECT_EQ(blocks, std::vector<json>({{{"x", 2}, {"y", 0}, {"blockNumber", 8}, {"cellType", "None"}}}));
  EXPECT_EQ(run.Editor()["range"], json::array({2, 4, 8}));
}

TEST_F(LevelEditor, ATestRoundPlaysACopySoASaveAfterItKeepsTheWholeQueue) {
  EditorRun run(Account("admin"), server_->url());
  ASSERT_TRUE(run.Booted());
  run.OpenEditor();
  // A level whose queue came from the level tools (the editor has no control for it).
  LevelModel stored;
  stored.level = 41;
  stored.mission = MissionType::MakeNumber;
  stored.targetNumber = 1024;
  stored.targetCount = 1;
  stored.blockRange = {2, 4};
  stored.nextNumbers = {8, 2, 4, 2, 16, 2};
  bool saved = false;
  NetworkManager::Instance()->SaveStage(41, stored, [&](bool ok) { saved = ok; });
  run.Idle();
  ASSERT_TRUE(saved);

  run.Level(41);
  EXPECT_EQ(run.Editor()["nextNumbers"], json(stored.nextNumbers));
  run.Run({Click("btnTest")});
  run.Step(3);
  EXPECT_FALSE(run.Editor()["visible"]);
  ASSERT_EQ(run.Do({{"cmd", "tap"}, {"x", 0}, {"y", 0}})["ok"], true);  // tap to play
  for (int lane : {0, 1, 2, 3}) {
    run.Run({{{"cmd", "lane"}, {"lane", lane}, {"action", "release"}}});
    run.Step(1.5);
  }
  auto* scene = dynamic_cast<StageGameScene*>(BaseGameScene::Current());
  ASSERT_NE(scene, nullptr);
  EXPECT_LT(scene->levelData.nextNumbers.size(), stored.nextNumbers.size());  // the round took from its queue
  // The hidden editor is off the popup stack during the round, and on top again when it shows.
  EXPECT_EQ(run.State()["popups"], json::array());

  run.Run({Click("btnEditor")});
  EXPECT_TRUE(run.Editor()["visible"]);
  EXPECT_EQ(run.State()["popups"], json::array({"LevelEditorPopup"}));
  run.Run({Click("btnSave")});
  run.Idle();
  std::optional<LevelModel> back;
  NetworkManager::Instance()->LoadStage(41, [&](bool, std::optional<LevelModel> model) { back = std::move(model); });
  run.Idle();
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->nextNumbers, stored.nextNumbers);
  EXPECT_EQ(*back, stored);
}

TEST_F(LevelEditor, APlayerWithoutEditorRightsIsRefusedAndToldWhy) {
  EditorRun run(Account("player"), server_->url());
  ASSERT_TRUE(run.Booted());
  run.OpenEditor();
  json editor = run.Editor();
  EXPECT_EQ(editor["status"], "Level 1 not loaded: editor rights needed");
  EXPECT_TRUE(editor["mapSelector"]);  // a failed load starts a new level
  run.Run({Click("mapChoice0"), Click("btnMission"), Click("missionToggle0"), Type("inputMissionValue", "100"),
           Type("inputMissionTime", "60"), Click("rangeToggle0"), Click("btnSave")});
  run.Idle();
  run.Step(0.1);
  EXPECT_EQ(run.Editor()["status"], "Not saved: editor rights needed");
  EXPECT_EQ(run.State()["indicator"]["message"], "Save Failed ;(");
  EXPECT_TRUE(LogHas("/Editor/SaveStage: refused with status 4"));
}

TEST_F(LevelEditor, RecordsTheLevelChecksRefuseAreNeitherSavedNorPlayed) {
  EditorRun run(Account("admin"), server_->url());
  ASSERT_TRUE(run.Booted());
  run.OpenEditor();
  run.Level(42);
  // No block range, then a target block without a block.
  run.Run({Click("mapChoice0"), Click("btnMission"), Click("missionToggle2"), Click("btnSave")});
  EXPECT_EQ(run.Editor()["status"], "Not saved: blockRange is empty");
  run.Run({Click("rangeToggle0"), Click("brushToggle2"), Cell(4), Click("btnTest")});
  EXPECT_EQ(run.Editor()["status"], "Cannot play: cell 0 (4, 0) is a target block without a block");
  EXPECT_TRUE(run.Editor()["visible"]);
  EXPECT_FALSE(run.State()["indicator"]["busy"]);  // nothing was sent
}

TEST_F(LevelEditor, FetchWritesOnlyWholeFilesOfLevelsOneToFourHundred) {
  // Beside one good level, stored records whose numbers must not name a file: none, past the
  // last level, huge, negative, path-like, not a whole number; and one that fails the level checks.
  const std::string db = root_->path() + "/fetch.db";
  const std::vector<std::pair<int, std::string>> rows = {
      {3, R"({"level":3,"mission":"Score","targetNumber":100,"targetCount":60,"blockRange":[2,4]})"},
      {401, R"({"mission":"Score","blockRange":[2]})"},
      {402, R"({"level":401,"mission":"Score","blockRange":[2]})"},
      {403, R"({"level":2147483647,"mission":"Score","blockRange":[2]})"},
      {404, R"({"level":-7,"mission":"Score","blockRange":[2]})"},
      {405, R"({"level":"../../../escape","mission":"Score","blockRange":[2]})"},
      {406, R"({"level":"7/../../x","mission":"Score","blockRange":[2]})"},
      {407, R"({"level":12.5,"mission":"Score","blockRange":[2]})"},
      {408, R"({"level":99999999999,"mission":"Score","blockRange":[2]})"},
      {409, R"({"level":9,"mission":"Score","blockRange":[2],"cells":[{"x":9,"y":0,"blockNumber":2}]})"},
  };
  std::string insert = "DELETE FROM stages;";
  for (const auto& [key, data] : rows) insert += "INSERT INTO stages (level, data) VALUES (" + std::to_string(key) + ", '" + data + "');";
  ASSERT_TRUE(Sql(db, insert));
  ServerProcess server(AdminConfig(), {"--db", db});
  ASSERT_TRUE(server.ok()) << server.error();

  TempFolder work("voltara_editor_levels");
  fs::create_directories(work.path() + "/assets/Resources/Levels");
  std::ofstream(work.path() + "/assets/Resources/Levels/level_3.txt") << "old";
  EditorRun run(Account("admin"), server.url());
  ASSERT_TRUE(run.Booted());
  run.OpenEditor();
  NetworkManager::Instance()->levelsRoot = work.path();
  run.Run({Click("mapChoice0"), Click("btnFetch")});
  run.Idle();
  run.Step(0.1);
  EXPECT_EQ(Listing(work.path()), std::set<std::string>({"assets/Resources/Levels/level_3.txt"}));
  EXPECT_EQ(LevelModel::FromText(ReadFile(work.path() + "/assets/Resources/Levels/level_3.txt"))->targetNumber, 100);
  EXPECT_EQ(run.Editor()["status"], "1 levels written, 9 refused (see the log)");
  EXPECT_EQ(LogCount("refused, not written"), 9);
  EXPECT_FALSE(fs::exists(fs::path(work.path()) / "escape"));

  // Without the level folder nothing is made.
  TempFolder empty("voltara_editor_nofolder");
  NetworkManager::Instance()->levelsRoot = empty.path();
  run.Run({Click("btnFetch")});
  run.Idle();
  EXPECT_TRUE(Listing(empty.path()).empty());
  EXPECT_EQ(run.Editor()["status"].get<std::string>().rfind("Fetch failed: no level folder", 0), 0u);
}

TEST_F(LevelEditor, PaintingFollowsTheBrushesAndTheKeys) {
  // Offline: the first load fails, which opens a new level.
  TempFolder data("voltara_editor_paint");
  EditorRun run(data.path(), "");
  ASSERT_TRUE(run.Booted());
  run.OpenEditor();
  EXPECT_EQ(run.State()["indicator"]["message"], "Load Failed ;(");
  EXPECT_TRUE(run.Editor()["mapSelector"]);
  run.Run({Click("btnCloseMapSelector")});
  EXPECT_FALSE(run.Editor()["mapSelector"]);
  // A drag paints every cell it enters once, without erasing what it painted.
  const json first = run.Do({{"cmd", "find"}, {"node", "EditorCell0"}});
  const json third = run.Do({{"cmd", "find"}, {"node", "EditorCell2"}});
  const float y = first["position"]["y"], x0 = first["position"]["x"], x2 = third["position"]["x"];
  run.Run({Key("5"), {{"cmd", "press"}, {"x", x0}, {"y", y}},
           {{"cmd", "drag"}, {"x", (x0 + x2) / 2}, {"y", y}},
           {{"cmd", "drag"}, {"x", x2}, {"y", y}},
           {{"cmd", "drag"}, {"x", x2 + 1}, {"y", y}},
           {{"cmd", "release"}, {"x", x2}, {"y", y}}});
  json cells = run.Editor()["cells"];
  std::vector<int> numbers;
  for (const json& c : cells) numbers.push_back(c["blockNumber"]);
  EXPECT_EQ(numbers, std::vector<int>({32, 32, 32})) << cells.dump();
  // The number keys: 0 is the eraser; a target brush gives way to the number brush.
  run.Run({Click("brushToggle1"), Key("0"), Cell(1)});
  json editor = run.Editor();
  EXPECT_EQ(editor["brush"], json({{"type", "None"}, {"number", 0}}));
  EXPECT_EQ(editor["cells"].size(), 2u);
  // Painting a target cell twice takes it away again.
  run.Run({Click("brushToggle1"), Cell(20), Cell(21), Cell(21)});
  editor = run.Editor();
  EXPECT_EQ(editor["brush"]["type"], "TargetCell");
  EXPECT_EQ(editor["cells"].back(), json({{"x", 0}, {"y", 4}, {"blockNumber", 0}, {"cellType", "TargetCell"}}));
  EXPECT_EQ(editor["cells"].size(), 3u);
  // The mission number is picked in its own mode; the eraser does not end it.
  run.Run({Click("btnMission"), Click("missionToggle1"), Click("imgMissionBlock"), Key("0")});
  EXPECT_TRUE(run.Editor()["pickMode"]);
  run.Run({Key("9")});
  editor = run.Editor();
  EXPECT_FALSE(editor["pickMode"]);
  EXPECT_EQ(editor["missionNumber"], 512);
  EXPECT_EQ(editor["brush"]["number"], 0);
  // The back key does nothing in the editor.
  run.Run({{{"cmd", "back"}}});
  EXPECT_TRUE(run.Editor()["visible"]);
  EXPECT_EQ(run.State()["scene"], "Stage");
}

TEST_F(LevelEditor, ALevelMadeInTheEditorIsWonByTheSolverBotInTheStageMode) {
  TempFolder work("voltara_editor_bot");
  fs::create_directories(work.path() + "/assets/Resources/Levels");
  {
    EditorRun run(Account("admin"), server_->url());
    ASSERT_TRUE(run.Booted());
    run.OpenEditor();
    run.Level(24);
    run.Run({Click("mapChoice3"), Click("btnMission"), Click("missionToggle1"), Click("imgMissionBlock"),
             Key("6"), Type("inputMissionValue", "1"), Click("rangeToggle0"), Click("rangeToggle1"), Click("rangeToggle2"),
             Key("3"), Cell(1), Key("4"), Cell(2), Key("3"), Cell(3), Click("btnSave")});
    run.Idle();
    ASSERT_EQ(run.Editor()["status"], "Level 24 saved");
    NetworkManager::Instance()->levelsRoot = work.path();
    run.Run({Click("btnFetch")});
    run.Idle();
  }
  const std::string text = ReadFile(work.path() + "/assets/Resources/Levels/level_24.txt");
  std::optional<LevelModel> level = LevelModel::FromText(text);
  ASSERT_TRUE(level.has_value()) << text;
  EXPECT_EQ(level->map, 3);
  EXPECT_EQ(level->targetNumber, 64);

  // The stage mode reads the fetched file first, ahead of the shipped levels.
  std::vector<std::string> roots = eng::Res().Roots();
  roots.insert(roots.begin(), work.path() + "/assets/Resources");
  eng::Res().SetRoots(roots);
  TempFolder botData("voltara_editor_botdata");
  const StageSolver::Report report = StageBot::Play(24, 7, botData.path());
  eng::Res().ResetRoots();
  EXPECT_TRUE(report.won) << report.Describe();
  EXPECT_GT(report.landings, 0);
}

}  // namespace
