/*
 * Loads JSON term tables from a Localization folder into eng::Localization and checks the merged
 * terms, the lookups per language and the log lines they leave. Fixture tests write their own
 * files under a fresh temporary root that res_ points at, then call Load before any lookup. Log
 * lines are shared by the whole process and TakeRecent hands them over and empties the list, so it
 * runs just before the steps whose lines are counted. The last test uses the project's own assets
 * instead.
 */
#include "engine/localization.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/log.h"

namespace fs = std::filesystem;

namespace {

class LocalizationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "voltara_loc_XXXXXX").string();
    // mkdtemp replaces the X's inside the buffer it is given, so pattern must be writable and
    // holds the real folder name only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "Localization");
    res_.SetRoots({root_.string()});
    eng::logsink::TakeRecent();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void Write(const std::string& name, const std::string& text) {
    // The unnamed stream closes at the end of the statement, so the file is complete on disk
    // before Load reads it.
    std::ofstream(root_ / "Localization" / name, std::ios::binary) << text;
  }
  static size_t CountLines(const std::vector<std::string>& lines, const std::string& part) {
    size_t n = 0;
    for (const auto& line : lines) n += line.find(part) != std::string::npos;
    return n;
  }

  fs::path root_;
  eng::Resources res_;
};

TEST_F(LocalizationTest, FilesMergeAndTheFirstTextOfATermIsKept) {
  Write("a_game.json", R"({"App_Name": {"English": "Voltara", "Korean": "볼타라"},
                           "FREE": {"English": "FREE", "Korean": "무료"},
                           "OnlyEnglish": {"English": "Only English"}})");
  Write("b_more.json", R"({"FREE": {"English": "Free again", "Korean": "다시"},
                           "CouponUsed": {"English": "Coupon used", "Korean": "사용된 쿠폰"}})");
  Write("c_broken.json", R"({"Half": {"English": )");
  Write("notes.txt", R"({"Ignored": {"English": "no"}})");

  eng::Localization loc;
  // App_Name, FREE and OnlyEnglish come from the first file and CouponUsed from the second. The
  // repeated FREE adds nothing to the count.
  EXPECT_EQ(loc.Load(res_), 4u);
  const auto lines = eng::logsink::TakeRecent();
  EXPECT_EQ(CountLines(lines, "[W] Localization: term \"FREE\""), 1u);
  EXPECT_EQ(CountLines(lines, "[E] Localization: ") , 1u) << "the broken file";
  EXPECT_EQ(CountLines(lines, "c_broken.json"), 1u);

  EXPECT_EQ(loc.Language(), "English");
  EXPECT_EQ(loc.Get("FREE"), "FREE");
  EXPECT_EQ(loc.Get("CouponUsed"), "Coupon used");
  loc.SetLanguage("Korean");
  EXPECT_EQ(loc.Language(), "Korean");
  EXPECT_EQ(loc.Get("App_Name"), "볼타라");
  EXPECT_EQ(loc.Get("FREE"), "무료");
  EXPECT_TRUE(loc.Has("CouponUsed"));
  EXPECT_FALSE(loc.Has("Ignored"));
  EXPECT_FALSE(loc.Has("Half"));

  // Reloading replaces the table rather than adding to it.
  fs::remove(root_ / "Localization" / "b_more.json");
  EXPECT_EQ(loc.Load(res_), 3u);
  EXPECT_FALSE(loc.Has("CouponUsed"));
}

TEST_F(LocalizationTest, MissingTermsAnswerTheTermAndAreLoggedOnce) {
  Write("a.json", R"({"OnlyEnglish": {"English": "Only English"}, "NoEnglish": {"Korean": "한국어만"}})");
  eng::Localization loc;
  loc.Load(res_);
  loc.SetLanguage("Korean");
  eng::logsink::TakeRecent();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(loc.Get("MissionDescScore"), "MissionDescScore");
    EXPECT_EQ(loc.Get("OnlyEnglish"), "Only English");  // falls back to English
  }
  loc.SetLanguage("English");
  EXPECT_EQ(loc.Get("NoEnglish"), "NoEnglish");
  const auto lines = eng::logsink::TakeRecent();
  // The loop asks for two terms three times each but leaves one line per term. The third line
  // comes after the switch to English, for which NoEnglish has no text.
  EXPECT_EQ(lines.size(), 3u);
  EXPECT_EQ(CountLines(lines, "[E] Localization: missing term \"MissionDescScore\""), 1u);
  EXPECT_EQ(CountLines(lines, "\"OnlyEnglish\" has no Korean text"), 1u);
}

TEST(LocalizationAssets, EngineTermsShipInEnglishAndKorean) {
  eng::Resources res;
  res.SetRoots({VOLTARA_SOURCE_ASSETS});
  eng::Localization loc;
  loc.Load(res);
  for (const char* term : {"OK", "Cancel", "Close", "Loading"}) EXPECT_TRUE(loc.Has(term)) << term;
  loc.SetLanguage("Korean");
  EXPECT_EQ(loc.Get("OK"), "확인");
  EXPECT_EQ(loc.Get("Cancel"), "취소");
}

}  // namespace
