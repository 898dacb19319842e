// The automation console, in-process and as the real binary: the Gallery's popups through clicks
// and the back key, the store across two runs of one data folder, screenshots, and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Console.h"
#include "app/GameApp.h"
#include "engine/localization.h"
#include "engine/renderer.h"
#include "engine/resources.h"
#include "engine/wall_clock.h"
#include "shell/MusicManager.h"
#include "shell/SFXManager.h"
#include "tests/support/HeadlessApp.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// The process id keeps test processes running side by side apart, and `name` does the same for the
// tests within one process. Clearing first matters because a folder left by an earlier process
// with the same id would bring its stored values along.
fs::path FreshDir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("voltara-console-test-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

AppOptions RunOptions(const fs::path& dataDir, const std::string& scene, const std::string& language) {
  AppOptions o = HeadlessApp::Options(dataDir.string(), scene, 7);
  o.language = language;  // the checked texts, whatever the machine's locale
  return o;
}

class ConsoleRun : public HeadlessApp {
 public:
  explicit ConsoleRun(const fs::path& dataDir, const std::string& scene = "Gallery",
                      const std::string& language = "English")
      : HeadlessApp(RunOptions(dataDir, scene, language)) {}
  // Asks the console for its state and returns the names of the open popups in the order reported.
  // Comparing the whole list also proves that no other popup is open.
  std::vector<std::string> Popups() {
    std::vector<std::string> out;
    json state = Do(R"({"cmd":"state"})");
    for (auto& p : state["popups"]) out.push_back(p.get<std::string>());
    return out;
  }
};

TEST(Console, GalleryPopupsOpenAndCloseWithClicksAndTheBackKey) {
  ConsoleRun run(FreshDir("gallery"));
  ASSERT_TRUE(run.Booted());
  EXPECT_EQ(run.Do(R"({"cmd":"state"})")["scene"], "Gallery");

  // Two popups: the back key acts on the topmost only.
  ASSERT_TRUE(run.Do(R"({"cmd":"click","node":"btnShowExitPopup"})")["ok"]);
  // Time is stepped after a click or key before the popup list is read, so that opening or closing
  // can finish: half a second for opening, a full one for closing.
  run.Do(R"({"cmd":"step","seconds":0.5})");
  EXPECT_EQ(run.Popups(), (std::vector<std::string>{"ExitPopup"}));
  // The open popup covers the gallery's buttons: a click on one is refused.
  EXPECT_FALSE(run.Do(R"({"cmd":"click","node":"btnShowTermPopup"})")["ok"]);
  run.Do(R"({"cmd":"back"})");
  run.Do(R"({"cmd":"step","seconds":1})");
  EXPECT_TRUE(run.Popups().empty());

  // The terms popup ignores the back key and closes once both boxes are ticked.
  ASSERT_TRUE(run.Do(R"({"cmd":"click","node":"btnShowTermPopup"})")["ok"]);
  run.Do(R"({"cmd":"step","seconds":0.5})");
  run.Do(R"({"cmd":"back"})");
  // Without this step the next check would prove little, as a popup that had begun to close might
  // still be listed.
  run.Do(R"({"cmd":"step","seconds":0.5})");
  EXPECT_EQ(run.Popups(), (std::vector<std::string>{"TermPopup"}));
  ASSERT_TRUE(run.Do(R"({"cmd":"click","node":"btnCheck1"})")["ok"]);
  ASSERT_TRUE(run.Do(R"({"cmd":"click","node":"btnCheck2"})")["ok"]);
  run.Do(R"({"cmd":"step","seconds":1})");
  EXPECT_TRUE(run.Popups().empty());
  // Ticking both boxes also has to store the acceptance, as the integer 1.
  EXPECT_EQ(run.Do(R"({"cmd":"kv","key":"IS_TERM_ACCEPT"})")["value"], 1);

  // The tutorial closes from its own close button.
  ASSERT_TRUE(run.Do(R"({"cmd":"click","node":"btnShowTutorialPopup"})")["ok"]);
  run.Do(R"({"cmd":"step","seconds":0.5})");
  EXPECT_EQ(run.Popups(), (std::vector<std::string>{"TutorialPopup"}));
  ASSERT_TRUE(run.Do(R"({"cmd":"click","node":"btnClose"})")["ok"]);
  run.Do(R"({"cmd":"step","seconds":1})");
  EXPECT_TRUE(run.Popups().empty());

  // Indicator buttons.
  ASSERT_TRUE(run.Do(R"({"cmd":"click","node":"btnShowMessage"})")["ok"]);
  // Read with no step in between: the message, like the busy flag below, has to show as soon as
  // the click is answered.
  EXPECT_EQ(run.Do(R"({"cmd":"state"})")["indicator"]["message"], "Hello from Voltara!");
  ASSERT_TRUE(run.Do(R"({"cmd":"click","node":"btnShowSpinner"})")["ok"]);
  EXPECT_TRUE(run.Do(R"({"cmd":"state"})")["indicator"]["busy"]);
  // Nothing clicks the spinner away; it has to end by itself within these two seconds.
  run.Do(R"({"cmd":"step","seconds":2})");
  EXPECT_FALSE(run.Do(R"({"cmd":"state"})")["indicator"]["busy"]);
}

// The clock command moves the dates the game reads: a daily bonus opened just before local
// midnight counts down, and opened again after it starts a new day. Bad clocks and slots are refused.
TEST(Console, ClockCrossesMidnightForTheDailyBonus) {
  // POSIX writes the offset with the sign reversed, so "KST-9" is nine hours ahead of UTC and
  // 14:59:58Z becomes 23:59:58 local time. It is set before the app boots, and tzset makes the C
  // library read it.
  setenv("TZ", "KST-9", 1);  // UTC+9, no zone database needed
  tzset();
  {
    ConsoleRun run(FreshDir("clock"));
    ASSERT_TRUE(run.Booted());
    json set = run.Do(R"({"cmd":"clock","utc":"2026-12-24T14:59:58Z"})");
    ASSERT_TRUE(set["ok"]) << set.dump();
    EXPECT_EQ(set["local"], "2026-12-24T23:59:58");
    // Refused forms: a time without the T, the seconds and the Z, then no time at all, a slot that
    // is not a popup, and an unknown slot name.
    EXPECT_FALSE(run.Do(R"({"cmd":"clock","utc":"2026-12-24 23:59"})")["ok"]);
    EXPECT_FALSE(run.Do(R"({"cmd":"clock"})")["ok"]);
    EXPECT_FALSE(run.Do(R"({"cmd":"popup","slot":"EFFECT_COIN_FLY"})")["ok"]);
    EXPECT_FALSE(run.Do(R"({"cmd":"popup","slot":"POPUP_NOPE"})")["ok"]);

    // The stored count is the number already used, while the label shows what is left: 3 stored
    // reads "0/3", and 0 stored reads "3/3" after the reset.
    run.Do(R"({"cmd":"kvset","key":"DAILY_BONUS_COUNT","int":3})");
    EXPECT_EQ(run.Do(R"({"cmd":"popup","slot":"POPUP_DAILY_BONUS"})")["popup"], "DailyBonusPopup");
    EXPECT_EQ(run.Do(R"({"cmd":"find","node":"txtWatchCount"})")["text"], "0/3");
    EXPECT_EQ(run.Do(R"({"cmd":"find","node":"txtTimer"})")["text"], "00:00:02");
    // Four seconds from 23:59:58 end two seconds past midnight. The timer has to stop at zero
    // rather than go negative or wrap to the next day.
    run.Do(R"({"cmd":"step","seconds":4})");
    EXPECT_EQ(run.Do(R"({"cmd":"find","node":"txtTimer"})")["text"], "00:00:00");
    run.Do(R"({"cmd":"back"})");
    run.Do(R"({"cmd":"step","seconds":1})");
    // The old popup must be gone before the slot is opened again, or the lookups below could find
    // its labels instead of the new ones.
    ASSERT_TRUE(run.Popups().empty());

    run.Do(R"({"cmd":"popup","slot":"POPUP_DAILY_BONUS"})");
    EXPECT_EQ(run.Do(R"({"cmd":"find","node":"txtWatchCount"})")["text"], "3/3");
    EXPECT_EQ(run.Do(R"({"cmd":"kv","key":"DAILY_BONUS_COUNT"})")["value"], 0);
    EXPECT_TRUE(run.Do(R"({"cmd":"find","node":"btnWatch"})")["interactable"]);
  }
  // The clock override and the time zone belong to the whole process, so they are undone for the
  // tests that follow, after the inner scope has ended the app that used them.
  eng::WallClock::Clear();
  unsetenv("TZ");
  tzset();
}

// The Gallery shows every icon of the art folder and has a button for every registered clip.
TEST(Console, GalleryShowsEveryIconAndEverySound) {
  ConsoleRun run(FreshDir("gallery-all"));
  ASSERT_TRUE(run.Booted());
  const auto icons = eng::Res().List("Sprites/Icons", ".png");
  // Guards the loop below: an empty listing would let it pass without checking anything. The clip
  // count further down has the same purpose.
  ASSERT_GT(icons.size(), 30u);
  // The raw string is split around the icon's name, so an icon called "coin" is looked up as node
  // "img_coin".
  for (const auto& icon : icons) EXPECT_TRUE(run.Do(R"({"cmd":"find","node":"img_)" + icon.name + R"("})")["ok"]) << icon.name;
  std::vector<std::string> clips;
  for (const auto& [name, clip] : SFXManager::Instance()->audioClips) clips.push_back(name);
  for (const auto& [name, clip] : MusicManager::Instance()->audioClips) clips.push_back(name);
  ASSERT_GT(clips.size(), 15u);
  for (const std::string& clip : clips) {
    std::string id;
    // Node names leave out the spaces of the clip's name but the button's text keeps them: a clip
    // named "A B" has the node "btnSoundAB" and the text "A B".
    for (char c : clip) {
      if (c != ' ') id += c;
    }
    json found = run.Do(R"({"cmd":"find","node":"btnSound)" + id + R"("})");
    EXPECT_TRUE(found["ok"]) << clip;
    EXPECT_EQ(found["text"], clip);
  }
}

// In Korean the Gallery's own texts are Korean too, also in the popup and message it opens.
TEST(Console, GalleryTextsFollowTheLanguage) {
  ConsoleRun run(FreshDir("gallery-korean"), "Gallery", "Korean");
  ASSERT_TRUE(run.Booted());
  for (const char* node : {"txtTitle", "txtBlocks", "txtIcons", "txtSounds", "txtPopups", "btnShowSimplePopup",
                           "btnShowExitPopup", "btnShowTermPopup", "btnShowTutorialPopup", "btnShowSpinner",
                           "btnShowFade", "btnShowMessage"}) {
    json found = run.Do(std::string(R"({"cmd":"find","node":")") + node + R"("})");
    ASSERT_TRUE(found["ok"]) << node;
    const std::string text = found["text"];
    // Hangul in UTF-8 consists of bytes from 0x80 up, which plain English text never has. The cast
    // is needed because char may be signed, which would make those bytes negative and fail the
    // comparison.
    EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        << node << ": " << text;
  }
  ASSERT_TRUE(run.Do(R"({"cmd":"click","node":"btnShowMessage"})")["ok"]);
  EXPECT_EQ(run.Do(R"({"cmd":"state"})")["indicator"]["message"], eng::Loc().Get("Gallery_Hello"));
  // Without this check a missing translation that fell back to English would pass the line above,
  // since both sides would hold the same text.
  EXPECT_NE(eng::Loc().Get("Gallery_Hello"), "Hello from Voltara!");
  ASSERT_TRUE(run.Do(R"({"cmd":"click","node":"btnShowSimplePopup"})")["ok"]);
  run.Do(R"({"cmd":"step","seconds":0.5})");
  // The path narrows the lookup to the button inside this popup's panel.
  EXPECT_EQ(run.Do(R"({"cmd":"find","node":"SimplePopup/Panel/btnEvent0"})")["text"], "확인");
}

TEST(Console, AnswersEveryLineAndReportsBadInput) {
  ConsoleRun run(FreshDir("errors"));
  ASSERT_TRUE(run.Booted());
  // One line per kind of mistake: no JSON, JSON that is not an object, an unknown command, a
  // missing argument, an unknown node, a store write without a value, and an unknown scene.
  const std::vector<std::string> bad = {"not json", "[1,2]", R"({"cmd":"fly"})", R"({"cmd":"step"})",
                                        R"({"cmd":"click","node":"noSuchNode"})", R"({"cmd":"kvset","key":"K"})",
                                        R"({"cmd":"load","scene":"Nowhere"})"};
  for (const auto& line : bad) {
    json answer = run.Do(line);
    EXPECT_FALSE(answer["ok"]) << line;
    EXPECT_TRUE(answer["error"].is_string()) << line;
  }
  EXPECT_TRUE(run.Do(R"({"cmd":"frames","n":2})")["ok"]);  // still answering
  // The last bad line asked for a scene that doesn't exist; finding this button shows that the
  // Gallery is still loaded and usable.
  json found = run.Do(R"({"cmd":"find","node":"btnShowExitPopup"})");
  EXPECT_TRUE(found["ok"]);
  EXPECT_TRUE(found["interactable"]);
  EXPECT_EQ(found["text"], "Exit");
}

TEST(Console, ScreenshotIsWrittenIntoTheDataFolder) {
  fs::path dir = FreshDir("shot");
  ConsoleRun run(dir);
  ASSERT_TRUE(run.Booted());
  run.Do(R"({"cmd":"step","seconds":0.5})");
  json answer = run.Do(R"({"cmd":"screenshot","path":"gallery.png"})");
  ASSERT_TRUE(answer["ok"]) << answer.dump();
  // A relative path is resolved against the data folder, and the answer reports the full path.
  EXPECT_EQ(answer["path"], (dir / "gallery.png").string());
  // The size floor catches a file that was created but holds next to no picture.
  EXPECT_GT(fs::file_size(dir / "gallery.png"), 20000u);
}

// The real binary, twice on one data folder: what the first run stored, the second reads.
TEST(Console, StoreSurvivesBetweenRunsOfTheBinary) {
  fs::path dir = FreshDir("binary");
  // Writes the script to a file, runs the binary on it and returns one parsed answer per line of
  // output. If the process can't be started the list is empty, which the size checks below report
  // as a failure.
  auto runScript = [&](const std::string& name, const std::string& script) {
    fs::path file = dir / (name + ".jsonl");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the binary opens it.
    std::ofstream(file) << script;
    // Only standard output is read, so the log on standard error is dropped rather than mixed in
    // with the answers.
    std::string cmd = std::string(VOLTARA_BINARY) + " --headless --scene Gallery --data-dir " + dir.string() +
                      " --script " + file.string() + " 2>/dev/null";
    std::vector<json> answers;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return answers;
    // An answer has to fit in this buffer with its line end, because fgets would hand a longer one
    // over in pieces. Parsing is told not to throw: a bad line becomes a discarded value and still
    // counts.
    char buf[65536];
    while (fgets(buf, sizeof buf, pipe)) answers.push_back(json::parse(buf, nullptr, false));
    // Waits for the process to exit, so the first run has finished with the store before the
    // second opens it.
    pclose(pipe);
    return answers;
  };
  auto first = runScript("first", R"({"cmd":"kvset","key":"COIN","int":900}
{"cmd":"kvset","key":"RANK_USER_NAME","string":"Mina"}
{"cmd":"click","node":"btnShowExitPopup"}
{"cmd":"step","seconds":0.5}
{"cmd":"state"}
{"cmd":"quit"}
)");
  // Six commands give six answers, `quit` included; index 4 is the answer to `state`.
  ASSERT_EQ(first.size(), 6u);
  EXPECT_EQ(first[4]["popups"], json::array({"ExitPopup"}));
  // This script has no `quit`: the run has to end by itself when the lines run out. It covers an
  // integer, a string and a key that was never written, which reads as null.
  auto second = runScript("second", R"({"cmd":"kv","key":"COIN"}
{"cmd":"kv","key":"RANK_USER_NAME"}
{"cmd":"kv","key":"NEVER_SET"}
)");
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0]["value"], 900);
  EXPECT_EQ(second[1]["value"], "Mina");
  EXPECT_TRUE(second[2]["value"].is_null());
}

}  // namespace

