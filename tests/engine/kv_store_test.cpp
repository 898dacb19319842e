#include "engine/kv_store.h"

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"
#include <signal.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "engine/log.h"

namespace fs = std::filesystem;

namespace {

// Temporary folders of this file carry their own name prefix.
class TestFolder : public TempFolder {
 public:
  TestFolder() : TempFolder("voltara_kv") {}
};


std::vector<std::string> TakeErrors() {
  std::vector<std::string> errors;
  for (auto& line : eng::logsink::TakeRecent())
    if (line.rfind("[E] ", 0) == 0) errors.push_back(line);
  return errors;
}

// Whether a line logged since the last drain contains `needle`; drains nothing.
bool LogLineWith(const std::string& needle) {
  const auto& all = eng::logsink::All();
  return std::any_of(all.end() - std::min<std::ptrdiff_t>(all.size(), 20), all.end(),
                     [&](const std::string& line) { return line.find(needle) != std::string::npos; });
}

// What a second store opened on the folder finds under the key: what is in the file.
std::optional<std::variant<int, std::string>> OnDisk(const TestFolder& dir, const std::string& key) {
  eng::KvStore reader;
  reader.Open(dir.path());
  return reader.FindAny(key);
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

TEST(KvStoreValues, IntsAndStringsSurviveReopenWithTheirKind) {
  TestFolder dir;
  {
    eng::KvStore store;
    ASSERT_TRUE(store.Open(dir.path()));
    EXPECT_TRUE(store.IsPersistent());
    store.SetInt("TOP_SCORE", 4096);
    store.SetInt("MIN", INT_MIN);
    store.SetInt("MAX", INT_MAX);
    store.SetString("NAME", "42");
    store.SetString("EMPTY", "");
    store.SetString("BINARY", std::string("a\0b", 3));
    store.SetInt("GONE", 1);
    store.DeleteKey("GONE");
    store.SetInt("TOP_SCORE", 8192);  // an overwrite replaces the value
  }
  eng::KvStore store;
  ASSERT_TRUE(store.Open(dir.path()));
  EXPECT_EQ(store.GetInt("TOP_SCORE"), 8192);
  EXPECT_EQ(store.GetInt("MIN"), INT_MIN);
  EXPECT_EQ(store.GetInt("MAX"), INT_MAX);
  EXPECT_EQ(store.FindString("NAME"), "42");
  EXPECT_EQ(store.FindString("EMPTY"), "");
  EXPECT_EQ(store.GetString("BINARY"), std::string("a\0b", 3));
  EXPECT_FALSE(store.HasKey("GONE"));
  EXPECT_EQ(store.Keys(), (std::vector<std::string>{"BINARY", "EMPTY", "MAX", "MIN", "NAME", "TOP_SCORE"}));

  // A key of the other kind reads as missing; a missing key gives the default.
  EXPECT_EQ(store.GetInt("NAME", -1), -1);
  EXPECT_EQ(store.FindInt("NAME"), std::nullopt);
  EXPECT_EQ(store.GetString("TOP_SCORE", "none"), "none");
  EXPECT_EQ(store.FindString("TOP_SCORE"), std::nullopt);
  EXPECT_EQ(store.GetInt("MISSING", 7), 7);
  EXPECT_TRUE(store.HasKey("NAME"));

  // Changing a key's kind replaces it.
  store.SetString("TOP_SCORE", "high");
  EXPECT_EQ(store.FindInt("TOP_SCORE"), std::nullopt);
  store.DeleteAll();
  EXPECT_TRUE(store.Keys().empty());
  store.Close();
  ASSERT_TRUE(store.Open(dir.path()));
  EXPECT_TRUE(store.Keys().empty());
}

TEST(KvStoreValues, KeysAreDataNeverSql) {
  const std::vector<std::string> keys = {
      "it's", "\"quoted\"", "a'); DROP TABLE kv; --", "BLOCK_COUNT_{0}", "", "한글 키", "x' OR '1'='1"};
  TestFolder dir;
  {
    eng::KvStore store;
    ASSERT_TRUE(store.Open(dir.path()));
    for (size_t i = 0; i < keys.size(); ++i) store.SetInt(keys[i], static_cast<int>(i) + 1);
    store.DeleteKey("x' OR '1'='1");
  }
  eng::KvStore store;
  ASSERT_TRUE(store.Open(dir.path()));
  for (size_t i = 0; i + 1 < keys.size(); ++i) EXPECT_EQ(store.GetInt(keys[i]), static_cast<int>(i) + 1) << keys[i];
  EXPECT_FALSE(store.HasKey("x' OR '1'='1"));
  EXPECT_EQ(store.Keys().size(), keys.size() - 1);
}

TEST(KvStoreDurability, EachWriteIsCommittedWhenTheSetterReturns) {
  TestFolder dir;
  eng::KvStore writer;
  ASSERT_TRUE(writer.Open(dir.path()));
  writer.SetInt("COIN", 10);
  writer.SetString("GAME_STATUS", "{\"score\":1}");

  // A second connection sees every write while the writer is still open: nothing waits in a
  // transaction or a cache.
  eng::KvStore reader;
  ASSERT_TRUE(reader.Open(dir.path()));
  EXPECT_EQ(reader.GetInt("COIN"), 10);
  EXPECT_EQ(reader.GetString("GAME_STATUS"), "{\"score\":1}");

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((fs::path(dir.path()) / "prefs.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* mode = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
  sqlite3_finalize(mode);

  // Reads come from the store's memory: a change made behind its back is not seen.
  ASSERT_EQ(sqlite3_exec(db, "UPDATE kv SET value = 99 WHERE key = 'COIN'", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  EXPECT_EQ(writer.GetInt("COIN"), 10);
}

// Background writes reach the file in the order they were made with every other write: a later
// write or delete of the same key wins, and so does the last of many background writes in a row.
TEST(KvStoreDurability, BackgroundWritesKeepTheirOrderWithEveryOtherWrite) {
  TestFolder dir;
  auto onDisk = [&](const std::string& key) { return OnDisk(dir, key); };
  using V = std::variant<int, std::string>;
  eng::KvStore writer;
  ASSERT_TRUE(writer.Open(dir.path()));
  writer.SetStringInBackground("GAME_STATUS", "first");
  writer.SetString("GAME_STATUS", "second");  // waits for "first" to be in the file
  EXPECT_EQ(onDisk("GAME_STATUS"), V("second"));

  writer.SetStringInBackground("GAME_STATUS", "third");
  writer.DeleteKey("GAME_STATUS");
  EXPECT_FALSE(onDisk("GAME_STATUS"));

  for (int i = 0; i < 200; ++i) {
    writer.SetIntHeld("BLOCK_COUNT_2", i);
    writer.SetStringInBackground("GAME_STATUS", std::string(static_cast<size_t>(100 + i * 10), 'r'));
    writer.SetStringInBackground("OTHER", std::to_string(i));
  }
  writer.SetIntHeld("BLOCK_COUNT_4", 1);  // held past the last background write: saved at Close
  writer.Close();
  EXPECT_EQ(onDisk("GAME_STATUS"), V(std::string(2090, 'r')));
  EXPECT_EQ(onDisk("OTHER"), V("199"));
  EXPECT_EQ(onDisk("BLOCK_COUNT_2"), V(199));
  EXPECT_EQ(onDisk("BLOCK_COUNT_4"), V(1));
  EXPECT_TRUE(TakeErrors().empty());
}

// A writer killed at a random moment in a tight loop of writes. Each round's values are the
// round's counter: ints hold it, strings repeat it (long enough to span several pages), so every
// value checks itself. The child publishes, after each setter returns, the counter it wrote.
constexpr int kKeys = 4;
const char* const kCrashKeys[kKeys] = {"count_a", "text_a", "count_b", "text_b"};

std::string CrashText(int n) {
  std::string text = std::to_string(n) + ":";
  const std::string unit = std::to_string(n) + ",";
  for (int i = 0; i < 200 + (n * 37) % 1500; ++i) text += unit;
  return text;
}

int ParseCrashText(const std::string& text) {
  const int n = std::atoi(text.c_str());
  return text == CrashText(n) ? n : -1;
}

struct CrashProgress {
  std::atomic<int> written[kKeys];
};

[[noreturn]] void CrashWriter(const std::string& folder, CrashProgress* progress) {
  eng::KvStore store;
  if (!store.Open(folder)) _exit(3);
  for (int n = store.GetInt("count_a") + 1;; ++n) {
    for (int k = 0; k < kKeys; ++k) {
      if (k % 2 == 0)
        store.SetInt(kCrashKeys[k], n);
      else
        store.SetString(kCrashKeys[k], CrashText(n));
      progress->written[k].store(n);
    }
  }
}

TEST(KvStoreDurability, KilledWriterLeavesEveryKeyWithItsOldOrNewValue) {
  TestFolder dir;
  void* shared = mmap(nullptr, sizeof(CrashProgress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* progress = new (shared) CrashProgress{};
  std::mt19937 delays(std::random_device{}());

  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int before = progress->written[kKeys - 1].load();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) CrashWriter(dir.path(), progress);

    // Let the child get going, then kill it at a random point of its loop.
    bool running = true;
    for (int wait = 0; wait < 20000 && progress->written[kKeys - 1].load() < before + 3; ++wait) {
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) {
        running = false;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(running) << "the writer stopped by itself";
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(delays)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    eng::KvStore store;
    ASSERT_TRUE(store.Open(dir.path()));
    int values[kKeys];
    for (int k = 0; k < kKeys; ++k) {
      values[k] = k % 2 == 0 ? store.GetInt(kCrashKeys[k], -1) : ParseCrashText(store.GetString(kCrashKeys[k]));
      const int done = progress->written[k].load();
      // A finished write is kept; at most the write in flight is lost or completed.
      EXPECT_GE(values[k], done) << kCrashKeys[k];
      EXPECT_LE(values[k], done + 1) << kCrashKeys[k];
    }
    // Writes land in the order they were made.
    for (int k = 1; k < kKeys; ++k) EXPECT_LE(values[k], values[k - 1]);
    EXPECT_GE(values[kKeys - 1], values[0] - 1);
  }
  munmap(shared, sizeof(CrashProgress));
}

// Counters held back by the store stay readable at once and reach the file only with the next
// write of any key, a Flush or a Close; a write of the key itself replaces the held value.
TEST(KvStoreDurability, HeldCountersReachTheFileWithTheWriteThatCarriesThem) {
  TestFolder dir;
  auto onDisk = [&](const std::string& key) { return OnDisk(dir, key); };
  eng::KvStore writer;
  ASSERT_TRUE(writer.Open(dir.path()));
  writer.SetIntHeld("BLOCK_COUNT_16", 4);
  writer.SetIntHeld("BINGO_COUNT_16", 2);
  writer.SetIntHeld("BLOCK_COUNT_16", 5);
  EXPECT_EQ(writer.GetInt("BLOCK_COUNT_16"), 5);
  EXPECT_TRUE(writer.HasHeldWrites());
  EXPECT_FALSE(onDisk("BLOCK_COUNT_16"));

  writer.SetString("GAME_STATUS", "{\"score\":16}");
  EXPECT_FALSE(writer.HasHeldWrites());
  EXPECT_EQ(onDisk("BLOCK_COUNT_16"), (std::variant<int, std::string>(5)));
  EXPECT_EQ(onDisk("BINGO_COUNT_16"), (std::variant<int, std::string>(2)));

  // A held key deleted or written again before the flush keeps what came last.
  writer.SetIntHeld("CONSUME_HAMMER", 1);
  writer.DeleteKey("CONSUME_HAMMER");
  writer.SetIntHeld("CONSUME_512", 1);
  writer.SetString("CONSUME_512", "text");
  writer.SetIntHeld("CONSUME_PREVIEW", 7);
  writer.Flush();
  EXPECT_FALSE(onDisk("CONSUME_HAMMER"));
  EXPECT_EQ(onDisk("CONSUME_512"), (std::variant<int, std::string>("text")));
  EXPECT_EQ(onDisk("CONSUME_PREVIEW"), (std::variant<int, std::string>(7)));

  writer.SetIntHeld("BINGO_COUNT_32", 3);
  writer.Close();
  EXPECT_EQ(onDisk("BINGO_COUNT_32"), (std::variant<int, std::string>(3)));
  EXPECT_EQ(writer.GetInt("BINGO_COUNT_32"), 3);  // still readable after the close
}

// However many counters a long chain of merges holds, the next write carries every one of them,
// whether it writes an int or a string, and so does a flush.
TEST(KvStoreDurability, EveryHeldCounterRidesWithTheNextWrite) {
  TestFolder dir;
  for (const int held : {1, 5, 31, 32, 33, 70}) {
    SCOPED_TRACE(std::to_string(held) + " counters held");
    for (const std::string carrier : {"int", "string", "background", "flush"}) {
      SCOPED_TRACE(carrier);
      const std::string record(static_cast<size_t>(held) * 30, 'g');
      eng::KvStore writer;
      ASSERT_TRUE(writer.Open(dir.path()));
      writer.DeleteAll();
      for (int i = 0; i < held; ++i) writer.SetIntHeld("BLOCK_COUNT_" + std::to_string(i), held * 100 + i);
      if (carrier == "int") {
        writer.SetInt("COIN", held);
      } else if (carrier == "string") {
        writer.SetString("GAME_STATUS", record);
      } else if (carrier == "background") {
        writer.SetStringInBackground("GAME_STATUS", record);
        EXPECT_EQ(writer.GetString("GAME_STATUS"), record);  // read back before it is in the file
        writer.WaitForBackgroundWrite();
      } else {
        writer.Flush();
      }
      EXPECT_FALSE(writer.HasHeldWrites());
      // What the file holds now, read while the writer is still open.
      eng::KvStore reader;
      ASSERT_TRUE(reader.Open(dir.path()));
      for (int i = 0; i < held; ++i) EXPECT_EQ(reader.FindInt("BLOCK_COUNT_" + std::to_string(i)), held * 100 + i) << i;
      if (carrier == "int") {
        EXPECT_EQ(reader.FindInt("COIN"), held);
      } else if (carrier == "string" || carrier == "background") {
        EXPECT_EQ(reader.FindString("GAME_STATUS"), record);
      }
      EXPECT_EQ(reader.Keys().size(), static_cast<size_t>(held) + (carrier == "flush" ? 0 : 1));
    }
  }
  EXPECT_TRUE(TakeErrors().empty());
}

// A writer killed while it raises held counters and saves the record that carries them: the file
// always holds the counters of the last record it holds, never some of them. Saved in the
// background, the record in the file may lag what the writer handed over by the commits under way.
[[noreturn]] void HeldCounterWriter(const std::string& folder, std::atomic<int>* done, bool background) {
  eng::KvStore store;
  if (!store.Open(folder)) _exit(3);
  for (int n = store.GetInt("BLOCK_COUNT_2") + 1;; ++n) {
    store.SetIntHeld("BLOCK_COUNT_2", n);
    store.SetIntHeld("BINGO_COUNT_2", n);
    if (background) {
      store.SetStringInBackground("GAME_STATUS", CrashText(n));
    } else {
      store.SetString("GAME_STATUS", CrashText(n));
    }
    done->store(n);
  }
}

TEST(KvStoreDurability, KilledWriterKeepsHeldCountersWithTheirRecord) {
  TestFolder dir;
  void* shared = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* done = new (shared) std::atomic<int>(0);
  std::mt19937 delays(std::random_device{}());
  for (int round = 0; round < 6; ++round) {
    const bool background = round % 2 == 1;
    SCOPED_TRACE("round " + std::to_string(round) + (background ? ", saved in the background" : ""));
    const int before = done->load();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) HeldCounterWriter(dir.path(), done, background);
    for (int wait = 0; wait < 20000 && done->load() < before + 3; ++wait) {
      int status = 0;
      ASSERT_NE(waitpid(child, &status, WNOHANG), child) << "the writer stopped by itself";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(delays)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    eng::KvStore store;
    ASSERT_TRUE(store.Open(dir.path()));
    const int record = ParseCrashText(store.GetString("GAME_STATUS"));
    if (!background) {
      EXPECT_GE(record, done->load());
    }
    EXPECT_GT(record, 0);
    EXPECT_LE(record, done->load() + 1);
    done->store(record);  // the next writer goes on from the file
    EXPECT_EQ(store.GetInt("BLOCK_COUNT_2", -1), record);
    EXPECT_EQ(store.GetInt("BINGO_COUNT_2", -1), record);
  }
  munmap(shared, sizeof(std::atomic<int>));
}

struct UnopenableCase {
  const char* name;
  // Prepares the temp folder and answers the data folder to open.
  std::string (*prepare)(const fs::path& tmp);
};

const UnopenableCase kUnopenable[] = {
    {"folder under a regular file",
     [](const fs::path& tmp) {
       WriteFile(tmp / "afile", "x");
       return (tmp / "afile" / "sub").string();
     }},
    {"folder is a regular file",
     [](const fs::path& tmp) {
       WriteFile(tmp / "afile", "x");
       return (tmp / "afile").string();
     }},
    {"database path is a folder",
     [](const fs::path& tmp) {
       fs::create_directories(tmp / "data" / "prefs.db");
       return (tmp / "data").string();
     }},
};

TEST(KvStoreFailure, UnopenableStoreLogsOnceAndRunsInMemory) {
  for (const UnopenableCase& c : kUnopenable) {
    SCOPED_TRACE(c.name);
    TestFolder dir;
    const std::string folder = c.prepare(dir.path());
    eng::logsink::TakeRecent();
    eng::KvStore store;
    EXPECT_FALSE(store.Open(folder));
    EXPECT_FALSE(store.IsPersistent());
    store.SetInt("COIN", 5);
    store.SetString("NAME", "player");
    store.DeleteKey("NAME");
    store.SetString("NAME", "again");
    EXPECT_EQ(store.GetInt("COIN"), 5);
    EXPECT_EQ(store.GetString("NAME"), "again");
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("KvStore"), std::string::npos);
    EXPECT_NE(errors[0].find("memory"), std::string::npos);
  }
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void RunSql(const fs::path& db, const char* sql) {
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
  sqlite3_close(handle);
}

// The table's shape as SQLite reports it: true for a WITHOUT ROWID table.
bool IsWithoutRowid(const fs::path& db) {
  sqlite3* handle = nullptr;
  EXPECT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  sqlite3_stmt* shape = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(handle, "SELECT wr FROM pragma_table_list WHERE name = 'kv'", -1, &shape, nullptr),
            SQLITE_OK);
  EXPECT_EQ(sqlite3_step(shape), SQLITE_ROW);
  const bool wr = sqlite3_column_int(shape, 0) != 0;
  sqlite3_finalize(shape);
  sqlite3_close(handle);
  return wr;
}

// A store as builds before the rowid table wrote it: a WITHOUT ROWID table in a WAL file, with
// ints at the ends of their range, strings (one of them past an overflow page), an empty one, one
// with a zero byte and keys that look like SQL.
void WriteEarlierShapeStore(const fs::path& folder) {
  const fs::path db = folder / "prefs.db";
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(handle,
                         "PRAGMA journal_mode=WAL;"
                         "CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;"
                         "INSERT INTO kv VALUES ('COIN', 900), ('MIN', -2147483648), ('MAX', 2147483647),"
                         " ('NAME', 'player'), ('EMPTY', ''), ('it''s', 3), ('GAME_STATUS', printf('%.3000c', 'x'));",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(handle);
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(handle, "INSERT INTO kv VALUES ('BINARY', ?1)", -1, &insert, nullptr), SQLITE_OK);
  sqlite3_bind_text(insert, 1, "a\0b", 3, SQLITE_STATIC);
  EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
  sqlite3_finalize(insert);
  sqlite3_close(handle);
}

void ExpectEarlierShapeValues(const eng::KvStore& store) {
  EXPECT_EQ(store.FindInt("COIN"), 900);
  EXPECT_EQ(store.FindInt("MIN"), INT_MIN);
  EXPECT_EQ(store.FindInt("MAX"), INT_MAX);
  EXPECT_EQ(store.FindInt("it's"), 3);
  EXPECT_EQ(store.FindString("NAME"), "player");
  EXPECT_EQ(store.FindString("EMPTY"), "");
  EXPECT_EQ(store.FindString("BINARY"), std::string("a\0b", 3));
  EXPECT_EQ(store.FindString("GAME_STATUS"), std::string(3000, 'x'));
  EXPECT_EQ(store.Keys().size(), 8u);
}

// Files of the earlier table shape open with every value and kind, are converted once, and stay
// usable by the statements every build uses.
TEST(KvStoreShape, EarlierTableShapeIsConvertedWithEveryValue) {
  TestFolder dir;
  const fs::path db = fs::path(dir.path()) / "prefs.db";
  WriteEarlierShapeStore(dir.path());
  ASSERT_TRUE(IsWithoutRowid(db));
  eng::logsink::TakeRecent();
  {
    eng::KvStore store;
    ASSERT_TRUE(store.Open(dir.path()));
    EXPECT_TRUE(store.IsPersistent());
    ExpectEarlierShapeValues(store);
    store.SetInt("COIN", 950);
    store.SetString("GAME_STATUS", std::string(2000, 'y'));
    store.DeleteKey("EMPTY");
  }
  EXPECT_TRUE(eng::logsink::TakeRecent().empty());
  EXPECT_FALSE(IsWithoutRowid(db));
  // The write every build makes.
  RunSql(db, "INSERT INTO kv(key, value) VALUES('HAMMER', 4) ON CONFLICT(key) DO UPDATE SET value = excluded.value");

  eng::KvStore store;
  ASSERT_TRUE(store.Open(dir.path()));
  EXPECT_EQ(store.GetInt("COIN"), 950);
  EXPECT_EQ(store.GetString("GAME_STATUS"), std::string(2000, 'y'));
  EXPECT_FALSE(store.HasKey("EMPTY"));
  EXPECT_EQ(store.GetInt("HAMMER"), 4);
  EXPECT_EQ(store.GetInt("MIN"), INT_MIN);
  EXPECT_EQ(store.GetString("BINARY"), std::string("a\0b", 3));
  EXPECT_TRUE(TakeErrors().empty());
}

// Another program writing the file at the moment of the conversion: the old table stays in use
// (one warning), every value is there and writes are saved; the next start converts it.
TEST(KvStoreShape, ConversionThatCannotRunLeavesTheEarlierTableInUse) {
  TestFolder dir;
  const fs::path db = fs::path(dir.path()) / "prefs.db";
  WriteEarlierShapeStore(dir.path());
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  eng::logsink::TakeRecent();
  eng::KvStore store;
  ASSERT_TRUE(store.Open(dir.path()));
  const auto lines = eng::logsink::TakeRecent();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("cannot convert"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("used as it is"), std::string::npos) << lines[0];
  ExpectEarlierShapeValues(store);
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(IsWithoutRowid(db));

  store.SetInt("COIN", 10);
  store.SetIntHeld("BLOCK_COUNT_8", 2);
  store.SetString("GAME_STATUS", std::string(2500, 'z'));
  EXPECT_TRUE(store.IsPersistent());
  store.Close();
  eng::KvStore next;
  ASSERT_TRUE(next.Open(dir.path()));
  EXPECT_EQ(next.GetInt("COIN"), 10);
  EXPECT_EQ(next.GetInt("BLOCK_COUNT_8"), 2);
  EXPECT_EQ(next.GetString("GAME_STATUS"), std::string(2500, 'z'));
  EXPECT_FALSE(IsWithoutRowid(db));
  EXPECT_TRUE(TakeErrors().empty());
}

// The game record changes length with every block. Each save, with the counters it carries,
// rewrites one page of the file: the journal grows by one frame per save.
TEST(KvStoreShape, SavingALongRecordRewritesOnePage) {
  TestFolder dir;
  eng::KvStore store;
  ASSERT_TRUE(store.Open(dir.path()));
  for (int n = 2; n <= 64; n *= 2) {
    store.SetInt("BLOCK_COUNT_" + std::to_string(n), n);
    store.SetInt("BINGO_COUNT_" + std::to_string(n), n);
  }
  store.SetString("GAME_STATUS", std::string(1800, 's'));
  const fs::path wal = fs::path(dir.path()) / "prefs.db-wal";
  const auto before = fs::file_size(wal);
  constexpr int kSaves = 12;
  for (int i = 0; i < kSaves; ++i) {
    store.SetIntHeld("BLOCK_COUNT_8", 100 + i);
    store.SetIntHeld("BINGO_COUNT_8", 100 + i);
    store.SetString("GAME_STATUS", std::string(1500 + 70 * i, 's'));
  }
  constexpr std::uintmax_t kFrame = 24 + 4096;  // a frame header and one page
  EXPECT_EQ(fs::file_size(wal) - before, kSaves * kFrame);
}

struct DamageCase {
  const char* name;
  void (*damage)(const fs::path& folder);  // leaves a damaged prefs.db in the folder
};

const DamageCase kDamaged[] = {
    {"random bytes with a stale journal",
     [](const fs::path& folder) {
       std::mt19937 rng(11);
       std::string bytes(8192, '\0');
       for (char& c : bytes) c = static_cast<char>(rng());
       WriteFile(folder / "prefs.db", bytes);
       WriteFile(folder / "prefs.db-wal", "stale wal");
       WriteFile(folder / "prefs.db-shm", "stale shm");
     }},
    {"truncated store",
     [](const fs::path& folder) {
       {
         eng::KvStore store;
         store.Open(folder.string());
         for (int i = 0; i < 300; ++i) store.SetString("KEY_" + std::to_string(i), std::string(400, 'v'));
       }
       fs::resize_file(folder / "prefs.db", fs::file_size(folder / "prefs.db") / 2);
     }},
    {"a database of another shape",
     [](const fs::path& folder) { RunSql(folder / "prefs.db", "CREATE TABLE kv (name TEXT, amount INTEGER)"); }},
    {"a header whose schema format no SQLite reads",
     [](const fs::path& folder) {
       {
         eng::KvStore store;
         store.Open(folder.string());
         store.SetInt("COIN", 5);
       }
       std::string bytes = ReadFile(folder / "prefs.db");
       ASSERT_GT(bytes.size(), 48u);
       bytes.replace(44, 4, "\x22\x6e\x6f\x64");  // the schema format number, far past 4
       WriteFile(folder / "prefs.db", bytes);
     }},
};

// A damaged file is kept under a dated name beside a fresh store, so the progress of every later
// session is saved again.
TEST(KvStoreDamage, DamagedFileIsMovedAsideAndAFreshStoreSaves) {
  for (const DamageCase& c : kDamaged) {
    SCOPED_TRACE(c.name);
    TestFolder dir;
    const fs::path folder = dir.path();
    c.damage(folder);
    const std::string damagedBytes = ReadFile(folder / "prefs.db");
    const bool hadWal = fs::exists(folder / "prefs.db-wal");
    eng::logsink::TakeRecent();

    eng::KvStore store;
    ASSERT_TRUE(store.Open(folder.string()));
    EXPECT_TRUE(store.IsPersistent());
    EXPECT_TRUE(store.Keys().empty());
    const fs::path moved = store.MovedAsidePath();
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.parent_path(), folder);
    EXPECT_EQ(moved.filename().string().rfind("prefs-damaged-20", 0), 0u) << moved;
    EXPECT_TRUE(ReadFile(moved) == damagedBytes) << "the moved file differs from the damaged one";
    if (hadWal) {
      EXPECT_EQ(ReadFile(moved.string() + "-wal"), "stale wal");
      EXPECT_EQ(ReadFile(moved.string() + "-shm"), "stale shm");
    }
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(moved.string()), std::string::npos) << errors[0];

    store.SetInt("COIN", 900);
    store.Close();
    eng::KvStore next;
    ASSERT_TRUE(next.Open(folder.string()));
    EXPECT_EQ(next.GetInt("COIN"), 900);
    EXPECT_TRUE(next.MovedAsidePath().empty());
    EXPECT_TRUE(TakeErrors().empty());
  }
}

// A file-size limit below the store's size stands for a full disk (it binds root too): the file
// cannot be written, but its values are there, and a write says once what it could not save.
TEST(KvStoreDamage, UnwritableStartLoadsTheIntactValues) {
  TestFolder tmp;
  const std::string folder = tmp.path() + "/a?b#c%20d";  // read back through a file URI
  {
    eng::KvStore store;
    ASSERT_TRUE(store.Open(folder));
    store.SetInt("COIN", 900);
    store.SetString("GAME_STATUS", "{\"isLive\":true}");
  }
  eng::logsink::TakeRecent();
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit tiny = saved;
  tiny.rlim_cur = 1;
  void (*savedHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  eng::KvStore store;
  const bool opened = store.Open(folder);
  const int coin = store.GetInt("COIN", 500);
  const std::string game = store.GetString("GAME_STATUS");
  store.SetInt("COIN", 950);
  store.SetInt("HAMMER", 4);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, savedHandler);

  EXPECT_FALSE(opened);
  EXPECT_FALSE(store.IsPersistent());
  EXPECT_EQ(coin, 900);
  EXPECT_EQ(game, "{\"isLive\":true}");
  EXPECT_EQ(store.GetInt("COIN"), 950);  // the run goes on with its changes in memory
  const auto errors = TakeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("\"COIN\""), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("prefs.db"), std::string::npos) << errors[0];
  EXPECT_TRUE(store.MovedAsidePath().empty());
  store.Close();

  eng::KvStore later;  // the intact file was neither moved nor changed
  ASSERT_TRUE(later.Open(folder));
  EXPECT_EQ(later.GetInt("COIN"), 900);
  EXPECT_FALSE(later.HasKey("HAMMER"));
}

// Without the signal ignored, the first write past the limit ends the process (SIGXFSZ).
TEST(KvStoreDamage, FileSizeLimitFailsTheWriteInsteadOfKillingTheProcess) {
  TestFolder dir;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_DFL);
    eng::KvStore store;
    if (!store.Open(dir.path())) _exit(3);
    rlimit small{};
    getrlimit(RLIMIT_FSIZE, &small);
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    store.SetString("BIG", std::string(512 * 1024, 'b'));
    _exit(store.IsPersistent() ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Odd contents that are not damage: each is named in the log, and the store goes on.
TEST(KvStoreDamage, EmptyFileAndValuesOfTheWrongKindAreLogged) {
  {
    TestFolder dir;
    WriteFile(fs::path(dir.path()) / "prefs.db", "");
    eng::logsink::TakeRecent();
    eng::KvStore store;
    ASSERT_TRUE(store.Open(dir.path()));
    const auto lines = eng::logsink::TakeRecent();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("0 bytes"), std::string::npos) << lines[0];
    store.SetInt("COIN", 7);
    EXPECT_TRUE(store.IsPersistent());
    EXPECT_TRUE(store.MovedAsidePath().empty());
  }
  TestFolder dir;
  {
    eng::KvStore store;
    ASSERT_TRUE(store.Open(dir.path()));
    store.SetString("NAME", "player");
  }
  RunSql(fs::path(dir.path()) / "prefs.db",
         "INSERT INTO kv VALUES ('COIN', 9.5), ('AVATAR', x'00ff'), ('TOP_SCORE', 1099511627776)");
  eng::logsink::TakeRecent();
  eng::KvStore store;
  ASSERT_TRUE(store.Open(dir.path()));
  for (const char* key : {"COIN", "AVATAR", "TOP_SCORE"}) {
    EXPECT_FALSE(store.HasKey(key)) << key;
    EXPECT_TRUE(LogLineWith(std::string("\"") + key + "\"")) << key;
  }
  eng::logsink::TakeRecent();
  EXPECT_EQ(store.GetInt("COIN", 500), 500);
  EXPECT_EQ(store.GetInt("NAME", 3), 3);  // a string read as an int
  EXPECT_EQ(store.GetInt("NAME", 3), 3);
  const auto lines = eng::logsink::TakeRecent();
  ASSERT_EQ(lines.size(), 1u);  // once per key, not per read
  EXPECT_NE(lines[0].find("\"NAME\""), std::string::npos) << lines[0];
}

// Writes that start failing mid-run. A file-size limit makes the journal's growth fail the way a
// full disk does, and it binds root too.
// A write that fails, made at once or in the background: one error line (for the background
// write, when the store next waits for its writer), and from then on values stay in memory only.
TEST(KvStoreFailure, FailingWritesLogOnceAndKeepValuesInMemory) {
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "in the background" : "at once");
    TestFolder dir;
    eng::KvStore store;
    ASSERT_TRUE(store.Open(dir.path()));
    store.SetInt("KEPT", 1);
    eng::logsink::TakeRecent();

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    void (*savedHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string big(512 * 1024, 'b');
    if (background) {
      store.SetStringInBackground("BIG", big);
      EXPECT_TRUE(TakeErrors().empty()) << "nothing is known before the writer is waited for";
      store.WaitForBackgroundWrite();
    } else {
      store.SetString("BIG", big);
    }
    const bool persistentAfterFailure = store.IsPersistent();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedHandler);

    EXPECT_FALSE(persistentAfterFailure);
    store.SetInt("LATER", 2);
    store.SetStringInBackground("LATER_TEXT", "t");
    store.DeleteKey("KEPT");
    EXPECT_EQ(store.GetString("BIG"), big);
    EXPECT_EQ(store.GetInt("LATER"), 2);
    EXPECT_EQ(store.GetString("LATER_TEXT"), "t");
    EXPECT_FALSE(store.HasKey("KEPT"));
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("KvStore: cannot save (write of \"BIG\""), std::string::npos) << errors[0];

    // The file holds what was saved before the failure, and nothing after it.
    eng::KvStore reopened;
    ASSERT_TRUE(reopened.Open(dir.path()));
    EXPECT_EQ(reopened.Keys(), std::vector<std::string>{"KEPT"});
    EXPECT_EQ(reopened.GetInt("KEPT"), 1);
  }
}

TEST(KvStoreValues, InMemoryStoreNeverTouchesDisk) {
  eng::KvStore store;
  store.OpenInMemory();
  EXPECT_FALSE(store.IsPersistent());
  store.SetInt("A", 1);
  EXPECT_EQ(store.GetInt("A"), 1);
  store.OpenInMemory();  // starts empty again
  EXPECT_FALSE(store.HasKey("A"));
}

}  // namespace
