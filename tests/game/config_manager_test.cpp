/*
 * Runs ConfigManager against a remote config played from a JSON file or a scripted SDK, and checks
 * its fields, the end of its fetch and its log lines. A test picks the source with UseFile or
 * UseSdk first, because the first Instance() call creates the service that uses it. Engine frames
 * then carry the fetch to its end. The engine, the singleton slots, the log and the chosen source
 * are shared by the whole process, so they are reset around each test, and also between cases
 * where one test creates several services.
 */
#include "services/ConfigManager.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "engine/engine.h"
#include "engine/log.h"
#include "tests/support/LogLines.h"

namespace fs = std::filesystem;

namespace {

class ConfigManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "voltara_config_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the writable buffer of the string,
    // and pattern holds the real folder name afterwards.
    folder_ = mkdtemp(pattern.data()) ? pattern : std::string();
    eng::Engine::Reset();
    eng::logsink::Clear();
    ConfigManager::UseFile("");
  }
  void TearDown() override {
    eng::Engine::Shutdown();
    LumSingletonSlots::ClearAll();
    ConfigManager::UseFile("");
    ConfigManager::UseSdk(nullptr);
    fs::remove_all(folder_);
  }
  // Each call replaces the same file, so a test has one config at a time. The temporary stream is
  // closed at the end of its statement, so the text is written out before the path is returned.
  std::string Write(const std::string& text) {
    std::string path = folder_ + "/remote_config.json";
    std::ofstream(path) << text;
    return path;
  }
  // Creates the service and runs frames until its one fetch has ended.
  static ConfigManager* FetchNow() {
    ConfigManager* config = ConfigManager::Instance();
    // Stops after 120 frames, two simulated seconds, so a fetch that never ends gives a failed
    // check instead of a hanging test.
    for (int i = 0; i < 120 && !config->IsFetchDone(); ++i) eng::Engine::Get().Frame(1.0f / 60);
    // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(config->IsFetchDone());
    return config;
  }
  std::string folder_;
};

