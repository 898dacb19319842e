/*
 * Drives the rewarded-video service through scripted SDKs and an on-screen video, and checks what
 * it pays, logs, stores and reports to analytics. Time moves only when a test runs engine frames,
 * so SDK answers, retry delays and the video countdown all follow simulated seconds. The service,
 * its chosen SDK, the clock, the settings and the analytics sinks are process-wide, so the fixture
 * sets them before the service first starts and puts them back afterwards. A typical test loads
 * one video, clears the startup analytics calls, shows the video and runs a few frames before it
 * looks at the results.
 */
#include "services/AdsManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/device_info.h"
#include "engine/engine.h"
#include "engine/kv_store.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "player/GameData.h"
#include "player/Define.h"
#include "platform/VideoAdOverlay.h"
#include "services/Analytics.h"
#include "shell/MusicManager.h"
#include "tests/support/LogLines.h"

namespace {

// One day in ticks of 100 ns: 86,400 s times 10,000,000.
constexpr int64_t kDay = 864000000000LL;
// Takes the remainder of the day off the literal, which lies at 15:06:40, to reach midnight, then
// adds 13 hours. Being well away from midnight lets the retention tests tell a stored midnight
// from the current time.
constexpr int64_t kToday = 638500000000000000LL - 638500000000000000LL % kDay + 13 * 3600 * 10000000LL;  // 13:00 UTC

// Gives each test a fresh engine, an in-memory store, silent audio, a fixed date and an analytics
// recorder. The service itself is not created here, so a test can still change the SDK or the
// stored data before the first Instance or Touch.
class AdsManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::Engine::Reset();
    eng::Prefs().OpenInMemory();
    eng::logsink::Clear();
    eng::Device().reachable = true;
    eng::GetAudio().Init(true);
    AdsManager::OnRewardAdLoaded.Clear();
    AdsManager::UtcNowTicks() = [] { return kToday; };
    AdsManager::UseStandIn(true, "reward");
    DeploymentSettings settings;
    settings.adSdkKey = "test-sdk-key";
    settings.rewardedAdUnitId = "0123456789abcdef";
    Define::SetSettings(settings);
    sdk = std::make_shared<RecordingAnalyticsSdk>();
    // One recorder fills both service roles, so events and attributions land in a single list and
    // their relative order can be checked.
    Analytics::Install(sdk, sdk);
    // Drains the shared record buffer so that entries from an earlier test do not stay in it.
    Analytics::TakeRecords();
  }
  void TearDown() override {
    eng::Engine::Shutdown();
    // Drops the singletons, so the next Instance or Touch starts a new service that reads the SDK,
    // settings and store again.
    LumSingletonSlots::ClearAll();
    AdsManager::OnRewardAdLoaded.Clear();
    AdsManager::UtcNowTicks() = [] { return Ticks::UtcNow(); };
    AdsManager::UseStandIn(true, "reward");
    Define::SetSettings(DeploymentSettings{});
    Analytics::Install(nullptr, nullptr);
    Analytics::TakeRecords();
    eng::Device().reachable = true;
    eng::GetAudio().Shutdown();
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) eng::Engine::Get().Frame(1.0f / 60);
  }
  // Starts the service and lets it initialize and load its first video.
  AdsManager* StartLoaded() {
    AdsManager* ads = AdsManager::Instance();
    // Bounded at 30 frames, half a second, so a load that never finishes fails the check below and
    // does not hang the test.
    for (int i = 0; i < 30 && !ads->IsRewardVideoLoaded(); ++i) Frames(1);
    EXPECT_TRUE(ads->IsRewardVideoLoaded());
    // Startup may send retention events; removing them leaves only what the test itself causes.
    sdk->calls.clear();
    return ads;
  }
  // Plays background music so that the pause around a video can be seen.
  static void PlayMusic() {
    auto clip = eng::GetAudio().LoadClip(std::string(VOLTARA_GENERATED_ASSETS) + "/Sounds/Music/Bgm1.wav", "Bgm1");
    // ASSERT macros return from the enclosing function, which must therefore be void. A failure
    // here ends only this helper, and the calling test goes on.
    ASSERT_NE(clip, nullptr);
    eng::GetAudio().PlayMusic(clip);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const AnalyticsCall& c : sdk->calls) out.push_back(c.kind + ":" + c.name);
    return out;
  }
  std::shared_ptr<RecordingAnalyticsSdk> sdk;
};

