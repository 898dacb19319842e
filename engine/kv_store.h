#pragma once
// The persistent key-value store: string keys to 32-bit ints or strings, one SQLite file
// ("prefs.db", WAL journal) in the data folder. Every setter is its own transaction and is durable
// when it returns. All values are mirrored in memory, so reads never touch the database.
// Counters that change many times within one move (SetIntHeld) are the exception: they are read
// back at once but saved with the next write, Flush, Close or reopen, in the same transaction,
// so a move and the counters it raised reach the file together.
// The saved round, written after nearly every move, goes through SetStringInBackground: the same
// one commit with the held counters, run on the store's writer thread, so the game does not wait
// for the file. Every other write, Flush, Close and Open first waits for that commit.
// When writes start failing, one error line is logged and the store runs on in memory for the
// rest of the run: values written stay readable, nothing more is saved.
// At open, a damaged file (not a database, truncated, a table of another shape) is moved aside
// with its WAL and SHM under a dated name, kept for a look, and a fresh store starts. A file that
// is intact but cannot be written (a read-only folder, a full disk) is loaded read-only: its values
// are there, and the first write logs one line that says what could not be saved and why.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace eng {

class KvStore {
 public:
  KvStore() = default;
  ~KvStore();
  KvStore(const KvStore&) = delete;
  KvStore& operator=(const KvStore&) = delete;

  // Opens (creating when needed) folder/prefs.db and loads every value. True when writes are
  // saved. False when the file can only be read (its values are loaded) or cannot be opened at all
  // (one error line; the store starts empty in memory).
  bool Open(const std::string& folder);
  // Starts an empty store that is never saved (tests, or no data folder).
  void OpenInMemory();
  // Closes the file; the values stay readable in memory.
  void Close();
  // True while writes go to the file: false in memory, read-only, after a failed open or write.
  bool IsPersistent() const { return db_ != nullptr; }
  // Where a damaged file was moved at the last open; empty when none was.
  const std::string& MovedAsidePath() const { return movedAside_; }

  bool HasKey(const std::string& key) const;
  // A key stored with the other kind reads as missing (the default, or no value); the first such
  // read of a key logs a line.
  int GetInt(const std::string& key, int defaultValue = 0) const;
  std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
  std::optional<int> FindInt(const std::string& key) const;
  std::optional<std::string> FindString(const std::string& key) const;
  // The value with whichever kind it has (tools that show values), no log.
  std::optional<std::variant<int, std::string>> FindAny(const std::string& key) const;

  void SetInt(const std::string& key, int value);
  // Sets the value now and saves it with the next write of any key, or at Flush, Close and the
  // next Open, in one transaction with it. A crash before then loses the held values with the
  // write that would have carried them.
  void SetIntHeld(const std::string& key, int value);
  // Saves the held values (one transaction); nothing to do when none is held.
  void Flush();
  // Flushes when a value has been held for that many wall-clock seconds: the bound on what a
  // crash can take when no write comes along to carry the held values.
  void FlushHeldOlderThan(double seconds);
  bool HasHeldWrites() const { return !held_.empty(); }
  void SetString(const std::string& key, std::string value);
  // Like SetString (the value is read back at once and the held values ride with it in one
  // commit), but the commit runs on the writer thread: the call returns before the value is in
  // the file, which it is one commit's time later. A crash meanwhile loses that write, and a
  // failure is logged at the next call that waits for it.
  void SetStringInBackground(const std::string& key, std::string value);
  // Waits until what SetStringInBackground handed over is in the file, or its failure is logged.
  void WaitForBackgroundWrite();
  void DeleteKey(const std::string& key);
  void DeleteAll();
  // Every key, sorted.
  std::vector<std::string> Keys() const;

 private:
  using Value = std::variant<int, std::string>;
  // A row handed to the writer thread, with its own copy of the value.
  struct Row {
    std::string key;
    Value value;
  };
  // What a failed commit on the writer thread said.
  struct WriteFailure {
    std::string key, why;
  };

