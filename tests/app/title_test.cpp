// The start-up and the title screen through the app itself, in-process: the splash's service
// order and logo time, the launch counters, every title handler, the first-run dialogs, the
// badges and the hidden administrator gate against a real local server.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Console.h"
#include "app/GameApp.h"
#include "engine/engine.h"
#include "engine/kv_store.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "player/GameData.h"
#include "server/NetworkManager.h"
#include "platform/AdsSdk.h"
#include "services/AdsManager.h"
#include "services/Analytics.h"
#include "shell/LumPopup.h"
#include "shell/TermPopup.h"
#include "shell/TitleScene.h"
#include "tests/support/HeadlessApp.h"
#include "tests/support/LogLines.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempFolder.h"

using json = nlohmann::json;

namespace {

// Runs the app from splash to title and checks what it shows, stores, logs and reports to
// analytics. AppRun wraps the console commands, and a TempFolder holds the stored data, so a
// second run or a ReloadTitle on the same folder behaves like a returning player. The title reads
// its keys when it is built, so tests write the keys first and reload afterwards. Log lines and
// analytics records outlive a single run, so tests that search them clear or take the old ones
// first. The administrator test adds a local server whose database survives a restart.
AppOptions RunOptions(const std::string& dataDir, const std::string& scene, const std::string& language,
                      const std::string& serverUrl) {
  AppOptions o = HeadlessApp::Options(dataDir, scene, 11);
  o.language = language;
  o.serverUrl = serverUrl;
  // Without a server address the run is offline; only the administrator test passes one.
  o.offline = serverUrl.empty();
  return o;
}

// A headless app with short names for the console commands these tests repeat. State takes a new
// snapshot at every call, so a json kept from earlier does not follow later changes.
class AppRun : public HeadlessApp {
 public:
  AppRun(const std::string& dataDir, const std::string& scene, const std::string& language = "English",
         const std::string& serverUrl = "")
      : HeadlessApp(RunOptions(dataDir, scene, language, serverUrl)) {}
  json State() { return Do({{"cmd", "state"}}); }
  // Advances by seconds, for waits on animations and scene changes; Frames advances by an exact
  // number of frames, where a test counts them or needs just a few.
  void Step(double seconds) { Do({{"cmd", "step"}, {"seconds", seconds}}); }
  void Frames(int n) { Do({{"cmd", "frames"}, {"n", n}}); }
  // Writes straight to the stored data. A title already on screen does not take the value up until
  // ReloadTitle.
  void SetInt(const std::string& key, int value) { Do({{"cmd", "kvset"}, {"key", key}, {"int", value}}); }
  // Rebuilds the title on the stored data, as coming back to it does.
  void ReloadTitle() {
    Do({{"cmd", "load"}, {"scene", "Title"}});
    // Two frames give the new title time to start and open its first dialogs before a test looks
    // at it.
    Frames(2);
  }
  std::vector<std::string> Popups() {
    std::vector<std::string> out;
    const json state = State();
    for (auto& p : state["popups"]) out.push_back(p.get<std::string>());
    return out;
  }
};

// Index of the first log line containing `needle` at or after `from`; -1 when none.
int LogIndex(const std::string& needle, int from = 0) {
  const auto& lines = eng::logsink::All();
  // Passing the index after the previous hit as `from` lets a caller check order as well as
  // presence. A `from` past the last line gives -1.
  for (int i = from; i < static_cast<int>(lines.size()); ++i) {
    if (lines[static_cast<size_t>(i)].find(needle) != std::string::npos) return i;
  }
  return -1;
}

int PropertyCount(const json& records, const std::string& name) {
  int n = 0;
  // Each match adds 1, as a bool converts to an int. A record without "t" or "name" falls back to
  // an empty text and does not match.
  for (const auto& r : records) n += r.value("t", "") == "property" && r.value("name", "") == name;
  return n;
}

// Gives the first matching record's value. An empty result can mean that no such property was
// sent, so tests that need to know use PropertyCount.
std::string PropertyValue(const json& records, const std::string& name) {
  for (const auto& r : records) {
    if (r.value("t", "") == "property" && r.value("name", "") == name) return r.value("value", "");
  }
  return {};
}

TEST(StartUp, CreatesTheServicesInOrderAndOpensTheTitleFourSecondsAfterTheLogo) {
  TempFolder folder("voltara_splash");
  // Lines of earlier tests in this process would otherwise satisfy the order check below.
  eng::logsink::Clear();
  AppRun run(folder.path(), "");
  ASSERT_TRUE(run.Booted());
  EXPECT_EQ(run.State()["scene"], "Splash");

  int frames = 0;
  // Goes frame by frame, so that the count after the logo starts on the frame it appears. The
  // limit is 720 frames, 12 s, which leaves room beyond the 10 s the splash may wait for the ad
  // service.
  while (!run.Do({{"cmd", "find"}, {"node", "logo"}}).value("ok", false) && frames < 60 * 12) {
    run.Frames(1);
    ++frames;
  }
  ASSERT_LT(frames, 60 * 12) << "the logo never showed";
  EXPECT_TRUE(AdsManager::Instance()->IsInitialized());
  EXPECT_EQ(run.State()["scene"], "Splash");

  int shown = 0;
  // The scene is checked after each frame, so `shown` is the logo time in frames; 360 frames end
  // the loop if the title never comes.
  while (run.State()["scene"] != "Title" && shown < 60 * 6) {
    run.Frames(1);
    ++shown;
  }
  // Four seconds at 60 frames a second are 240 frames. The range allows one frame less and three
  // more.
  EXPECT_GE(shown, 239);
  EXPECT_LE(shown, 243);

  const std::vector<std::string> order = {"SocialSdk started",  "SocialSdk app activation reported",
                                          "SocialSdk deferred deep link requested", "ConfigManager Load Begin",
                                          "ConfigManager Loaded", "SpritePool Loaded", "TemplatePool Loaded",
                                          "Indicator Loaded", "MusicManager Loaded", "SFXManager Loaded", "GameCenterManager Loaded",
                                          "NotificationManager Loaded", "NetworkManager Loaded"};
  int at = 0;
  for (const std::string& line : order) {
    const int found = LogIndex(line, at);
    ASSERT_GE(found, 0) << line << " missing or out of order";
    // The next line must come after this one. Other lines may stand in between, but a service that
    // starts too early is reported as missing or out of order.
    at = found + 1;
  }
  const json records = Analytics::TakeRecords();
  bool splashScreen = false;
  // Collects over all records, because the splash screen need not be the first one.
  for (const auto& r : records) splashScreen |= r.value("t", "") == "screen" && r.value("name", "") == "Splash";
  EXPECT_TRUE(splashScreen);
}

// An ad service that never reports its start: the splash gives up on it after 10 s.
class SilentAdsSdk : public ScriptedAdsSdk {
 public:
  // Does nothing in place of the scripted start, so the manager never hears that the service is
  // ready.
  void Initialize() override {}
};

TEST(StartUp, GoesOnWithoutTheAdServiceAfterTenSeconds) {
  TempFolder folder("voltara_splash_ads");
  eng::logsink::Clear();
  // Has to come before the app is created, since the start-up is what initializes the ads.
  AdsManager::UseSdk(std::make_unique<SilentAdsSdk>());
  AppRun run(folder.path(), "");
  ASSERT_TRUE(run.Booted());
  int frames = 0;
  // The limit of 20 s lies well above the expected 14 s, so a splash that hangs fails on the scene
  // check and does not loop forever.
  while (run.State()["scene"] != "Title" && frames < 60 * 20) {
    run.Frames(1);
    ++frames;
  }
  ASSERT_EQ(run.State()["scene"], "Title");
  EXPECT_FALSE(AdsManager::Instance()->IsInitialized());
  // 14 s are 840 frames; two fewer are accepted for rounding at the two waits.
  EXPECT_GE(frames, 60 * 14 - 2);  // the 10 s wait, then the 4 s logo
  EXPECT_GE(LogIndex("AdsManager not initialized after 10 s"), 0);
}

TEST(StartUp, CountsLaunchesAndKeepsTheFirstOpenTime) {
  TempFolder folder("voltara_launch");
  std::string firstOpen;
  {
    // Throws away records left by earlier tests, so that the counts below belong to this launch
    // alone. The block around this run ends it before the second app starts on the same folder.
    Analytics::TakeRecords();
    AppRun run(folder.path(), "Title");
    ASSERT_TRUE(run.Booted());
    EXPECT_EQ(run.Do({{"cmd", "kv"}, {"key", "LAUNCH_COUNT"}})["value"], 1);
    firstOpen = run.Do({{"cmd", "kv"}, {"key", "FirstOpen"}})["value"].get<std::string>();
    // The value comes back as text and is parsed as a 64-bit number, because it is far beyond the
    // range of a 32-bit int.
    EXPECT_GT(std::stoll(firstOpen), 630000000000000000LL);  // a tick count of this century
    const json records = Analytics::TakeRecords();
    EXPECT_EQ(PropertyCount(records, "FirstOpenDate"), 1);
    EXPECT_EQ(PropertyValue(records, "FirstOpenDate").size(), 8u);
    EXPECT_EQ(PropertyValue(records, "LaunchCount"), "1");
    EXPECT_EQ(PropertyValue(records, "Language"), "English");
  }
  AppRun again(folder.path(), "Title");
  ASSERT_TRUE(again.Booted());
  EXPECT_EQ(again.Do({{"cmd", "kv"}, {"key", "LAUNCH_COUNT"}})["value"], 2);
  // The second launch must find the stored time and leave it as it is.
  EXPECT_EQ(again.Do({{"cmd", "kv"}, {"key", "FirstOpen"}})["value"], firstOpen);
  const json records = Analytics::TakeRecords();
  // The date is reported on the first launch only, while the launch count is sent on both.
  EXPECT_EQ(PropertyCount(records, "FirstOpenDate"), 0);
  EXPECT_EQ(PropertyValue(records, "LaunchCount"), "2");
}

// A returning player's title: tutorial seen, terms accepted.
class Title : public ::testing::Test {
 protected:
  void SetUp() override {
    run_ = std::make_unique<AppRun>(folder_.path(), "Title");
    ASSERT_TRUE(run_->Booted());
    // The first boot finds an empty folder and counts as a new player. These two keys and the
    // reload turn it into a returning one, and the last check proves that no first-run dialog is
    // left.
    run_->SetInt("TUTORIAL", 1);
    run_->SetInt("PLAY_COUNT", 1);
    run_->ReloadTitle();
    ASSERT_TRUE(run_->Popups().empty());
  }
  // Looks the scene up at every call, because ReloadTitle replaces it and a kept pointer would
  // point at the old title.
  TitleScene* T() { return TitleScene::Current(); }
  // Declared before run_, so it is destroyed after it: the folder outlives the app that writes to
  // it.
  TempFolder folder_{"voltara_title"};
  std::unique_ptr<AppRun> run_;
};

TEST_F(Title, EachHandlerDoesItsOneThing) {
  struct Case {
    const char* name;
    std::function<void(TitleScene*)> click;
    std::string popup;  // the popup it opens; empty: none
    std::string scene;  // the scene after 2 s
    std::string log;    // a line it writes; empty: none checked
  };
  const std::vector<Case> cases = {
      {"play", [](TitleScene* t) { t->OnClickPlay(); }, "", "Game", ""},
      {"stage", [](TitleScene* t) { t->OnClickStage(); }, "StageListPopup", "Title", ""},
      {"shop", [](TitleScene* t) { t->OnClickShop(); }, "ShopPopup", "Title", ""},
      {"coupon", [](TitleScene* t) { t->OnClickCoupon(); }, "CouponPopup", "Title", ""},
      {"bingo", [](TitleScene* t) { t->OnClickBingo(); }, "BingoBonusPopup", "Title", ""},
      {"stage bonus", [](TitleScene* t) { t->OnClickStageBonus(); }, "StageBonusPopup", "Title", ""},
      {"daily bonus", [](TitleScene* t) { t->OnClickDailyBonus(); }, "DailyBonusPopup", "Title", ""},
      {"records", [](TitleScene* t) { t->OnClickTopScore(); }, "RecordPopup", "Title", ""},
      {"rank", [](TitleScene* t) { t->OnClickRank(); }, "RankPopup", "Title", ""},
      {"tournament", [](TitleScene* t) { t->OnClickTournament(); }, "", "Tournament", ""},
      {"editor", [](TitleScene* t) { t->OnClickEditor(); }, "", "Stage", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new title for each row, so that a popup or scene change of the row before does not carry
    // over.
    run_->ReloadTitle();
    ASSERT_NE(T(), nullptr);
    // Cleared for every row, so that the check after the loop can only pass through the editor
    // row, which has to stay last.
    GameData::Instance()->isEditing = false;
    eng::logsink::Clear();
    c.click(T());
    run_->Step(2);
    const std::vector<std::string> popups = run_->Popups();
    if (c.popup.empty()) {
      // The rows without a popup all leave the title, and the scene they open may show popups of
      // its own, so these do not count against them.
      EXPECT_TRUE(popups.empty() || c.scene != "Title");
    } else {
      ASSERT_EQ(popups.size(), 1u);
      EXPECT_EQ(popups[0], c.popup);
    }
    EXPECT_EQ(run_->State()["scene"], c.scene);
    if (!c.log.empty()) {
      EXPECT_EQ(LogCount(c.log), 1);
    }
  }
  EXPECT_TRUE(GameData::Instance()->isEditing);
}

TEST_F(Title, ModesSetTheGameModeAndClosingAShopRefreshesTheCoins) {
  T()->OnClickStage();
  // Checked without running a frame: the mode is set in the click itself, before the list or a
  // scene needs it.
  EXPECT_EQ(GameData::Instance()->gameMode, GameMode::Stage);
  run_->ReloadTitle();
  T()->OnClickShop();
  run_->Frames(2);
  // Changed behind the open shop. The title shows the new amount only because closing the shop
  // refreshes it.
  GameData::Instance()->SetCoin(777);
  ASSERT_EQ(LumPopup::GetPopupCount(), 1);
  LumPopup::listPopup.back()->Close();
  EXPECT_EQ(run_->State()["title"]["coin"], 777);
  EXPECT_EQ(T()->txtCoin->GetText(), "777");
  T()->OnClickPlay();
  EXPECT_EQ(GameData::Instance()->gameMode, GameMode::Solo);
}

TEST_F(Title, SwitchesFlipTheSettingAndShowOneFace) {
  // The checks are relative to the starting value, so they hold whatever the default is.
  const bool sound = GameData::Instance()->IsSoundFxOn();
  T()->OnClickSound();
  EXPECT_EQ(GameData::Instance()->IsSoundFxOn(), !sound);
  EXPECT_EQ(T()->soundOn->ActiveSelf(), !sound);
  EXPECT_EQ(T()->soundOff->ActiveSelf(), sound);
  const bool vibe = GameData::Instance()->IsVibrationOn();
  T()->OnClickVibe();
  EXPECT_EQ(GameData::Instance()->IsVibrationOn(), !vibe);
  EXPECT_EQ(T()->vibeOn->ActiveSelf(), !vibe);
  EXPECT_EQ(T()->vibeOff->ActiveSelf(), vibe);
  // The rebuilt title takes its icons from the setting, which shows that the switch changed more
  // than the picture.
  run_->ReloadTitle();
  EXPECT_EQ(T()->soundOn->ActiveSelf(), !sound);
}

TEST_F(Title, ShowsProgressRankAndCapsThePlayingLevel) {
  // Five past the last level. The title still shows 405, while the level to play is held at 400.
  run_->SetInt("STAGE", 405);
  run_->SetInt("TOP_SCORE", 12345);
  run_->SetInt("RANK", 12);
  run_->ReloadTitle();
  json title = run_->State()["title"];
  EXPECT_EQ(title["stage"], 405);
  EXPECT_EQ(title["topScore"], 12345);
  // 12 ends in 2 but takes "th"; 101 below takes "st". The two cover the teens and the plain last
  // digit.
  EXPECT_EQ(title["rank"], "#12th");
  EXPECT_EQ(GameData::Instance()->playingLevel, 400);
  EXPECT_EQ(T()->txtStage->GetText(), "405");

  GameData::Instance()->SetRank(101);
  // Raised by hand in place of a server reply; the label has to follow without a reload.
  NetworkManager::OnRankChanged.Raise();
  EXPECT_EQ(run_->State()["title"]["rank"], "#101st");
  // Gone from the screen, the title no longer listens.
  run_->Do({{"cmd", "load"}, {"scene", "Game"}});
  run_->Frames(2);
  GameData::Instance()->SetRank(3);
  // If the title were still subscribed, this would call into a scene that no longer exists.
  NetworkManager::OnRankChanged.Raise();
  EXPECT_EQ(TitleScene::Current(), nullptr);
}

TEST_F(Title, ANewDayResetsTheBonusCountAndTheThirdVideoHidesTheDot) {
  GameData* data = GameData::Instance();
  // A tick is 100 ns, so a day is 86,400 s times 10,000,000, which is 864,000,000,000 ticks.
  data->SetDailyBonusDay(Ticks::TodayLocalMidnight() - 864000000000LL);  // yesterday
  // Three is the full count for a day, so the 0 after the reload can only come from the change of
  // day.
  data->SetDailyBonusCount(3);
  run_->ReloadTitle();
  EXPECT_EQ(data->DailyBonusCount(), 0);
  EXPECT_EQ(data->DailyBonusDay(), Ticks::TodayLocalMidnight());
  EXPECT_TRUE(run_->State()["title"]["badges"]["dailyBonus"]);

  T()->OnClickDailyBonus();
  run_->Frames(2);
  // One short of the limit: closing the popup refreshes the dot, and it stays. The same steps with
  // 3 take it away.
  data->SetDailyBonusCount(2);
  LumPopup::listPopup.back()->Close();
  EXPECT_TRUE(run_->State()["title"]["badges"]["dailyBonus"]);
  T()->OnClickDailyBonus();
  run_->Frames(2);
  data->SetDailyBonusCount(3);
  LumPopup::listPopup.back()->Close();
  EXPECT_FALSE(run_->State()["title"]["badges"]["dailyBonus"]);
  // The stored day is today by now, so this reload must not reset the count, and the dot stays
  // hidden.
  run_->ReloadTitle();
  EXPECT_FALSE(run_->State()["title"]["badges"]["dailyBonus"]);
}

TEST_F(Title, ReviewPanelSendsOnlyFiveStarsToTheReviewFlow) {
  T()->OnClickOpenReview();
  run_->Frames(20);
  EXPECT_TRUE(T()->animReview->ActiveSelf());
  // Nothing can be submitted until a star has been chosen.
  EXPECT_FALSE(T()->btnSubmitReview->ActiveSelf());
  T()->OnClickReviewStar(4);
  EXPECT_TRUE(T()->btnSubmitReview->ActiveSelf());
  EXPECT_TRUE(T()->reviewFinger->ActiveSelf());
  // The stars fill through an animation, so the fills are read some frames after the tap.
  run_->Frames(20);
  EXPECT_TRUE(T()->animReviewStar->FindPath("Star4/Fill")->ActiveSelf());
  EXPECT_FALSE(T()->animReviewStar->FindPath("Star5/Fill")->ActiveSelf());
  T()->OnClickReviewStar(5);
  // The finger shows at four stars and goes at five. The rating can still be changed until it is
  // submitted.
  EXPECT_FALSE(T()->reviewFinger->ActiveSelf());
  EXPECT_EQ(T()->reviewStar, 5);
  T()->OnClickReview();
  run_->Step(1);
  EXPECT_FALSE(T()->animReview->ActiveSelf());
}

TEST_F(Title, BackKeyOpensTheExitPopupOrClosesTheTopmost) {
  run_->Do({{"cmd", "back"}});
  run_->Frames(2);
  EXPECT_EQ(run_->Popups(), std::vector<std::string>{"ExitPopup"});
  // With the exit popup open, the same key closes it and does not stack a second one.
  run_->Do({{"cmd", "back"}});
  run_->Step(1);
  EXPECT_TRUE(run_->Popups().empty());
  EXPECT_EQ(run_->State()["scene"], "Title");
}

TEST(TitleFirstRun, TermsFirstInKoreanThenTheTutorialOnce) {
  struct Case {
    std::string language;
    int playCount;
    std::vector<std::string> first;  // popups when the title opens
  };
  // Korean asks for the terms before the tutorial, English goes straight to the tutorial, and a
  // player with one play behind them sees neither.
  const std::vector<Case> cases = {{"Korean", 0, {"TermPopup"}}, {"English", 0, {"TutorialPopup"}}, {"English", 1, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language + " play count " + std::to_string(c.playCount));
    TempFolder folder("voltara_first_run");
    // Starts in the game scene, so that no title is built before the play count is stored; the
    // reload below builds the first one.
    AppRun run(folder.path(), "Game", c.language);
    ASSERT_TRUE(run.Booted());
    run.SetInt("PLAY_COUNT", c.playCount);
    run.ReloadTitle();
    EXPECT_EQ(run.Popups(), c.first);
    if (c.first.empty()) continue;
    if (c.first[0] == "TermPopup") {
      auto* term = dynamic_cast<TermPopup*>(LumPopup::listPopup.back());
      ASSERT_NE(term, nullptr);
      term->OnClickCheck1();
      run.Frames(2);
      // One check is not enough: the terms stay open until both are set, and only then does the
      // tutorial take their place.
      EXPECT_EQ(run.Popups(), std::vector<std::string>{"TermPopup"});
      term->OnClickCheck2();
      run.Step(1);
      EXPECT_EQ(run.Popups(), std::vector<std::string>{"TutorialPopup"});
      EXPECT_EQ(run.Do({{"cmd", "kv"}, {"key", "IS_TERM_ACCEPT"}})["value"], 1);
    }
    // While a first-run dialog is open the title's own interface is hidden; closing the tutorial
    // brings it back.
    EXPECT_FALSE(TitleScene::Current()->uiParent->ActiveSelf());
    LumPopup::listPopup.back()->Close();
    run.Frames(2);
    EXPECT_TRUE(TitleScene::Current()->uiParent->ActiveSelf());
    // Closing the tutorial stores that it was seen, and this keeps the next title free of dialogs
    // although the play count is still 0.
    EXPECT_EQ(run.Do({{"cmd", "kv"}, {"key", "TUTORIAL"}})["value"], 1);
    run.ReloadTitle();
    EXPECT_TRUE(run.Popups().empty());
  }
}

TEST(TitleAdmin, OnlyTheHundredthTapAsksAndAYesShowsTheEditor) {
  TempFolder db("voltara_title_db");
  TempFolder data("voltara_title_admin");
  // Both servers use this file, so the user registered with the first is known to the second.
  const std::string dbPath = db.path() + "/server.db";
  std::string id;
  {
    // Runs without administrators. Its block ends both app and server before the second server
    // opens the same database.
    ServerProcess first("{}", {"--db", dbPath});
    ASSERT_TRUE(first.ok()) << first.error();
    AppRun run(data.path(), "Title", "English", first.url());
    ASSERT_TRUE(run.Booted());
    // Polls up to 100 times for 0.1 s each, about 10 s. The frame in each pass lets the app handle
    // replies that have arrived.
    for (int i = 0; i < 100 && NetworkManager::Instance()->userId.empty(); ++i) {
      run.Do({{"cmd", "waitNetwork"}, {"seconds", 0.1}});
      run.Frames(1);
    }
    run.Do({{"cmd", "waitNetwork"}, {"seconds", 10}});
    id = NetworkManager::Instance()->userId;
    ASSERT_FALSE(id.empty());
    // Not an administrator: the 100th tap asks, the answer changes nothing.
    for (int i = 0; i < TitleScene::kAdminTaps; ++i) TitleScene::Current()->OnClickD();
    // The busy indicator stands for the question under way. The test uses it to tell whether a tap
    // sent one.
    EXPECT_TRUE(run.State()["indicator"]["busy"]);
    run.Do({{"cmd", "waitNetwork"}, {"seconds", 10}});
    run.Frames(2);
    EXPECT_FALSE(run.State()["indicator"]["busy"]);
    EXPECT_FALSE(run.State()["title"]["editor"]);
    EXPECT_FALSE(GameData::Instance()->IsSB());
  }
  // The administrator list names users by id, and the id exists only after a first login; this is
  // why the test needs two servers.
  ServerProcess second(R"({"admins":[")" + id + R"("]})", {"--db", dbPath});
  ASSERT_TRUE(second.ok()) << second.error();
  AppRun run(data.path(), "Title", "English", second.url());
  ASSERT_TRUE(run.Booted());
  for (int i = 0; i < 100 && !NetworkManager::Instance()->isLoggedIn; ++i) {
    run.Do({{"cmd", "waitNetwork"}, {"seconds", 0.1}});
    run.Frames(1);
  }
  // The same data folder and database must give the same user, or the grant below would be for
  // someone else.
  ASSERT_EQ(NetworkManager::Instance()->userId, id);
  // Leaving the title before the yes arrives drops it: no message, no grant.
  for (int i = 0; i < TitleScene::kAdminTaps; ++i) TitleScene::Current()->OnClickD();
  // Switches the scene at once, with no frame or network wait after the taps, so the title is gone
  // before the reply can be handled.
  ASSERT_TRUE(eng::Engine::Get().LoadSceneNow("Game"));
  run.Do({{"cmd", "waitNetwork"}, {"seconds", 10}});
  run.Frames(2);
  // The dropped reply must still end the busy state, or the indicator would stay over the next
  // scene.
  EXPECT_FALSE(run.State()["indicator"]["busy"]);
  EXPECT_EQ(run.State()["indicator"]["message"], "");
  EXPECT_FALSE(GameData::Instance()->IsSB());
  run.ReloadTitle();
  TitleScene* title = TitleScene::Current();
  // The new title counts from zero again: 99 taps ask nothing, in spite of the 100 made on the
  // title before.
  for (int i = 0; i < TitleScene::kAdminTaps - 1; ++i) title->OnClickD();
  EXPECT_FALSE(run.State()["indicator"]["busy"]);
  // Gives a request time to be answered, in case one had gone out unnoticed.
  run.Do({{"cmd", "waitNetwork"}, {"seconds", 2}});
  EXPECT_FALSE(run.State()["title"]["editor"]);
  title->OnClickD();
  EXPECT_TRUE(run.State()["indicator"]["busy"]);
  run.Do({{"cmd", "waitNetwork"}, {"seconds", 10}});
  run.Frames(2);
  json state = run.State();
  EXPECT_FALSE(state["indicator"]["busy"]);
  EXPECT_EQ(state["indicator"]["message"], "Granted!");
  EXPECT_TRUE(state["title"]["editor"]);
  EXPECT_TRUE(GameData::Instance()->IsSB());
  // Later taps do nothing; the editor stays on the next visit.
  title->OnClickD();
  // The question goes out on exactly the 100th tap, so the 101st leaves the indicator idle.
  EXPECT_FALSE(run.State()["indicator"]["busy"]);
  run.ReloadTitle();
  EXPECT_TRUE(run.State()["title"]["editor"]);
}

}  // namespace