TEST_F(AdsManagerTest, StartInitializesTheSdkWithTheSettingsAndLoadsOneVideo) {
  int loadedEvents = 0;
  // Subscribed before the first Instance, so no load can be missed. The lambda holds a reference
  // to a local, which is why the fixture clears the event in both SetUp and TearDown.
  AdsManager::OnRewardAdLoaded.Subscribe([&] { ++loadedEvents; });
  AdsManager* ads = AdsManager::Instance();
  ScriptedAdsSdk* standIn = ads->StandIn();
  ASSERT_NE(standIn, nullptr);
  // Creating the service passes key and consent to the SDK at once, but the SDK's answer needs a
  // frame. The three frames below cover that answer and the first load.
  EXPECT_FALSE(ads->IsInitialized());  // reported on a later frame
  EXPECT_EQ(standIn->Calls().sdkKey, "test-sdk-key");
  EXPECT_TRUE(standIn->Calls().consent);
  EXPECT_EQ(ads->launchTime, kToday);
  Frames(3);
  EXPECT_TRUE(ads->IsInitialized());
  EXPECT_TRUE(standIn->Calls().muted);
  EXPECT_TRUE(ads->IsRewardVideoLoaded());
  EXPECT_EQ(standIn->Calls().loadTimes.size(), 1u);
  EXPECT_EQ(loadedEvents, 1);
  EXPECT_TRUE(LogHas("OnAdsSdkInitializedEvent : true"));
  EXPECT_TRUE(LogHas("OnRewardedAdLoadedEvent StandIn"));
  EXPECT_TRUE(LogHas("Advertising ID : "));
  EXPECT_FALSE(LogHas("test-sdk-key"));  // the key never reaches the log
}

TEST_F(AdsManagerTest, AWatchedVideoPaysThenClosesAndSendsTheEventsInOrder) {
  AdsManager* ads = StartLoaded();
  PlayMusic();
  std::vector<std::string> order;
  // Both continuations write to one list, so the test sees their order as well as their number.
  // The last argument must reach the SDK unchanged as the placement.
  ads->ShowRewardVideo([&] { order.push_back("success"); }, [&] { order.push_back("close"); }, "Shop_Coin");
  EXPECT_TRUE(order.empty());  // the SDK answers later
  EXPECT_TRUE(eng::GetAudio().MusicPaused());
  EXPECT_EQ(ads->StandIn()->Calls().shows, std::vector<std::string>{"Shop_Coin"});
  // Four frames are enough for the reward, the close and the following reload, which is why the
  // second load can be checked further down.
  Frames(4);
  EXPECT_EQ(order, (std::vector<std::string>{"success", "close"}));
  EXPECT_FALSE(eng::GetAudio().MusicPaused());
  EXPECT_EQ(Names(), (std::vector<std::string>{"attribution:af_ad_view", "attribution:af_rv_complete", "event:RVComplete"}));
  for (const AnalyticsCall& c : sdk->calls) {
    if (c.kind == "attribution") {
      EXPECT_EQ(c.params, (std::map<std::string, std::string>{{"af_adrev_ad_type", "Reward"}}));
    }
  }
  // The next video is requested after the close.
  EXPECT_EQ(ads->StandIn()->Calls().loadTimes.size(), 2u);
  EXPECT_TRUE(ads->IsRewardVideoLoaded());
}

// One way a shown video can end without a reward, with the side effects expected from it. Only the
// not-ready mode is refused inside the call itself, so the music is not paused and no load
// follows.
struct NoRewardCase {
  const char* mode;
  bool closesAtOnce;   // onClose inside the call
  bool pausesMusic;
  bool reloads;        // a new load follows
  const char* log;
};

