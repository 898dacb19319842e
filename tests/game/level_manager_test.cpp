/*
 * Writes small level files into a temporary resource root and asks the LevelManager service for
 * them by number. One test shows that a caller may change the record it gets without touching what
 * the next call returns. The other walks through the ways a load can fail, where the caller gets
 * an empty optional and the log carries the reason.
 */
#include "stage/LevelManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "shell/LumSingleton.h"
#include "tests/support/LogLines.h"
#include "tests/support/TempFolder.h"

namespace {

class LevelManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::Engine::Reset();
    eng::logsink::Clear();
    std::filesystem::create_directories(folder_.path() + "/Levels");
    // Resource paths such as Levels/level_7 now resolve inside the temporary folder, which is why
    // the Levels directory is made first.
    eng::Res().SetRoots({folder_.path()});
  }
  void TearDown() override {
    eng::Res().ResetRoots();
    eng::Engine::Shutdown();
    LumSingletonSlots::ClearAll();
  }
  void Write(int level, const std::string& text) {
    std::ofstream(folder_.path() + "/Levels/level_" + std::to_string(level) + ".txt", std::ios::binary) << text;
  }

  TempFolder folder_;
};

TEST_F(LevelManagerTest, EachCallReadsTheFileAgainIntoAFreshRecord) {
  // The text opens with a UTF-8 byte order mark and its cell leaves out y; neither may stop the
  // load.
  Write(7, "\xEF\xBB\xBF{\"level\":7,\"mission\":\"MakeNumber\",\"targetNumber\":64,\"targetCount\":2,"
           "\"blockRange\":[2,4],\"nextNumbers\":[2,2,4],\"cells\":[{\"x\":1,\"blockNumber\":8}]}\n");
  std::optional<LevelModel> first = LevelManager::Instance()->GetLevelData(7);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->level, 7);
  EXPECT_EQ(first->mission, MissionType::MakeNumber);
  EXPECT_EQ(first->nextNumbers, (std::vector<int>{2, 2, 4}));
  first->nextNumbers.clear();  // a round consumes its queue
  std::optional<LevelModel> second = LevelManager::Instance()->GetLevelData(7);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->nextNumbers, (std::vector<int>{2, 2, 4}));
}

TEST_F(LevelManagerTest, MissingDamagedAndUnplayableFilesGiveNothingAndSayWhy) {
  // Cut off inside the cells array, so parsing itself fails.
  Write(2, "{\"level\":2,\"blockRange\":[2],\"cells\":[{\"x\":1");
  Write(3, "{\"level\":3,\"mission\":\"Sweep\",\"blockRange\":[2]}");
  // This one parses, with the omitted y read as 0, and fails only the later playability check: x =
  // 9 lies outside columns 0 to 4. Its message therefore says "played" instead of "read".
  Write(4, "{\"level\":4,\"blockRange\":[2],\"cells\":[{\"x\":9,\"blockNumber\":2}]}");
  // Five MiB of blanks is no JSON either, yet the expected reason is the size, so that check has
  // to come before parsing.
  Write(5, std::string(5 * 1024 * 1024, ' '));
  struct Case {
    int level;
    const char* log;
  };
  const Case cases[] = {
      {401, "LevelManager: level 401 has no file Levels/level_401"},
      {-3, "LevelManager: level -3 has no file"},
      {2, "LevelManager: level 2 cannot be read (Levels/level_2): not valid JSON"},
      {3, "LevelManager: level 3 cannot be read (Levels/level_3): unknown mission \"Sweep\""},
      {4, "LevelManager: level 4 cannot be played (Levels/level_4): cell 0 (9, 0) is off the 5 x 6 board"},
      {5, "LevelManager: level 5 cannot be read (Levels/level_5): too large"},
  };
  // The log is not cleared between cases; each expected line names its own level, so one case
  // cannot satisfy another.
  for (const Case& c : cases) {
    EXPECT_FALSE(LevelManager::Instance()->GetLevelData(c.level).has_value()) << c.level;
    EXPECT_TRUE(LogHas(c.log)) << c.log;
  }
}

}  // namespace
