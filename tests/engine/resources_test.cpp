/*
 * Checks how eng::Resources finds, lists and refuses files, using a real directory tree. The
 * fixture builds a fresh tree for each of its tests and points the object at two roots that share
 * some names, so the expected text or path shows which root and extension won. Recent log lines
 * live outside the fixture and are emptied by taking them, so log checks depend on the order of
 * calls. The default-root test skips the fixture because it needs an object whose roots were not
 * yet set.
 */
#include "engine/resources.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/log.h"

namespace fs = std::filesystem;

namespace {

// Two resource roots: "first" is searched before "second".
class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "voltara_res_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and tmp_ can be
    // copied only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    tmp_ = pattern;
    first_ = tmp_ / "first";
    second_ = tmp_ / "second";
    Write(first_ / "Levels/level_7.txt", "seven first");
    Write(first_ / "Levels/level_10.txt", "ten");
    Write(first_ / "Levels/both.json", "both json first");
    Write(second_ / "Levels/level_7.txt", "seven second");
    Write(second_ / "Levels/level_8.json", "eight");
    Write(second_ / "Levels/level_9.txt", "nine txt");
    Write(second_ / "Levels/level_9.json", "nine json");
    Write(second_ / "Levels/both.txt", "both txt second");
    Write(second_ / "Levels/readme", "plain");
    Write(second_ / "Levels/sub/level_11.txt", "nested");
    Write(second_ / "Levels/bom.txt", "\xEF\xBB\xBF{\"a\":1}");
    // Lies beside both roots, so "../secret" plus ".txt" would reach a real file. A refusal
    // therefore cannot be mistaken for a missing file.
    Write(tmp_ / "secret.txt", "outside");
    res_.SetRoots({first_.string(), second_.string()});
    // Discards lines logged earlier, so the tests count only their own.
    eng::logsink::TakeRecent();
  }
  void TearDown() override {
    // With an error code, a failed cleanup does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(tmp_, ec);
  }
  static void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before any
    // lookup.
    std::ofstream(path, std::ios::binary) << text;
  }

  fs::path tmp_, first_, second_;
  eng::Resources res_;
};

TEST_F(ResourcesTest, LoadTextTriesTxtThenJsonThenTheExactName) {
  const struct {
    const char* path;
    const char* text;  // nullptr: not found
  } cases[] = {
      {"Levels/level_7", "seven first"},       // the first root wins
      {"Levels/level_8", "eight"},             // only as .json
      {"Levels/level_9", "nine txt"},          // .txt before .json
      {"Levels/both", "both json first"},      // every extension of a root before the next root
      {"Levels/readme", "plain"},              // exact name
      {"Levels/level_7.txt", "seven first"},   // a name with its extension
      {"Levels/bom", "{\"a\":1}"},             // byte order mark dropped
      {"Levels/sub/level_11", "nested"},
      {"Levels/missing", nullptr},
      {"Levels", nullptr},                     // a folder is not a text
  };
  for (const auto& c : cases) {
    const auto text = res_.LoadText(c.path);
    if (c.text) {
      // Comparing the optional itself makes a missing text a plain failure, with no access to an
      // empty value.
      EXPECT_EQ(text, std::string(c.text)) << c.path;
    } else {
      EXPECT_FALSE(text.has_value()) << c.path;
    }
  }
  const auto file = res_.ResolveFile("Levels/level_8", {".txt", ".json"});
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(*file, (second_ / "Levels/level_8.json").string());
  EXPECT_FALSE(res_.ResolveFile("Levels/level_8", {}).has_value()) << "no extensions: exact name only";
  EXPECT_TRUE(eng::logsink::TakeRecent().empty()) << "a missing resource is not an error here";
}

TEST_F(ResourcesTest, ListMergesRootsSortedByName) {
  const auto texts = res_.List("Levels", ".txt");
  std::vector<std::string> names, paths;
  for (const auto& e : texts) names.push_back(e.name), paths.push_back(e.path);
  // Order is by character, not number: "level_10" precedes "level_7" because '1' sorts before '7'.
  // The nested level_11 is absent, since subfolders are not searched.
  EXPECT_EQ(names, (std::vector<std::string>{"bom", "both", "level_10", "level_7", "level_9"}));
  EXPECT_EQ(paths[3], (first_ / "Levels/level_7.txt").string()) << "the first root hides the second";
  EXPECT_EQ(paths[1], (second_ / "Levels/both.txt").string());

  std::vector<std::string> json;
  for (const auto& e : res_.List("Levels/", ".json")) json.push_back(e.name);
  EXPECT_EQ(json, (std::vector<std::string>{"both", "level_8", "level_9"}));

  std::vector<std::string> all;
  // An empty extension matches every file, yet a name appears once even when, like level_9, it
  // exists as both .txt and .json.
  for (const auto& e : res_.List("Levels", "")) all.push_back(e.name);
  EXPECT_EQ(all, (std::vector<std::string>{"bom", "both", "level_10", "level_7", "level_8", "level_9", "readme"}));

  EXPECT_TRUE(res_.List("Nothing", ".txt").empty());
  EXPECT_EQ(res_.List("", ".txt").size(), 0u) << "the roots hold no loose .txt";
}

TEST_F(ResourcesTest, PathsThatCouldLeaveTheRootsAreRejected) {
  const char* rejected[] = {"../secret", "Levels/../../secret", "..", "/etc/passwd",
                            "Levels\\level_7", "Levels/..", ""};
  for (const char* path : rejected) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(res_.LoadText(path).has_value());
    EXPECT_FALSE(res_.ResolveFile(path, {""}).has_value());
    const auto lines = eng::logsink::TakeRecent();
    // One line from each of the two calls above; stopping here also protects lines[0].
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Resources: rejected path"), std::string::npos);
  }
  EXPECT_TRUE(res_.List("..", ".txt").empty());
  EXPECT_TRUE(res_.List("Levels/../..", "").empty());
  EXPECT_EQ(eng::logsink::TakeRecent().size(), 2u);
  // An extension cannot smuggle a parent step in either.
  EXPECT_FALSE(res_.ResolveFile(".", {"./secret.txt"}).has_value());

  // Dots inside a name are fine.
  Write(first_ / "Levels/..hidden.txt", "dots");
  Write(first_ / "Levels/a..b.txt", "dots too");
  // Only a whole ".." segment counts as a parent step, not a name starting with two dots.
  EXPECT_EQ(res_.LoadText("Levels/..hidden"), "dots");
  EXPECT_EQ(res_.LoadText("Levels/a..b"), "dots too");
  EXPECT_EQ(res_.LoadText("./Levels/level_10"), "ten");
}

TEST(ResourcesRoots, DefaultRootsAreGeneratedThenSource) {
  eng::Resources res;
  EXPECT_EQ(res.Roots(), (std::vector<std::string>{VOLTARA_GENERATED_ASSETS, VOLTARA_SOURCE_ASSETS}));
  res.SetRoots({"/nowhere"});
  res.ResetRoots();
  // Two roots again, not the single "/nowhere", shows that the reset replaced the list.
  EXPECT_EQ(res.Roots().size(), 2u);
}

}  // namespace