TEST_F(AdsManagerTest, VideosThatPayNothingRunOnlyTheCloseContinuation) {
  const std::vector<NoRewardCase> cases = {
      {"close-early", false, true, true, "OnRewardedAdHiddenEvent"},
      {"fail-to-show", false, true, true, "OnRewardedAdFailedToDisplayEvent"},
      {"not-ready", true, false, false, "Reward Video is not loaded."},
  };
  for (const NoRewardCase& c : cases) {
    SCOPED_TRACE(c.mode);
    // Runs the fixture's pair by hand to give every row a new service. It tears down first because
    // the framework has already run SetUp, and the last row's SetUp is matched by the framework's
    // own TearDown.
    TearDown();
    SetUp();
    AdsManager* ads = StartLoaded();
    PlayMusic();
    // The mode changes only after a video has loaded, since in not-ready mode the service reports
    // no loaded video and StartLoaded would run out of frames.
    ASSERT_TRUE(AdsManager::SetMode(c.mode));
    // Loads are compared as a difference, because the initial load is already in the list.
    const size_t loadsBefore = ads->StandIn()->Calls().loadTimes.size();
    int success = 0, close = 0;
    ads->ShowRewardVideo([&] { ++success; }, [&] { ++close; }, "Result_Coin");
    EXPECT_EQ(close, c.closesAtOnce ? 1 : 0);
    EXPECT_EQ(eng::GetAudio().MusicPaused(), c.pausesMusic);
    Frames(4);
    EXPECT_EQ(success, 0);
    EXPECT_EQ(close, 1);
    EXPECT_FALSE(eng::GetAudio().MusicPaused());
    EXPECT_TRUE(sdk->calls.empty());  // no reward events of any kind
    EXPECT_TRUE(LogHas(c.log));
    EXPECT_EQ(ads->StandIn()->Calls().loadTimes.size() - loadsBefore, c.reloads ? 1u : 0u);
  }
}

TEST_F(AdsManagerTest, ALaterCallerTakesOverTheContinuationsOfAVideoOnScreen) {
  // The service holds one pair of continuations, not one per video. The second call replaces the
  // pair even though it is refused, so its close runs twice: once for the refusal and once when
  // the first video ends.
  AdsManager* ads = StartLoaded();
  int firstSuccess = 0, firstClose = 0, secondSuccess = 0, secondClose = 0;
  ads->ShowRewardVideo([&] { ++firstSuccess; }, [&] { ++firstClose; }, "Game_Coin");
  // The video is on screen, so this one is not ready: its close runs at once...
  ads->ShowRewardVideo([&] { ++secondSuccess; }, [&] { ++secondClose; }, "DailyBonus");
  EXPECT_EQ(secondClose, 1);
  Frames(4);
  // ...and the first video's events now reach the second caller.
  EXPECT_EQ(firstSuccess + firstClose, 0);
  EXPECT_EQ(secondSuccess, 1);
  EXPECT_EQ(secondClose, 2);
}

