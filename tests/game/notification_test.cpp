// Local reminders: the series scheduled at a start, its 2-hour rule at the edges of the day, the
// stored schedule replaced by each start, reminders missed while the app was closed, and the push
// registration log that never shows the token.
#include "services/NotificationManager.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/wall_clock.h"
#include "services/LumNative.h"
#include "shell/LumSingleton.h"
#include "tests/support/LogLines.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr int64_t kDay = 24 * 3600;

class Notifications : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    savedTz_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
    eng::Loc().Load();
    eng::Loc().SetLanguage("English");
    LumNative::SetDataFolder(folder_.path());
  }
  void TearDown() override {
    eng::Engine::Shutdown();
    LumSingletonSlots::ClearAll();
    eng::WallClock::Clear();
    if (hadTz_) setenv("TZ", savedTz_.c_str(), 1); else unsetenv("TZ");
    tzset();
  }
  // An app start at this UTC (= local) time.
  NotificationManager* StartAt(const char* utc) {
    int64_t micros = 0;
    EXPECT_TRUE(eng::WallClock::ParseIso8601(utc, micros)) << utc;
    eng::Engine::Reset();
    LumSingletonSlots::ClearAll();
    eng::WallClock::Set(micros);
    start_ = micros / 1000000;
    return NotificationManager::Instance();
  }
  nlohmann::json StoredFile() {
    std::ifstream in(folder_.path() + "/notifications.json");
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str());
  }
  TempFolder folder_{"voltara_notify"};
  int64_t start_ = 0;
  std::string savedTz_;
  bool hadTz_ = false;
};

TEST_F(Notifications, TheTwoHourReminderOnlyLandsBetweenTenAndTwentyOne) {
  struct Case {
    const char* start;
    bool twoHours;
  };
  const Case cases[] = {{"2026-12-23T19:30:00Z", true},   // 21:30
                        {"2026-12-23T20:10:00Z", false},  // 22:10
                        {"2026-12-23T07:30:00Z", false},  // 09:30
                        {"2026-12-23T08:00:00Z", true}};  // 10:00
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    NotificationManager* n = StartAt(c.start);
    std::vector<int64_t> offsets;
    for (const LocalNotification& e : n->Local().Scheduled()) offsets.push_back(e.dueUnixSeconds - start_);
    std::vector<int64_t> expected;
    if (c.twoHours) expected.push_back(2 * 3600);
    for (int d : {1, 3, 5, 7, 14, 21, 28, 45, 60}) expected.push_back(d * kDay);
    EXPECT_EQ(offsets, expected);
    for (const LocalNotification& e : n->Local().Scheduled()) {
      EXPECT_EQ(e.title, "Voltara");
      EXPECT_EQ(e.message, eng::Loc().Get("Push_Desc1"));
      EXPECT_NE(e.message, "Push_Desc1");
      EXPECT_TRUE(e.silent);
      EXPECT_EQ(e.smallIcon, "Diamond");
    }
  }
}

TEST_F(Notifications, EachStartReplacesTheStoredSeriesAndReportsMissedOnes) {
  StartAt("2026-12-23T19:30:00Z");
  ASSERT_EQ(StoredFile().size(), 10u);
  eng::logsink::Clear();
  // A minute later (2-hour reminder at 21:31 still in the window): one series, from the second start.
  NotificationManager* n = StartAt("2026-12-23T19:31:00Z");
  nlohmann::json stored = StoredFile();
  ASSERT_EQ(stored.size(), 10u);
  EXPECT_EQ(stored[0]["due"].get<int64_t>(), start_ + 2 * 3600);
  EXPECT_EQ(stored[9]["due"].get<int64_t>(), start_ + 60 * kDay);
  EXPECT_TRUE(stored[0]["silent"].get<bool>());
  EXPECT_EQ(n->Local().Scheduled().size(), 10u);
  EXPECT_EQ(LogCount("would have been shown"), 0);

  // Four days later: the 2-hour, day-1 and day-3 reminders of that series were due meanwhile.
  StartAt("2026-12-27T20:00:00Z");
  EXPECT_EQ(LogCount("would have been shown"), 3);
  EXPECT_EQ(StoredFile().size(), 9u);  // 22:00 is past the window
  NotificationManager::Instance()->ClearAllNotifications();
  EXPECT_TRUE(StoredFile().empty());
}

// A batch of changes reaches the file once, whole, at its end; nested batches write at the outer end.
TEST_F(Notifications, ABatchOfChangesIsWrittenOnceAtItsEnd) {
  LocalNotificationSdk sdk(folder_.path());
  const std::string file = folder_.path() + "/notifications.json";
  LocalNotification n;
  n.title = "Voltara";
  sdk.BeginBatch();
  sdk.CancelAll();
  for (int i = 1; i <= 3; ++i) {
    n.dueUnixSeconds = 1000 * i;
    sdk.Schedule(n);
  }
  sdk.BeginBatch();
  sdk.Schedule(n);
  sdk.EndBatch();
  EXPECT_FALSE(std::filesystem::exists(file)) << "nothing is written inside a batch";
  sdk.EndBatch();
  nlohmann::json stored = StoredFile();
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored[0]["due"].get<int64_t>(), 1000);
  sdk.EndBatch();  // an extra end changes nothing
  sdk.Schedule(n);  // outside a batch every change is written at once
  EXPECT_EQ(StoredFile().size(), 5u);
}

TEST_F(Notifications, PushRegistrationLogsWithoutTheTokenAndADamagedFileStartsEmpty) {
  std::ofstream(folder_.path() + "/notifications.json") << "{\"not\":\"a list\"";
  eng::logsink::Clear();
  NotificationManager* n = StartAt("2026-12-23T12:00:00Z");
  EXPECT_EQ(LogCount("is not a schedule"), 1);
  EXPECT_EQ(n->Local().Scheduled().size(), 10u);
  std::string tokenLine;
  for (const std::string& line : eng::logsink::All()) {
    if (line.find("Received Registration Token: ") != std::string::npos) tokenLine = line;
  }
  EXPECT_EQ(tokenLine.substr(tokenLine.find("Token: ")), "Token: ");
  std::string seen;
  n->Push().onTokenReceived = [&seen](const std::string& t) { seen = t; };
  n->Push().Register();
  EXPECT_EQ(seen.size(), 32u);
  EXPECT_FALSE(LogHas(seen));
  n->Push().Deliver("news-sender");
  EXPECT_TRUE(LogHas("Received a new message from: news-sender"));
}

}  // namespace