// A remote number outside the 64-bit range it is read as keeps the default, and the log says why;
// numbers within it are taken (fractions cut) and narrowed to 32 bits as before.
TEST_F(ConfigManagerTest, RemoteNumbersOutsideTheIntRangeKeepTheDefault) {
  struct Case {
    const char* value;  // JSON text of the remote REVIEW_POPUP_ID
    int expected;
  };
  // The default 1 also marks a refused value, so no accepted number in the table may come out as
  // 1. The value -9223372036854775808 is the lowest 64-bit number and is accepted, but its low 32
  // bits are all zero, hence 0.
  const Case cases[] = {
      {"1e300", 1},         {"-1e300", 1},       {"18446744073709551615", 1}, {"\"99999999999999999999\"", 1},
      {"2147483647", 2147483647},  {"-2147483648", -2147483648}, {"-9223372036854775808", 0},
      {"7.9", 7},           {"\"12\"", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The value is pasted in as raw JSON, so a case can be a number or a quoted string.
    // REVIEW_POPUP_LEVEL arrives as 9 beside it to show that one refused value does not hold back
    // the others.
    ConfigManager::UseFile(Write(std::string(R"({"values":{"REVIEW_POPUP_LEVEL":9,"REVIEW_POPUP_ID":)") + c.value + "}}"));
    eng::logsink::Clear();
    ConfigManager* config = FetchNow();
    EXPECT_EQ(config->REVIEW_POPUP_ID, c.expected);
    EXPECT_EQ(config->REVIEW_POPUP_LEVEL, 9);
    EXPECT_EQ(LogHas("Remote config value REVIEW_POPUP_ID"), c.expected == 1) << "the refusal is logged";
    // The next case needs a new service. If the slot were kept, Instance() would hand back this
    // one, with its fetch already done and its old values.
    eng::Engine::Shutdown();
    LumSingletonSlots::ClearAll();
    eng::Engine::Reset();
  }
}

TEST_F(ConfigManagerTest, FieldsHoldTheDefaultsUntilTheFetchEnds) {
  ConfigManager::UseFile(Write(R"({"fetch":"success","values":{"REVIEW_POPUP_ID":2,"REVIEW_POPUP_LEVEL":9}})"));
  ConfigManager* config = ConfigManager::Instance();
  // Asynchronous: nothing is fetched inside the creating call.
  EXPECT_FALSE(config->IsFetchDone());
  EXPECT_EQ(config->REVIEW_POPUP_ID, 1);
  EXPECT_EQ(config->REVIEW_POPUP_LEVEL, 5);
  EXPECT_FALSE(config->FAST_MERGE_ENABLED);
  EXPECT_EQ(config->AB_GROUP, "Default");
  // Instance() inside finds the service created above, so config still points to the object whose
  // fetch is being finished.
  FetchNow();
  EXPECT_EQ(config->REVIEW_POPUP_ID, 2);
  EXPECT_EQ(config->REVIEW_POPUP_LEVEL, 9);
}

// One row of the outcome table. The logs are texts that must appear; further lines in the log do
// not fail the case.
struct OutcomeCase {
  const char* name;
  const char* file;  // nullptr: no file at all
  int reviewId, reviewLevel;
  bool fastMerge;
  std::vector<std::string> logs;
};

TEST_F(ConfigManagerTest, EachFetchOutcomeLogsItsLinesAndLeavesTheRightValues) {
  // Several unsuccessful rows still carry REVIEW_POPUP_ID 3, which proves that values of such a
  // fetch are not applied: the field stays at 1. The throttle time is 3600 seconds after the fetch
  // time, so 12:00:00 becomes 13:00:00 in the expected text.
  const std::vector<OutcomeCase> cases = {
      {"no file", nullptr, 1, 5, false, {"Fetch encountered an error.", "Fetch failed for unknown reason"}},
      {"success",
       R"({"fetch":"success","fetchTime":1714564800,
           "values":{"REVIEW_POPUP_ID":3,"REVIEW_POPUP_LEVEL":8,"FAST_MERGE_ENABLED":true}})",
       3, 8, true,
       {"Fetch completed successfully!", "Remote data loaded and ready (last fetch time 2024-05-01 12:00:00 UTC)."}},
      {"success with only some keys", R"({"fetch":"success","values":{"FAST_MERGE_ENABLED":true}})", 1, 5, true,
       {"Fetch completed successfully!"}},
      {"failure", R"({"fetch":"failure","values":{"REVIEW_POPUP_ID":3}})", 1, 5, false,
       {"Fetch encountered an error.", "Fetch failed for unknown reason"}},
      {"throttled", R"({"fetch":"throttled","throttledUntil":1714568400,"values":{"REVIEW_POPUP_ID":3}})", 1, 5, false,
       {"Fetch encountered an error.", "Fetch throttled until 2024-05-01 13:00:00 UTC"}},
      {"pending", R"({"fetch":"pending","values":{"REVIEW_POPUP_ID":3}})", 1, 5, false,
       {"Latest Fetch call still pending."}},
      {"canceled", R"({"fetch":"canceled"})", 1, 5, false, {"Fetch canceled."}},
      {"not JSON", "{oops", 1, 5, false, {"not a JSON object", "Fetch failed for unknown reason"}},
      {"unknown outcome", R"({"fetch":"maybe","values":{"REVIEW_POPUP_ID":3}})", 1, 5, false,
       {"\"fetch\" must be", "Fetch failed for unknown reason"}},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.name);
    eng::Engine::Reset();
    LumSingletonSlots::ClearAll();
    eng::logsink::Clear();
    // Takes away the file of the previous case, so the row without a file works wherever it stands
    // in the table.
    fs::remove(folder_ + "/remote_config.json");
    ConfigManager::UseFile(c.file ? Write(c.file) : folder_ + "/remote_config.json");
    ConfigManager* config = FetchNow();
    EXPECT_EQ(config->REVIEW_POPUP_ID, c.reviewId);
    EXPECT_EQ(config->REVIEW_POPUP_LEVEL, c.reviewLevel);
    EXPECT_EQ(config->FAST_MERGE_ENABLED, c.fastMerge);
    for (const std::string& line : c.logs) EXPECT_TRUE(LogHas(line)) << line;
    EXPECT_TRUE(LogHas("Remote config fetched"));  // FetchValues runs in every case
  }
}