TEST_F(AdsManagerTest, FailedLoadsBackOffExponentiallyAndASuccessResetsTheDelay) {
  // The SDK is built and told to fail before the service exists, because the first load starts
  // during initialization. Ownership moves to the service side, so the test later reaches the
  // object through StandIn.
  AdsManager::UseSdk([] {
    auto standIn = std::make_unique<ScriptedAdsSdk>();
    standIn->FailNextLoads(3);
    return standIn;
  }());
  AdsManager* ads = AdsManager::Instance();
  ScriptedAdsSdk* standIn = ads->StandIn();
  // The three waits add up to 2 + 4 + 8 = 14 s, so a limit of 20 simulated seconds leaves room
  // without looping for ever.
  for (int i = 0; i < 60 * 20 && !ads->IsRewardVideoLoaded(); ++i) Frames(1);
  ASSERT_TRUE(ads->IsRewardVideoLoaded());
  // A reference, not a copy: the second half of the test watches the same list grow from four
  // entries to six.
  const std::vector<double>& loads = standIn->Calls().loadTimes;
  ASSERT_EQ(loads.size(), 4u);
  // Each retry waits 2^(n+1) s after the failure, which the SDK reports one frame after the request.
  const double frame = 1.0 / 60;
  // The gap is the wait plus the frame in which the failure is reported. Two frames of tolerance
  // absorb the rounding of timers to whole frames.
  EXPECT_NEAR(loads[1] - loads[0], 2.0 + frame, 2 * frame);
  EXPECT_NEAR(loads[2] - loads[1], 4.0 + frame, 2 * frame);
  EXPECT_NEAR(loads[3] - loads[2], 8.0 + frame, 2 * frame);
  EXPECT_EQ(ads->rewardedAdsRetryCount, 0);
  EXPECT_TRUE(LogHas("OnRewardedAdLoadFailedEvent :: 204"));

  // After the success the next failure waits 2 s again.
  standIn->FailNextLoads(1);
  // Null continuations are accepted. The close triggers load five, which fails, and load six
  // follows after the delay, so entries 4 and 5 are the pair to compare.
  ads->ShowRewardVideo(nullptr, nullptr, "Game_Coin");
  for (int i = 0; i < 60 * 5 && loads.size() < 6; ++i) Frames(1);
  ASSERT_EQ(loads.size(), 6u);
  EXPECT_NEAR(loads[5] - loads[4], 2.0 + frame, 2 * frame);
}

TEST_F(AdsManagerTest, WithoutANetworkNoLoadIsMadeAndNoRetryScheduled) {
  AdsManager::UseSdk([] {
    auto standIn = std::make_unique<ScriptedAdsSdk>();
    standIn->FailNextLoads(1);
    return standIn;
  }());
  AdsManager* ads = AdsManager::Instance();
  Frames(3);  // initialized, first load failed, retry in 2 s
  ASSERT_EQ(ads->StandIn()->Calls().loadTimes.size(), 1u);
  // Goes offline while the first retry is still waiting. When the 2 s are over the retry finds no
  // network, makes no request and schedules no successor, so the chain ends there.
  eng::Device().reachable = false;
  Frames(60 * 40);
  EXPECT_EQ(ads->StandIn()->Calls().loadTimes.size(), 1u);
  EXPECT_FALSE(ads->IsRewardVideoLoaded());
  eng::Device().reachable = true;
  Frames(60 * 40);  // nothing asks again in this run
  EXPECT_EQ(ads->StandIn()->Calls().loadTimes.size(), 1u);
}

TEST_F(AdsManagerTest, AClickOnTheVideoSendsTheClickAttribution) {
  AdsManager* ads = StartLoaded();
  // The click is raised straight on the SDK with no video shown, so no view or completion event
  // mixes into the list.
  ads->StandIn()->SimulateClick();
  EXPECT_EQ(Names(), std::vector<std::string>{"attribution:af_ad_click"});
  EXPECT_EQ(sdk->calls[0].params.at("af_adrev_ad_type"), "Reward");
  EXPECT_TRUE(LogHas("OnRewardedAdClickedEvent"));
}

TEST_F(AdsManagerTest, ModesAreCheckedAndReachARunningService) {
  // An unknown mode is refused by the return value. An accepted one takes effect on the service
  // already running, without a frame in between.
  EXPECT_FALSE(AdsManager::SetMode("sometimes"));
  AdsManager* ads = StartLoaded();
  EXPECT_TRUE(AdsManager::SetMode("not-ready"));
  EXPECT_FALSE(ads->IsRewardVideoLoaded());
  EXPECT_TRUE(AdsManager::SetMode("reward"));
  EXPECT_TRUE(ads->IsRewardVideoLoaded());  // the loaded video was kept
}

// A stored install date and the retention events that one start should send for it, with the date
// fixed at kToday.
struct RetentionCase {
  const char* name;
  std::optional<std::string> firstInstall;  // stored before the start; nullopt: absent
  std::vector<std::string> events;          // sent by the start
};

