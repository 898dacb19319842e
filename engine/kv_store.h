#pragma once
// The persistent key-value store: string keys to 32-bit ints or strings, one SQLite file
// ("prefs.db", WAL journal) in the data folder. Every setter is its own transaction and is durable
// when it returns. All values are mirrored in memory, so reads never touch the database.
// When the file cannot be opened, or writes start failing, one error line is logged and the store
// runs on in memory for the rest of the run: values written stay readable, nothing more is saved.
#include <map>
#include <optional>
#include <string>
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

  // Opens (creating when needed) folder/prefs.db and loads every value. On failure logs one error
  // line, starts empty in memory and returns false.
  bool Open(const std::string& folder);
  // Starts an empty store that is never saved (tests, or no data folder).
  void OpenInMemory();
  // Closes the file; the values stay readable in memory.
  void Close();
  // True while writes go to the file: false in memory, after a failed open or a failed write.
  bool IsPersistent() const { return db_ != nullptr; }

  bool HasKey(const std::string& key) const;
  // A key stored with the other kind reads as missing (the default, or no value).
  int GetInt(const std::string& key, int defaultValue = 0) const;
  std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
  std::optional<int> FindInt(const std::string& key) const;
  std::optional<std::string> FindString(const std::string& key) const;

  void SetInt(const std::string& key, int value);
  void SetString(const std::string& key, std::string value);
  void DeleteKey(const std::string& key);
  void DeleteAll();
  // Every key, sorted.
  std::vector<std::string> Keys() const;

 private:
  using Value = std::variant<int, std::string>;

  bool OpenFile(const std::string& path);
  bool LoadAll();
  // Runs one prepared statement to completion; on failure drops to memory-only mode.
  void Run(sqlite3_stmt* statement, const char* what);
  void FailWrites(const char* what);
  void CloseDb();

  std::map<std::string, Value, std::less<>> values_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* deleteAll_ = nullptr;
  std::string path_;
};

// The app's store.
KvStore& Prefs();

}  // namespace eng
