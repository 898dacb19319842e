// Every shipped level file reads back into a playable record and writes back to the same text.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "player/Define.h"
#include "protocol/LevelModel.h"
#include "stage/MapShapes.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings as stored, so a file saved with CR LF would fail the text
// comparison on every platform.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LevelFiles, EveryFileRoundTripsAndMatchesItsNameAndMap) {
  const fs::path folder = fs::path(VOLTARA_SOURCE_ASSETS) / "Levels";
  // One slot per level number, with slot 0 unused, so the last loop can name each gap in 1 to
  // LEVEL_MAX.
  std::vector<bool> found(static_cast<size_t>(Define::LEVEL_MAX) + 1, false);
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    ASSERT_EQ(name.rfind("level_", 0), 0u);
    ASSERT_EQ(entry.path().extension(), ".txt");
    // stoi stops at the first non-digit, so "level_012.txt" gives 12. Rebuilding the name from 12
    // gives "level_12.txt", and the comparison then rejects the padded form.
    const int number = std::stoi(name.substr(6));
    EXPECT_EQ(name, "level_" + std::to_string(number) + ".txt");
    EXPECT_GE(number, 1);
    EXPECT_LE(number, Define::LEVEL_MAX);

    const std::string text = ReadFile(entry.path());
    std::string why;
    std::optional<LevelModel> level = LevelModel::FromText(text, &why);
    ASSERT_TRUE(level.has_value()) << why;
    EXPECT_TRUE(level->IsPlayable(&why)) << why;
    // ToText ends without a newline, while a file on disk must end with exactly one.
    EXPECT_EQ(level->ToText() + "\n", text);
    EXPECT_EQ(level->level, number);
    EXPECT_NE(level->mission, MissionType::Undefined);

    // The blocked cells are exactly the map's, as the editor writes them.
    std::vector<int> fixed;
    for (const CellModel& c : level->cells) {
      // Cells are numbered row by row on a board five wide: x = 2, y = 3 becomes 17.
      if (c.cellType == CellType::Fixed) fixed.push_back(c.x + 5 * c.y);
    }
    // The file may list its cells in any order, but the shape must be ascending for the two to
    // match.
    std::sort(fixed.begin(), fixed.end());
    std::span<const int> shape = MapShapes::FixedCells(level->map);
    EXPECT_EQ(fixed, std::vector<int>(shape.begin(), shape.end()));
    // The range checks above are EXPECTs and do not stop the test, so this guard keeps a stray
    // number from indexing outside the vector.
    if (number >= 1 && number <= Define::LEVEL_MAX) found[static_cast<size_t>(number)] = true;
  }
  for (int n = 1; n <= Define::LEVEL_MAX; ++n) EXPECT_TRUE(found[static_cast<size_t>(n)]) << "no level_" << n << ".txt";
}

}  // namespace