TEST_F(AdsManagerTest, RetentionEventsGoOutOnceOnDaysOneTwoThreeAndSeven) {
  // The service stores the midnight of the install day, so whole days are counted between
  // midnights and the hour of the start has no effect.
  const int64_t midnight = kToday - kToday % kDay;
  // Gives the stored form of a date: its tick count as decimal text, d whole days before today's
  // midnight.
  auto daysAgo = [&](int d) { return std::to_string(midnight - d * kDay); };
  const std::vector<RetentionCase> cases = {
      {"first start", std::nullopt, {}},
      {"same day", daysAgo(0), {}},
      {"day 1", daysAgo(1), {"StrictRetentionDay1"}},
      {"day 2", daysAgo(2), {"StrictRetentionDay2"}},
      {"day 3", daysAgo(3), {"StrictRetentionDay3"}},
      {"day 4", daysAgo(4), {}},
      {"day 7", daysAgo(7), {"StrictRetentionDay7"}},
      {"day 8", daysAgo(8), {}},
      {"late in the install day counts from its midnight", std::to_string(midnight - 7 * kDay), {"StrictRetentionDay7"}},
      {"not a number", std::string("yesterday"), {}},
      {"the lowest 64-bit count", std::string("-9223372036854775808"), {}},
      {"before year 1", std::string("-864000000000"), {}},
  };
  for (const RetentionCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // Must come before Touch, because the start reads the date. The last rows store text that is
    // no number and counts far out of range: subtracting the lowest 64-bit value from today would
    // overflow, and such dates must simply send nothing.
    if (c.firstInstall) eng::Prefs().SetString(Define::FIRST_INSTALL, *c.firstInstall);
    AdsManager::Touch();
    std::vector<std::string> sent;
    for (const AnalyticsCall& call : sdk->calls) {
      if (call.kind == "event") sent.push_back(call.name);
    }
    EXPECT_EQ(sent, c.events);
    // Each event that was sent leaves a 1 in the store under its own name, the mark that a later
    // start can check.
    for (const std::string& e : c.events) EXPECT_EQ(eng::Prefs().GetInt(e), 1);
    if (!c.firstInstall) {
      EXPECT_EQ(eng::Prefs().GetString(Define::FIRST_INSTALL), std::to_string(midnight));
    }
  }
}

TEST_F(AdsManagerTest, ASecondStartOnTheSameDaySendsNothing) {
  const int64_t midnight = kToday - kToday % kDay;
  // Seven days back makes the first start send exactly one event. The store is not reopened before
  // the second start, so both the date and the mark of the sent event are still there.
  eng::Prefs().SetString(Define::FIRST_INSTALL, std::to_string(midnight - 7 * kDay));
  AdsManager::Touch();
  ASSERT_EQ(sdk->calls.size(), 1u);
  // The app starts again the same day: same store, fresh engine and services.
  eng::Engine::Reset();
  LumSingletonSlots::ClearAll();
  sdk->calls.clear();
  AdsManager::Touch();
  EXPECT_TRUE(sdk->calls.empty());
}

// The window's stand-in: a full-screen video that takes every tap and pays only at its end.
class WindowAdsTest : public AdsManagerTest {
 protected:
  // The base SetUp selects the scripted SDK, so the window's version has to be chosen after it,
  // and before any test creates the service. The inherited TearDown switches back.
  void SetUp() override {
    AdsManagerTest::SetUp();
    AdsManager::UseStandIn(false, "reward");
  }
  // Looks the overlay up anew on each call, because it leaves the tree after closing and a kept
  // pointer would then be stale. Null means that no video is on screen.
  VideoAdOverlay* Overlay() {
    return dynamic_cast<VideoAdOverlay*>(eng::Engine::Get().PersistentRoot()->FindByName("VideoAdOverlay"));
  }
};

