// The app log keeps each message on one line of bounded length, whatever outside text it holds.
#include "engine/log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/TempFolder.h"

namespace {

TEST(Log, ControlCharactersAreEscapedSoNoLineCanBeForged) {
  struct Case {
    const char* name;
    std::string message;
    std::string line;
  };
  // The terminal case gives its length, 11, because the message holds a NUL at which a plain C
  // string would end.
  const Case cases[] = {
      {"newline", "cell type None\n[E] forged", "[I] cell type None\\n[E] forged"},
      {"carriage return and tab", "a\rb\tc", "[I] a\\rb\\tc"},
      {"terminal escape, delete and nul", std::string("\x1b[31mred\x7f\0!", 11), "[I] \\x1b[31mred\\x7f\\x00!"},
      {"text beyond ASCII is kept", "점수 2048", "[I] 점수 2048"},
  };
  TempFolder dir;
  const std::string file = dir.path() + "/voltara.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    eng::logsink::Clear();
    eng::logsink::SetFile(file);
    eng::LogInfo(c.message);
    eng::logsink::SetFile("");
    ASSERT_EQ(eng::logsink::All().size(), 1u);
    EXPECT_EQ(eng::logsink::All()[0], c.line);
    std::ifstream in(file);
    // A line break that reached the file unescaped would make the second getline succeed.
    std::string first, second;
    std::getline(in, first);
    EXPECT_EQ(first, c.line);
    EXPECT_FALSE(std::getline(in, second)) << "a second line: " << second;
    // The cases share one file, so it is emptied here; otherwise the next case would read this
    // one's line first.
    std::ofstream(file, std::ios::trunc).flush();
  }
  eng::logsink::Clear();
}

TEST(Log, LongValuesAreCutAtACharacterBoundary) {
  eng::logsink::Clear();
  eng::LogError(std::string(10 * 1024 * 1024, 'x'));
  const std::string& line = eng::logsink::All().at(0);
  // The 64 extra bytes leave room for the note that follows the cut text.
  EXPECT_LE(line.size(), eng::kMaxLineBytes + 64);
  EXPECT_EQ(line.rfind("[E] xxxx", 0), 0u);
  // The tag "[E] " takes 4 bytes of the limit, so kMaxLineBytes - 4 of the x's stay and the note
  // counts the rest.
  const std::string cutNote = "... (" + std::to_string(10 * 1024 * 1024 - (eng::kMaxLineBytes - 4)) + " more bytes cut)";
  EXPECT_EQ(line.substr(line.size() - cutNote.size()), cutNote);

  // Three-byte characters: the kept text ends with a whole one.
  std::string korean;
  for (int i = 0; i < 2000; ++i) korean += "가";
  eng::LogInfo(korean);
  const std::string& cut = eng::logsink::All().at(1);
  const std::string kept = cut.substr(4, cut.find("...") - 4);
  EXPECT_EQ(kept.size() % 3, 0u);
  // The tag takes 4 bytes and stopping at a whole character can cost 2 more, so a loss of 16 or
  // more means too much was cut.
  EXPECT_GT(kept.size(), eng::kMaxLineBytes - 16);
  eng::logsink::Clear();
}

}  // namespace
