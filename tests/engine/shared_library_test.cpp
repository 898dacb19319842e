// Libraries opened at run time: the first name that opens wins, its set-up runs once where it
// opened, and a missing library is a clear false, never a crash.
#include "engine/shared_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/log.h"

namespace {

// The tests count on TakeRecent emptying the store it reads, so each search sees just what was
// logged since the previous call.
bool LogMentions(const std::string& text) {
  for (const std::string& line : eng::logsink::TakeRecent()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(SharedLibrary, OpensTheFirstNameThatExistsAndFindsItsSymbols) {
  std::atomic<int> setUps{0};
  // The first name must not exist on the machine, so that Open has to fall through to the second.
  eng::SharedLibrary zlib({"libvoltara-no-such-library.so.9", "libz.so.1"}, [&](eng::SharedLibrary::Handle handle) {
    EXPECT_NE(eng::SharedLibrary::SymbolIn(handle, "zlibVersion"), nullptr);
    ++setUps;
  });
  EXPECT_TRUE(zlib.Ready()) << "nothing runs before a preload";
  ASSERT_TRUE(zlib.Open());
  EXPECT_TRUE(zlib.Error().empty());
  using Version = const char* (*)();
  auto version = reinterpret_cast<Version>(zlib.Symbol("zlibVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(std::string(version()).substr(0, 2), "1.");
  EXPECT_EQ(zlib.Symbol("voltara_no_such_symbol"), nullptr);
  EXPECT_TRUE(zlib.Open());
  // Two Open calls succeeded, yet the set-up ran once.
  EXPECT_EQ(setUps.load(), 1);
}

TEST(SharedLibrary, APreloadOpensOnAWorkerAndTheFirstUseWaitsForIt) {
  std::thread::id setUpThread;
  eng::SharedLibrary zlib({"libz.so.1"}, [&](eng::SharedLibrary::Handle) { setUpThread = std::this_thread::get_id(); });
  zlib.Preload();
  zlib.Preload();  // once only
  // Open returns after the worker has finished, which is what makes reading setUpThread from this
  // thread free of a race.
  ASSERT_TRUE(zlib.Open());
  EXPECT_TRUE(zlib.Ready());
  // A default id stands for no thread, so this fails if the set-up did not run at all.
  EXPECT_NE(setUpThread, std::thread::id());
  EXPECT_NE(setUpThread, std::this_thread::get_id()) << "the set-up ran on the preload's worker";
  EXPECT_NE(zlib.Symbol("zlibVersion"), nullptr);
}

TEST(SharedLibrary, AMissingLibraryIsFalseWithTheLoadersReasonLoggedOnce) {
  for (bool preload : {false, true}) {
    SCOPED_TRACE(preload ? "preloaded" : "opened at first use");
    // Drains lines left from before, so the count below belongs to this round.
    eng::logsink::TakeRecent();
    bool setUp = false;
    eng::SharedLibrary missing({"libvoltara-missing-a.so.1", "libvoltara-missing-b.so.2"},
                               [&](eng::SharedLibrary::Handle) { setUp = true; });
    if (preload) missing.Preload();
    EXPECT_FALSE(missing.Open());
    // The repeated failure must not log again; the count of one below checks it.
    EXPECT_FALSE(missing.Open());
    EXPECT_EQ(missing.Symbol("anything"), nullptr);
    EXPECT_FALSE(setUp);
    EXPECT_NE(missing.Error().find("libvoltara-missing-a.so.1"), std::string::npos) << missing.Error();
    EXPECT_NE(missing.Error().find("libvoltara-missing-b.so.2"), std::string::npos) << missing.Error();
    int lines = 0;
    for (const std::string& line : eng::logsink::TakeRecent()) {
      if (line.find("Cannot open the shared library libvoltara-missing-a.so.1") != std::string::npos) ++lines;
    }
    EXPECT_EQ(lines, 1);
  }
  // The loop above drained the log before `missing` was destroyed, so this catches a line logged
  // by its destructor.
  EXPECT_FALSE(LogMentions("Cannot open"));
}

}  // namespace
