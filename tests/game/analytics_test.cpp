/*
 * Checks that each analytics call goes two ways: at once to the installed services, and into a
 * buffer of JSON records that is emptied when taken. The recorder is installed in both service
 * roles, so one list shows all four kinds of call in order. Both the services and the buffer are
 * static, so the fixture resets them around each test.
 */
#include "services/Analytics.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class AnalyticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sdk = std::make_shared<RecordingAnalyticsSdk>();
    Analytics::Install(sdk, sdk);
    Analytics::TakeRecords();
  }
  void TearDown() override {
    Analytics::Install(nullptr, nullptr);
    Analytics::TakeRecords();
  }
  std::shared_ptr<RecordingAnalyticsSdk> sdk;
};

TEST_F(AnalyticsTest, EveryCallReachesTheServicesAndTheRecords) {
  Analytics::LogEvent("ShowPopup_ShopPopup");
  Analytics::SetUserProperty("Language", "Korean");
  Analytics::SetScreen("StageGame");
  Analytics::Attribution("af_ad_click", {{"af_adrev_ad_type", "Reward"}});

  const std::vector<AnalyticsCall> expected = {
      {"event", "ShowPopup_ShopPopup", "", {}},
      {"property", "Language", "Korean", {}},
      {"screen", "StageGame", "StageGame", {}},
      {"attribution", "af_ad_click", "", {{"af_adrev_ad_type", "Reward"}}},
  };
  EXPECT_EQ(sdk->calls, expected);

  nlohmann::ordered_json records = Analytics::TakeRecords();
  // The ordered JSON type keeps insertion order, so the whole text can be compared. Fields without
  // content, such as an event's value, are left out.
  EXPECT_EQ(records.dump(),
            R"([{"t":"event","name":"ShowPopup_ShopPopup"},)"
            R"({"t":"property","name":"Language","value":"Korean"},)"
            R"({"t":"screen","name":"StageGame","class":"StageGame"},)"
            R"({"t":"attribution","name":"af_ad_click","params":{"af_adrev_ad_type":"Reward"}}])");
  EXPECT_TRUE(Analytics::TakeRecords().empty());  // taken once
}

TEST_F(AnalyticsTest, WithoutServicesCallsAreOnlyRecordedAndTheBufferIsBounded) {
  Analytics::Install(nullptr, nullptr);
  // 10,005 events plus one attribution make 10,006 records for 10,000 places, so E0 to E5 drop out
  // and E6 becomes the first.
  for (int i = 0; i < 10005; ++i) Analytics::LogEvent("E" + std::to_string(i));
  Analytics::Attribution("af_ad_view", {});
  EXPECT_TRUE(sdk->calls.empty());
  nlohmann::ordered_json records = Analytics::TakeRecords();
  ASSERT_EQ(records.size(), 10000u);
  EXPECT_EQ(records.front()["name"], "E6");  // the oldest went first
  EXPECT_EQ(records.back()["name"], "af_ad_view");
}

}  // namespace
