/*
 * Checks what analytics, attribution and haptics calls leave behind. The desktop analytics and
 * attribution objects share one JsonLineFile, so their lines land in one log in call order, which
 * the test then reads back and parses. The recording variants keep the calls in memory, where they
 * are compared directly. Haptics take their clock as a function, which makes the tap times exact.
 */
#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/AnalyticsSdk.h"
#include "platform/HapticsSdk.h"

namespace fs = std::filesystem;

namespace {

// Temporary folders of this file carry their own name prefix.
class TestFolder : public TempFolder {
 public:
  TestFolder() : TempFolder("voltara_sdk") {}
};


// A malformed line makes parse throw, which fails the calling test. A file that cannot be opened
// gives an empty list.
std::vector<nlohmann::ordered_json> ReadLines(const std::string& path) {
  std::vector<nlohmann::ordered_json> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::ordered_json::parse(line));
  return out;
}

TEST(DesktopAnalyticsSdkTest, AppendsOneJsonLinePerCall) {
  TestFolder dir;
  const std::string path = dir.path() + "/analytics.log";
  // The temporary stream closes at the end of this statement, so the line is on disk before the
  // logger is created.
  std::ofstream(path) << R"({"t":"event","name":"Earlier","time":"x"})" << '\n';  // appended, not replaced
  auto file = std::make_shared<JsonLineFile>(path);
  DesktopAnalyticsSdk analytics(file);
  DesktopAttributionSdk attribution(file);
  analytics.LogEvent("Reward_GameCoin");
  analytics.SetUserProperty("LaunchCount", "3");
  analytics.SetCurrentScreen("Title", "Title");
  attribution.SendEvent("af_ad_view", {{"af_adrev_ad_type", "Reward"}});
  analytics.LogEvent("Bad\xFFName");  // invalid UTF-8 still makes a line

  auto lines = ReadLines(path);
  // One earlier line plus five calls. A call that wrote nothing, or two lines, would show here
  // before the indexes below are used.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0]["name"], "Earlier");
  EXPECT_EQ(lines[1]["t"], "event");
  EXPECT_EQ(lines[1]["name"], "Reward_GameCoin");
  EXPECT_EQ(lines[2]["t"], "property");
  EXPECT_EQ(lines[2]["value"], "3");
  EXPECT_EQ(lines[3]["t"], "screen");
  EXPECT_EQ(lines[3]["class"], "Title");
  EXPECT_EQ(lines[4]["t"], "attribution");
  EXPECT_EQ(lines[4]["params"]["af_adrev_ad_type"], "Reward");
  EXPECT_EQ(lines[5]["t"], "event");
  // Starts at 1 because the earlier line carries the placeholder time "x".
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string time = lines[i]["time"];
    EXPECT_EQ(time.size(), 24u) << time;  // 2024-05-01T12:00:00.123Z
    EXPECT_EQ(time.back(), 'Z');
  }
}

TEST(DesktopAnalyticsSdkTest, AnUnwritableLogIsDroppedQuietly) {
  TestFolder dir;
  // The parent folders do not exist, and the check at the end shows that logging does not create
  // them.
  auto file = std::make_shared<JsonLineFile>(dir.path() + "/no/such/folder/analytics.log");
  DesktopAnalyticsSdk analytics(file);
  analytics.LogEvent("A");
  analytics.LogEvent("B");
  EXPECT_FALSE(fs::exists(dir.path() + "/no"));
}

TEST(RecordingAnalyticsSdkTest, KeepsCallsInOrder) {
  RecordingAnalyticsSdk sdk;
  sdk.LogEvent("RVComplete");
  sdk.SendEvent("af_rv_complete", {{"af_adrev_ad_type", "Reward"}});
  sdk.SetCurrentScreen("Game", "Game");
  // Each entry holds the kind, the name, a second text and the parameters. What a call does not
  // supply stays empty.
  const std::vector<AnalyticsCall> expected = {
      {"event", "RVComplete", "", {}},
      {"attribution", "af_rv_complete", "", {{"af_adrev_ad_type", "Reward"}}},
      {"screen", "Game", "Game", {}},
  };
  EXPECT_EQ(sdk.calls, expected);
}

TEST(DesktopHapticsSdkTest, CountsTapsWithTheirTimes) {
  double now = 1.5;
  // The lambda holds now by reference, so assigning to it moves the clock between taps.
  DesktopHapticsSdk haptics([&now] { return now; });
  haptics.LightImpact();
  now = 2.25;
  haptics.LightImpact();
  EXPECT_EQ(haptics.TapCount(), 2);
  EXPECT_EQ(haptics.TapTimes(), (std::vector<double>{1.5, 2.25}));
  EXPECT_FALSE(haptics.LastTapRumbled());  // no controller subsystem in tests

  RecordingHapticsSdk recording;
  // Calling through the base reference shows that the recorder counts taps made by code that knows
  // only the interface.
  HapticsSdk& sdk = recording;
  sdk.LightImpact();
  EXPECT_EQ(recording.taps, 1);
}

}  // namespace