TEST_F(ConfigManagerTest, ValuesConvertAndNarrowToTheFieldTypes) {
  // 2^32 + 2 read as a 64-bit number wraps to 2 in the 32-bit field; numeric text converts.
  ConfigManager::UseFile(Write(
      R"({"fetch":"success","values":{"REVIEW_POPUP_ID":4294967298,"REVIEW_POPUP_LEVEL":"7","FAST_MERGE_ENABLED":"true"}})"));
  ConfigManager* config = FetchNow();
  EXPECT_EQ(config->REVIEW_POPUP_ID, 2);
  EXPECT_EQ(config->REVIEW_POPUP_LEVEL, 7);
  EXPECT_TRUE(config->FAST_MERGE_ENABLED);
}

TEST_F(ConfigManagerTest, MissingFetchInformationIsLogged) {
  // Scripts the SDK directly: the fetch succeeds and offers 4, but reports no fetch information,
  // so the field must keep its default. UseSdk has to come before FetchNow, which creates the
  // service.
  StandInRemoteConfig::Script script;
  script.outcome = StandInRemoteConfig::Outcome::Success;
  script.values = {{"REVIEW_POPUP_ID", 4}};
  script.reportsInfo = false;
  ConfigManager::UseSdk(std::make_unique<StandInRemoteConfig>(script));
  ConfigManager* config = FetchNow();
  EXPECT_TRUE(LogHas("Remote config has no fetch information"));
  EXPECT_EQ(config->REVIEW_POPUP_ID, 1);  // never activated
}

// The start-up sequence waits on InitAsync from its own object; the fetch runs once however many wait.
class StartupWaiter : public eng::Node {
 public:
  bool done = false;
  // The flag is set only once the wait has resumed, so a test can read from outside whether this
  // waiter got through. The first waiter to run also creates the service.
  eng::Task coWait() {
    co_await ConfigManager::Instance()->InitAsync();
    done = true;
  }
};

TEST_F(ConfigManagerTest, InitAsyncWaitersResumeAfterTheOneFetch) {
  // The delay of 0.5 seconds is about 30 frames, so after the single frame below the first waiter
  // must still be waiting.
  ConfigManager::UseFile(Write(R"({"fetch":"success","delay":0.5,"values":{"REVIEW_POPUP_ID":6}})"));
  auto* first = eng::Engine::Get().SceneRoot()->Add<StartupWaiter>();
  auto* second = eng::Engine::Get().SceneRoot()->Add<StartupWaiter>();
  first->StartTask(first->coWait());
  second->StartTask(second->coWait());
  eng::Engine::Get().Frame(1.0f / 60);
  EXPECT_FALSE(first->done);
  for (int i = 0; i < 240 && !(first->done && second->done); ++i) eng::Engine::Get().Frame(1.0f / 60);
  EXPECT_TRUE(first->done);
  EXPECT_TRUE(second->done);
  EXPECT_EQ(ConfigManager::Instance()->REVIEW_POPUP_ID, 6);
  // Two waiters but one success line: the second joined the running fetch and did not start
  // another.
  EXPECT_EQ(LogCount("Fetch completed successfully!"), 1);

  // Waiting after the end returns at once.
  auto* late = eng::Engine::Get().SceneRoot()->Add<StartupWaiter>();
  // No frame is run between this call and the check, so the task has to pass its wait inside
  // StartTask itself.
  late->StartTask(late->coWait());
  EXPECT_TRUE(late->done);
}

}  // namespace