// The ranking popup and the games-service screens as the console shows them (no game server
// answers here, so the world list stays empty).
TEST(Console, StateShowsTheRankingAndTheGamesService) {
  ConsoleRun run(FreshDir("ranking"), "Game");
  ASSERT_TRUE(run.Booted());
  // Gives the Game scene time to bring up its start button before the click.
  run.Do(R"({"cmd":"step","seconds":2.5})");
  ASSERT_TRUE(run.Do(R"({"cmd":"click","node":"btnStart"})")["ok"]);
  run.Do(R"({"cmd":"step","seconds":1})");
  ASSERT_TRUE(run.Do(R"({"cmd":"click","node":"btnRank"})")["ok"]);
  run.Do(R"({"cmd":"step","seconds":1.5})");
  json state = run.Do(R"({"cmd":"state"})");
  ASSERT_TRUE(state.contains("ranking")) << state.dump();
  EXPECT_EQ(state["ranking"]["page"], "world");
  EXPECT_EQ(state["ranking"]["myName"], "GUEST");
  EXPECT_EQ(state["ranking"]["myRank"], "-");
  EXPECT_TRUE(state["ranking"]["rows"].empty());
  EXPECT_TRUE(run.Do(R"({"cmd":"find","node":"txtEmpty"})")["ok"]);
  run.Do(R"({"cmd":"back"})");
  run.Do(R"({"cmd":"step","seconds":1})");
  // The state has a "ranking" entry while the popup is open and none after it closes, so the key
  // itself tells whether it is showing.
  EXPECT_FALSE(run.Do(R"({"cmd":"state"})").contains("ranking"));

  EXPECT_TRUE(run.Do(R"({"cmd":"playGames","action":"report","score":300})")["ok"]);
  EXPECT_TRUE(run.Do(R"({"cmd":"playGames","action":"leaderboard"})")["ok"]);
  // An unknown action is refused and must leave no trace: the screen below is still the
  // leaderboard, and the reports hold just the one score of 300.
  EXPECT_FALSE(run.Do(R"({"cmd":"playGames","action":"dance"})")["ok"]);
  json games = run.Do(R"({"cmd":"state"})")["playGames"];
  EXPECT_TRUE(games["signedIn"]);
  EXPECT_EQ(games["screen"], "leaderboard");
  EXPECT_EQ(games["reports"], json::array({300}));
  ASSERT_TRUE(run.Do(R"({"cmd":"click","node":"btnClose"})")["ok"]);
  // An empty screen name means that no games-service screen is open.
  EXPECT_EQ(run.Do(R"({"cmd":"state"})")["playGames"]["screen"], "");

  // The result popup's rank button has a name of its own, apart from the top bar's behind it.
  ASSERT_TRUE(run.Do(R"({"cmd":"popup","slot":"POPUP_FAIL"})")["ok"]);
  run.Do(R"({"cmd":"step","seconds":1})");
  ASSERT_TRUE(run.Do(R"({"cmd":"click","node":"btnResultRank"})")["ok"]);
  run.Do(R"({"cmd":"step","seconds":1.5})");
  EXPECT_TRUE(run.Do(R"({"cmd":"state"})").contains("ranking"));
}