  // How an attempt to open the file ended.
  enum class OpenResult { Ok, Damaged, Unwritable, Failed };
  // What a failed SQLite call says about the file: damaged (not a database, corrupt, or a table we
  // cannot use), intact but not writable here, or something else.
  static OpenResult Classify(int rc);
  OpenResult OpenFile(const std::string& path, std::string& why);
  OpenResult LoadAll(std::string& why);
  // Prepares the statements every write uses (after finalizing any); the SQLite code.
  int PrepareStatements();
  void FinalizeStatements();
  // Brings a table of an earlier shape to the current one (see kSchema), once; a failure to do so
  // is logged and the old table stays in use. False when the store could not go on writing.
  bool ConvertToRowidTable();
  // Loads the values of an intact file that cannot be written, then closes it.
  bool LoadReadOnly(const std::string& path);
  // Renames the file and its WAL and SHM to a dated name; answers the new name, empty on failure.
  std::string MoveAside(const std::string& path, std::string& why);
  // Saves the value of `key` (none: only the held values) with every held value, in one commit
  // (WriteRows); a failure drops the store to memory-only mode.
  void Save(const std::string* key);
  // The upsert of that many rows (prepared on first use); none when it cannot be prepared.
  sqlite3_stmt* UpsertRows(size_t rows);
  // Binds key and value as the row starting at parameter `param`; the next row's first
  // parameter. Both stay bound by reference until the statement is reset.
  static int BindValue(sqlite3_stmt* statement, int param, const std::string& key, const Value& value);
  // Adds a row for the writer thread, in place of an earlier row of the same key; the writer's
  // lock is held.
  void QueueRow(const std::string& key, const Value& value);
  // The writer thread: commits what was queued, all of it at once, until told to stop.
  void WriterLoop();
  // Writes the rows in one commit (one statement, or one transaction for very many rows); what
  // went wrong, if anything. On the writer thread, or on the caller's while the writer is idle.
  std::optional<WriteFailure> WriteRows(const std::vector<Row>& rows);
  // Lets the writer thread finish what it has and ends it.
  void StopWriter();
  // Runs one prepared statement to completion (none: only the held values) and commits the
  // transaction OpenHeldTransaction opened; on failure drops to memory-only mode.
  void Run(sqlite3_stmt* statement, const char* what, const std::string& key);
  // With values held: opens a transaction and writes them, so the write that follows commits
  // them with it. False when that failed and the store dropped to memory-only mode.
  bool OpenHeldTransaction();
  // Steps one statement to its end and makes it ready for the next binding; the SQLite code,
  // and on failure what went wrong.
  static int Step(sqlite3_stmt* statement, std::string& why);
  void FailWrites(const char* what, const std::string& key, const std::string& why);
  // A write while the file could not be opened for writing: logs the first one.
  void RefuseWrite(const std::string& key);
  void WarnKind(const std::string& key, const char* wanted) const;
  void CloseDb();

  std::map<std::string, Value, std::less<>> values_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* deleteAll_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  // Rows a single upsert statement takes; more held values are saved one statement each in a
  // transaction.
  static constexpr size_t kMaxRowsPerStatement = 32;
  std::vector<sqlite3_stmt*> upsertRows_;  // [n]: the upsert of n rows, n >= 2, once prepared
  // Keys whose value in memory waits for the next write to reach the file.
  std::set<std::string, std::less<>> held_;
  std::chrono::steady_clock::time_point heldSince_{};  // when the oldest held value was set
  // The writer thread, started at the first background write. While it has rows (pending_ not
  // empty or writerBusy_), only it uses the database connection and its statements.
  std::thread writer_;
  std::mutex writerMutex_;                 // guards the four members below
  std::condition_variable writerWake_;     // rows were queued, or the writer is to stop
  std::condition_variable writerDone_;     // the writer finished a commit
  std::vector<Row> pending_;               // rows queued and not yet taken by the writer
  bool writerBusy_ = false;                // the writer runs a commit
  bool writerStop_ = false;
  std::optional<WriteFailure> writerFailure_;  // a failed commit the main thread has not logged
  std::atomic<bool> writerFailed_{false};      // writerFailure_ is set (read without the lock)
  bool inTransaction_ = false;
  std::string path_;
  std::string movedAside_;
  std::string readOnlyReason_;  // why writes are not saved, until the first refused write is logged
  mutable std::set<std::string, std::less<>> kindWarned_;
};

// The app's store.
KvStore& Prefs();

}  // namespace eng