TEST_F(WindowAdsTest, WatchingToTheEndPaysAndClosingEarlyDoesNot) {
  AdsManager* ads = StartLoaded();
  int success = 0, close = 0;
  ads->ShowRewardVideo([&] { ++success; }, [&] { ++close; }, "Game_Coin");
  Frames(2);
  VideoAdOverlay* overlay = Overlay();
  ASSERT_NE(overlay, nullptr);
  // Every tap lands on the video.
  eng::Node* hit = eng::Engine::Get().HitTest({0, 0});
  ASSERT_NE(hit, nullptr);
  EXPECT_TRUE(hit == overlay || hit->IsDescendantOf(overlay));
  EXPECT_GT(overlay->Remaining(), 4.5f);
  // More than 4.5 s were left, and 300 further frames take the countdown to its end. The reward is
  // paid at that moment, while the close waits for the player.
  Frames(60 * 5);
  EXPECT_TRUE(overlay->Rewarded());
  EXPECT_EQ(success, 1);
  EXPECT_EQ(close, 0);  // the player closes it
  overlay->OnClickClose();
  Frames(2);
  EXPECT_EQ(close, 1);
  EXPECT_EQ(Overlay(), nullptr);

  // The next video, closed after two seconds: nothing is paid.
  for (int i = 0; i < 30 && !ads->IsRewardVideoLoaded(); ++i) Frames(1);
  ASSERT_TRUE(ads->IsRewardVideoLoaded());
  ads->ShowRewardVideo([&] { ++success; }, [&] { ++close; }, "Game_Coin");
  // 120 frames are two seconds, well short of the reward, so the close that follows must not pay.
  Frames(120);
  ASSERT_NE(Overlay(), nullptr);
  auto* btnClose = dynamic_cast<eng::ui::Button*>(Overlay()->FindByName("btnClose"));
  ASSERT_NE(btnClose, nullptr);
  // Goes through the button, unlike the direct call above, and so also checks that the button is
  // wired to the close.
  btnClose->Click();
  Frames(2);
  // The counters run on from the first video: success stays at its 1, and close rises from 1 to 2.
  EXPECT_EQ(success, 1);
  EXPECT_EQ(close, 2);
  EXPECT_EQ(Overlay(), nullptr);
}

// The stand-in video speaks the player's language when the app's table has its texts, and falls
// back to English without a table.
TEST(VideoAdOverlayText, FollowsTheLanguageAndFallsBackToEnglish) {
  eng::Engine::Reset();
  struct Case {
    bool loadTable;
    const char* language;
    const char* countdown;
    const char* earned;
  };
  const Case cases[] = {{false, "Korean", "Reward in 2 s", "Reward earned!"},
                        {true, "English", "Reward in 2 s", "Reward earned!"},
                        {true, "Korean", "2초 후 보상", "보상 획득!"}};
  for (const Case& c : cases) {
    // Empties the table each time, so that a row without one does not see texts loaded earlier.
    eng::Loc().Clear();
    if (c.loadTable) eng::Loc().Load();
    eng::Loc().SetLanguage(c.language);
    // The argument is the length in seconds. The countdown text is already there before any frame
    // has run, so it must show the full 2 s.
    auto* overlay = eng::Engine::Get().SceneRoot()->Add<VideoAdOverlay>(2.0f);
    auto* countdown = dynamic_cast<eng::ui::Text*>(overlay->FindByName("txtCountdown"));
    ASSERT_NE(countdown, nullptr);
    EXPECT_EQ(countdown->GetText(), c.countdown) << c.language << c.loadTable;
    // 150 frames are 2.5 s, past the end of the two-second video.
    for (int i = 0; i < 150; ++i) eng::Engine::Get().Frame(1.0f / 60);
    EXPECT_EQ(countdown->GetText(), c.earned) << c.language << c.loadTable;
    overlay->OnClickClose();
    // Lets the close take effect before the next row adds another overlay to the same scene root.
    eng::Engine::Get().Frame(1.0f / 60);
  }
  eng::Loc().Clear();
  // The language is process-wide, so it goes back to English for the tests that follow.
  eng::Loc().SetLanguage("English");
  eng::Engine::Shutdown();
}

}  // namespace
