#include "engine/kv_store.h"

#include <sqlite3.h>

#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/log.h"

namespace eng {
namespace {
constexpr const char* kFileName = "prefs.db";

// The value column has no declared type, so each row keeps the storage class it was written with
// (INTEGER for ints, TEXT for strings) and the kind survives a reopen.
// A rowid table keeps a row of up to about 4 KB whole in its leaf page, so a save of the game
// record (about 2 KB for a full board) rewrites that one page. In a WITHOUT ROWID table anything
// past about 1 KB spills into an overflow page, and each change of the record's length frees and
// allocates that page again, which rewrites the file header and the free list too: four pages
// in the journal per save instead of one.
constexpr const char* kSchema = "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)";

// Copies a table of the earlier WITHOUT ROWID shape into the rowid shape, all in one transaction:
// a crash leaves either table whole. Both shapes take the same statements, so an older build
// still reads and writes the converted file.
constexpr const char* kConvertToRowid =
    "BEGIN IMMEDIATE;"
    "DROP TABLE IF EXISTS kv_converting;"
    "CREATE TABLE kv_converting (key TEXT PRIMARY KEY NOT NULL, value NOT NULL);"
    "INSERT INTO kv_converting(key, value) SELECT key, value FROM kv ORDER BY key;"
    "DROP TABLE kv;"
    "ALTER TABLE kv_converting RENAME TO kv;"
    "COMMIT";

// A write past the process's file-size limit raises SIGXFSZ, whose default action ends the
// process. Ignored, the write fails with EFBIG like a full disk and the store's failure path
// takes over.
void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

// SQLite's message, with the system's reason when there is one ("disk I/O error: File too large").
std::string ErrorText(sqlite3* db) {
  std::string text = sqlite3_errmsg(db);
  if (const int err = sqlite3_system_errno(db); err != 0) text += std::string(": ") + std::strerror(err);
  return text;
}

// A file path as an SQLite URI: every byte but letters, digits and "/._-~" is percent-encoded, so
// a folder name holding "?", "#" or "%" stays a path.
std::string FileUri(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (std::isalnum(c) || (c != 0 && std::strchr("/._-~", c))) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xf];
    }
  }
  return uri;
}

// Whether the file has bytes but not the header of a database. Told before SQLite opens it,
// because SQLite removes a WAL and SHM it finds beside a file it cannot read.
bool HasForeignHeader(const std::string& path) {
  static constexpr char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char head[100] = {};
  in.read(head, sizeof head);
  const std::streamsize got = in.gcount();
  if (got == 0) return false;  // empty: a fresh store
  return got < static_cast<std::streamsize>(sizeof head) || std::memcmp(head, kHeader, sizeof kHeader) != 0;
}
}  // namespace

KvStore::OpenResult KvStore::Classify(int rc) {
  switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
      return KvStore::OpenResult::Damaged;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_PERM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return KvStore::OpenResult::Unwritable;
    default:
      return KvStore::OpenResult::Failed;
  }
}

KvStore::~KvStore() {
  Flush();
  CloseDb();
}

void KvStore::QueueRow(const std::string& key, const Value& value) {
  for (Row& row : pending_) {
    if (row.key == key) {
      row.value = value;
      return;
    }
  }
  pending_.push_back(Row{key, value});
}

void KvStore::SetStringInBackground(const std::string& key, std::string value) {
  if (writerFailed_.load(std::memory_order_acquire)) WaitForBackgroundWrite();
  held_.erase(key);
  if (!db_) {
    values_[key] = std::move(value);
    return RefuseWrite(key);
  }
  {
    std::lock_guard<std::mutex> lock(writerMutex_);
    for (const std::string& heldKey : held_) {
      if (auto it = values_.find(heldKey); it != values_.end()) QueueRow(heldKey, it->second);
    }
    QueueRow(key, value);
  }
  held_.clear();
  values_[key] = std::move(value);
  if (!writer_.joinable()) writer_ = std::thread([this] { WriterLoop(); });
  writerWake_.notify_one();
}

void KvStore::WriterLoop() {
  std::vector<Row> rows;
  std::unique_lock<std::mutex> lock(writerMutex_);
  for (;;) {
    writerWake_.wait(lock, [this] { return writerStop_ || !pending_.empty(); });
    if (pending_.empty()) return;  // told to stop, and everything queued is written
    rows.swap(pending_);
    writerBusy_ = true;
    lock.unlock();
    // After a failure nothing more is tried: the main thread closes the file when it learns of it.
    std::optional<WriteFailure> failure;
    if (!writerFailed_.load(std::memory_order_acquire)) failure = WriteRows(rows);
    rows.clear();
    lock.lock();
    writerBusy_ = false;
    if (failure) {
      writerFailure_ = std::move(failure);
      writerFailed_.store(true, std::memory_order_release);
    }
    writerDone_.notify_all();
  }
}

std::optional<KvStore::WriteFailure> KvStore::WriteRows(const std::vector<Row>& rows) {
  std::string why;
  auto failed = [&](const std::string& key) {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return std::optional<WriteFailure>(WriteFailure{key, why});
  };
  if (sqlite3_stmt* statement = rows.size() <= kMaxRowsPerStatement ? UpsertRows(rows.size()) : nullptr) {
    int param = 1;
    for (const Row& row : rows) param = BindValue(statement, param, row.key, row.value);
    if (Step(statement, why) != SQLITE_DONE) return failed(rows.back().key);
    return std::nullopt;
  }
  // Very many rows: one statement each, in one transaction.
  if (Step(begin_, why) != SQLITE_DONE) return failed(rows.back().key);
  for (const Row& row : rows) {
    BindValue(upsert_, 1, row.key, row.value);
    if (Step(upsert_, why) != SQLITE_DONE) return failed(row.key);
  }
  if (Step(commit_, why) != SQLITE_DONE) return failed(rows.back().key);
  return std::nullopt;
}

void KvStore::WaitForBackgroundWrite() {
  if (!writer_.joinable()) return;
  std::optional<WriteFailure> failure;
  {
    std::unique_lock<std::mutex> lock(writerMutex_);
    writerDone_.wait(lock, [this] { return pending_.empty() && !writerBusy_; });
    failure.swap(writerFailure_);
    writerFailed_.store(false, std::memory_order_release);
  }
  if (failure) FailWrites("write", failure->key, failure->why);
}

void KvStore::StopWriter() {
  if (!writer_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(writerMutex_);
    writerStop_ = true;
  }
  writerWake_.notify_one();
  writer_.join();
  writerStop_ = false;
}

bool KvStore::Open(const std::string& folder) {
  Flush();
  CloseDb();
  values_.clear();
  movedAside_.clear();
  readOnlyReason_.clear();
  kindWarned_.clear();
  IgnoreFileSizeSignal();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) {
    LogError("KvStore: cannot create data folder " + folder + " (" +
             (ec ? ec.message() : std::string("not a folder")) + "); values are kept in memory only");
    return false;
  }
  const std::string path = (std::filesystem::path(folder) / kFileName).string();
  path_ = path;
  if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0 && !ec)
    LogWarning("KvStore: " + path + " is empty (0 bytes); starting a fresh store in it");

  std::string why;
  OpenResult result = HasForeignHeader(path) ? OpenResult::Damaged : OpenFile(path, why);
  if (result == OpenResult::Damaged && why.empty()) why = "not a database file";
  if (result == OpenResult::Ok) result = LoadAll(why);
  if (result == OpenResult::Ok) return ConvertToRowidTable();
  CloseDb();
  values_.clear();

  if (result == OpenResult::Damaged) {
    std::string moveWhy;
    movedAside_ = MoveAside(path, moveWhy);
    if (movedAside_.empty()) {
      LogError("KvStore: " + path + " is damaged (" + why + ") and cannot be moved aside (" + moveWhy +
               "); values are kept in memory only");
      return false;
    }
    LogError("KvStore: " + path + " is damaged (" + why + "); moved it to " + movedAside_ +
             " and started a fresh store");
    result = OpenFile(path, why);
    if (result == OpenResult::Ok) result = LoadAll(why);
    if (result == OpenResult::Ok) return true;
    CloseDb();
    values_.clear();
  }
  if (result == OpenResult::Unwritable && LoadReadOnly(path)) {
    readOnlyReason_ = why;
    LogWarning("KvStore: " + path + " cannot be written (" + why + "); its " + std::to_string(values_.size()) +
               " values are loaded read-only and changes are kept in memory only");
    return false;
  }
  CloseDb();
  values_.clear();
  LogError("KvStore: cannot open " + path + " (" + why + "); values are kept in memory only");
  return false;
}

void KvStore::OpenInMemory() {
  Flush();
  CloseDb();
  values_.clear();
  movedAside_.clear();
  readOnlyReason_.clear();
  kindWarned_.clear();
}

void KvStore::Close() {
  Flush();
  CloseDb();
}

KvStore::OpenResult KvStore::OpenFile(const std::string& path, std::string& why) {
  const int openRc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (!db_) {
    why = "out of memory";
    return OpenResult::Failed;
  }
  sqlite3_extended_result_codes(db_, 1);
  auto fail = [&](int rc) {
    why = ErrorText(db_);
    return Classify(rc);
  };
  if (openRc != SQLITE_OK) return fail(openRc);
  // A file the process may not write is opened read-only by SQLite without an error.
  if (sqlite3_db_readonly(db_, "main") == 1) {
    why = "the file is read-only";
    return OpenResult::Unwritable;
  }
  sqlite3_busy_timeout(db_, 2000);
  // Everything that can find the file damaged runs before anything is written to it, so a file
  // moved aside keeps the bytes it was found with.
  // A truncated or overwritten file often opens and only fails page by page; check it whole once.
  sqlite3_stmt* check = nullptr;
  int rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr);
  // This statement is always valid SQL: a plain error here is SQLite unable to read the file's
  // header or schema ("unsupported file format"), a damaged file like any other.
  if (rc == SQLITE_ERROR) {
    why = ErrorText(db_);
    return OpenResult::Damaged;
  }
  if (rc != SQLITE_OK) return fail(rc);
  rc = sqlite3_step(check);
  std::string verdict;
  if (rc == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(check, 0);
    verdict = text ? reinterpret_cast<const char*>(text) : "";
  }
  sqlite3_finalize(check);
  if (rc != SQLITE_ROW) return fail(rc);
  if (verdict != "ok") {
    why = "integrity check: " + verdict.substr(0, 200);
    return OpenResult::Damaged;
  }
  sqlite3_stmt* table = nullptr;
  if ((rc = sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_master WHERE name = 'kv'", -1, &table, nullptr)) !=
      SQLITE_OK)
    return fail(rc);
  rc = sqlite3_step(table);
  const bool hasTable = rc == SQLITE_ROW && sqlite3_column_int(table, 0) > 0;
  sqlite3_finalize(table);
  if (rc != SQLITE_ROW) return fail(rc);
  // A "kv" table of another shape (a file not written by us) does not take our statements.
  if (hasTable && (rc = PrepareStatements()) != SQLITE_OK) {
    why = std::string("not our table: ") + sqlite3_errmsg(db_);
    return OpenResult::Damaged;
  }

  // journal_mode answers the mode in effect: anything but "wal" means the file is not usable the
  // way we need it (read-only media, an unsupported file system).
  sqlite3_stmt* mode = nullptr;
  rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &mode, nullptr);
  if (rc != SQLITE_OK) return fail(rc);
  bool wal = false;
  rc = sqlite3_step(mode);
  if (rc == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(mode, 0);
    wal = text && std::string_view(reinterpret_cast<const char*>(text)) == "wal";
  }
  sqlite3_finalize(mode);
  if (rc != SQLITE_ROW) return fail(rc);
  if (!wal) {
    why = "the WAL journal cannot be used here";
    return OpenResult::Unwritable;
  }
  if ((rc = sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr)) != SQLITE_OK) return fail(rc);
  if (!hasTable) {
    if ((rc = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr)) != SQLITE_OK) return fail(rc);
    if ((rc = PrepareStatements()) != SQLITE_OK) return fail(rc);
  }
  return OpenResult::Ok;
}

int KvStore::PrepareStatements() {
  FinalizeStatements();
  const char* statements[] = {
      "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
      "DELETE FROM kv WHERE key = ?1", "DELETE FROM kv", "BEGIN IMMEDIATE", "COMMIT"};
  sqlite3_stmt** slots[] = {&upsert_, &delete_, &deleteAll_, &begin_, &commit_};
  for (int i = 0; i < 5; ++i) {
    const int prepared = sqlite3_prepare_v2(db_, statements[i], -1, slots[i], nullptr);
    if (prepared != SQLITE_OK) return prepared;
  }
  return SQLITE_OK;
}

void KvStore::FinalizeStatements() {
  for (sqlite3_stmt** slot : {&upsert_, &delete_, &deleteAll_, &begin_, &commit_}) {
    sqlite3_finalize(*slot);
    *slot = nullptr;
  }
  for (sqlite3_stmt* statement : upsertRows_) sqlite3_finalize(statement);
  upsertRows_.clear();
}

bool KvStore::ConvertToRowidTable() {
  sqlite3_stmt* shape = nullptr;
  bool withoutRowid = false;
  // The table list names the shape; an SQLite too old to have it leaves the table as it is.
  if (sqlite3_prepare_v2(db_, "SELECT wr FROM pragma_table_list WHERE schema = 'main' AND name = 'kv'", -1, &shape,
                         nullptr) == SQLITE_OK &&
      sqlite3_step(shape) == SQLITE_ROW)
    withoutRowid = sqlite3_column_int(shape, 0) != 0;
  sqlite3_finalize(shape);
  if (!withoutRowid) return true;
  FinalizeStatements();  // a table being dropped must not have statements running on it
  std::string why;
  if (sqlite3_exec(db_, kConvertToRowid, nullptr, nullptr, nullptr) != SQLITE_OK) {
    why = ErrorText(db_);
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    LogWarning("KvStore: cannot convert " + path_ + " to the current table shape (" + why +
               "); it is used as it is");
  }
  // Either shape takes the same statements.
  if (PrepareStatements() != SQLITE_OK) {
    FailWrites("open", "every key", ErrorText(db_));
    return false;
  }
  return true;
}

KvStore::OpenResult KvStore::LoadAll(std::string& why) {
  sqlite3_stmt* select = nullptr;
  int rc = sqlite3_prepare_v2(db_, "SELECT key, value FROM kv", -1, &select, nullptr);
  if (rc != SQLITE_OK) {
    why = sqlite3_errmsg(db_);
    return Classify(rc);
  }
  while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
    const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
    const int keyBytes = sqlite3_column_bytes(select, 0);
    if (!key) continue;
    std::string name(key, static_cast<size_t>(keyBytes));
    const int type = sqlite3_column_type(select, 1);
    if (type == SQLITE_INTEGER) {
      const sqlite3_int64 v = sqlite3_column_int64(select, 1);
      if (v < INT32_MIN || v > INT32_MAX) {
        LogWarning("KvStore: key \"" + name + "\" holds " + std::to_string(v) +
                   ", outside the 32-bit range; it reads as absent");
        continue;
      }
      values_[std::move(name)] = static_cast<int>(v);
    } else if (type == SQLITE_TEXT) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
      const int bytes = sqlite3_column_bytes(select, 1);
      values_[std::move(name)] = std::string(text ? text : "", static_cast<size_t>(bytes));
    } else {
      const char* kind = type == SQLITE_FLOAT ? "a real number" : type == SQLITE_BLOB ? "bytes" : "nothing";
      LogWarning("KvStore: key \"" + name + "\" holds " + kind + ", not an int or a string; it reads as absent");
    }
  }
  if (rc != SQLITE_DONE) why = sqlite3_errmsg(db_);
  sqlite3_finalize(select);
  return rc == SQLITE_DONE ? OpenResult::Ok : Classify(rc);
}

bool KvStore::LoadReadOnly(const std::string& path) {
  // A WAL file needs its shared-memory file; where that cannot be made either, the file is read
  // as it stands on disk ("immutable"), which is all a read-only start needs.
  const std::string uri = FileUri(path);
  const std::string attempts[] = {uri + "?mode=ro", uri + "?mode=ro&immutable=1"};
  for (const std::string& name : attempts) {
    CloseDb();
    values_.clear();
    if (sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
      CloseDb();
      continue;
    }
    std::string why;
    const bool loaded = LoadAll(why) == OpenResult::Ok;
    CloseDb();
    if (loaded) return true;
  }
  values_.clear();
  return false;
}

std::string KvStore::MoveAside(const std::string& path, std::string& why) {
  namespace fs = std::filesystem;
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  const fs::path dir = fs::path(path).parent_path();
  const std::string stem = fs::path(path).stem().string();  // "prefs"
  std::error_code ec;
  // The WAL and SHM keep SQLite's naming, so the moved copy opens with them.
  for (int n = 1; n < 100; ++n) {
    std::string name = stem + "-damaged-" + stamp + (n > 1 ? "-" + std::to_string(n) : std::string()) + ".db";
    const fs::path target = dir / name;
    if (fs::exists(target, ec) || fs::exists(target.string() + "-wal", ec)) continue;
    fs::rename(path, target, ec);
    if (ec) {
      why = ec.message();
      return {};
    }
    for (const char* suffix : {"-wal", "-shm"}) {
      if (!fs::exists(path + suffix, ec)) continue;
      fs::rename(path + suffix, target.string() + suffix, ec);
      // A leftover journal must not be replayed into the fresh store.
      if (ec) fs::remove(path + suffix, ec);
    }
    return target.string();
  }
  why = "no free name";
  return {};
}

void KvStore::CloseDb() {
  // The last background commit ends, and a failure of it is logged, before the connection goes.
  WaitForBackgroundWrite();
  StopWriter();
  FinalizeStatements();
  if (db_) sqlite3_close(db_);  // an open transaction is rolled back
  db_ = nullptr;
  held_.clear();
  inTransaction_ = false;
}

void KvStore::FailWrites(const char* what, const std::string& key, const std::string& why) {
  LogError(std::string("KvStore: cannot save (") + what + " of \"" + key + "\": " + why + ") in " +
           path_ + "; values are kept in memory only from now on");
  CloseDb();
}

void KvStore::RefuseWrite(const std::string& key) {
  if (readOnlyReason_.empty()) return;
  LogError("KvStore: cannot save \"" + key + "\" in " + path_ + " (" + readOnlyReason_ +
           "); this and later changes are kept in memory only");
  readOnlyReason_.clear();
}

int KvStore::Step(sqlite3_stmt* statement, std::string& why) {
  const int rc = sqlite3_step(statement);
  if (rc != SQLITE_DONE) why = ErrorText(sqlite3_db_handle(statement));
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return rc;
}

bool KvStore::OpenHeldTransaction() {
  if (!db_) return false;
  if (held_.empty()) return true;
  std::set<std::string, std::less<>> held;
  held.swap(held_);
  std::string why;
  if (Step(begin_, why) != SQLITE_DONE) {
    FailWrites("write", *held.begin(), why);
    return false;
  }
  for (const std::string& key : held) {
    auto it = values_.find(key);
    const int* value = it == values_.end() ? nullptr : std::get_if<int>(&it->second);
    if (!value) continue;
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(upsert_, 2, *value);
    if (Step(upsert_, why) != SQLITE_DONE) {
      FailWrites("write", key, why);  // closing rolls the transaction back
      return false;
    }
  }
  inTransaction_ = true;
  return true;
}

sqlite3_stmt* KvStore::UpsertRows(size_t rows) {
  if (rows == 1) return upsert_;
  if (rows >= upsertRows_.size()) upsertRows_.resize(rows + 1, nullptr);
  sqlite3_stmt*& statement = upsertRows_[rows];
  if (!statement) {
    std::string sql = "INSERT INTO kv(key, value) VALUES(?, ?)";
    for (size_t i = 1; i < rows; ++i) sql += ", (?, ?)";
    sql += " ON CONFLICT(key) DO UPDATE SET value = excluded.value";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      sqlite3_finalize(statement);
      statement = nullptr;
    }
  }
  return statement;
}

void KvStore::Save(const std::string* key) {
  // Every held key holds an int (a write or delete of the key drops it from the held ones).
  std::erase_if(held_, [this](const std::string& held) {
    auto it = values_.find(held);
    return it == values_.end() || !std::holds_alternative<int>(it->second);
  });
  // The held values and the written one go in one commit, as the writer thread writes them.
  std::vector<Row> rows;
  rows.reserve(held_.size() + 1);
  for (const std::string& heldKey : held_) rows.push_back(Row{heldKey, values_.find(heldKey)->second});
  if (key) rows.push_back(Row{*key, values_.find(*key)->second});
  if (rows.empty()) return;
  held_.clear();
  static const std::string kHeld = "held counters";
  if (std::optional<WriteFailure> failure = WriteRows(rows)) FailWrites("write", key ? *key : kHeld, failure->why);
}

int KvStore::BindValue(sqlite3_stmt* statement, int param, const std::string& key, const Value& value) {
  // The key and the value stay where they are until the statement has run and been reset.
  sqlite3_bind_text64(statement, param, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (const int* number = std::get_if<int>(&value)) {
    sqlite3_bind_int64(statement, param + 1, *number);
  } else {
    const std::string& text = std::get<std::string>(value);
    sqlite3_bind_text64(statement, param + 1, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  }
  return param + 2;
}

void KvStore::Run(sqlite3_stmt* statement, const char* what, const std::string& key) {
  std::string why;
  int rc = statement ? Step(statement, why) : SQLITE_DONE;
  if (rc == SQLITE_DONE && inTransaction_) rc = Step(commit_, why);
  inTransaction_ = false;
  if (rc != SQLITE_DONE) FailWrites(what, key, why);  // closing rolls an open transaction back
}

void KvStore::Flush() {
  WaitForBackgroundWrite();
  if (!db_ || held_.empty()) return;
  Save(nullptr);
}

void KvStore::WarnKind(const std::string& key, const char* wanted) const {
  if (!kindWarned_.insert(key).second) return;
  LogWarning("KvStore: key \"" + key + "\" does not hold " + wanted + "; it reads as absent");
}

bool KvStore::HasKey(const std::string& key) const { return values_.find(key) != values_.end(); }

std::optional<int> KvStore::FindInt(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (const int* v = std::get_if<int>(&it->second)) return *v;
  WarnKind(key, "an int");
  return std::nullopt;
}

std::optional<std::string> KvStore::FindString(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (const std::string* v = std::get_if<std::string>(&it->second)) return *v;
  WarnKind(key, "a string");
  return std::nullopt;
}

std::optional<std::variant<int, std::string>> KvStore::FindAny(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

int KvStore::GetInt(const std::string& key, int defaultValue) const {
  return FindInt(key).value_or(defaultValue);
}

std::string KvStore::GetString(const std::string& key, const std::string& defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (const std::string* v = std::get_if<std::string>(&it->second)) return *v;
  WarnKind(key, "a string");
  return defaultValue;
}

void KvStore::SetInt(const std::string& key, int value) {
  WaitForBackgroundWrite();
  values_[key] = value;
  held_.erase(key);
  if (!db_) return RefuseWrite(key);
  Save(&key);
}

void KvStore::SetIntHeld(const std::string& key, int value) {
  values_[key] = value;
  if (!db_) return RefuseWrite(key);
  if (held_.empty()) heldSince_ = std::chrono::steady_clock::now();
  held_.insert(key);
}

void KvStore::FlushHeldOlderThan(double seconds) {
  if (held_.empty()) return;
  if (std::chrono::duration<double>(std::chrono::steady_clock::now() - heldSince_).count() >= seconds) Flush();
}

void KvStore::SetString(const std::string& key, std::string value) {
  WaitForBackgroundWrite();
  values_[key] = std::move(value);
  held_.erase(key);
  if (!db_) return RefuseWrite(key);
  Save(&key);
}

void KvStore::DeleteKey(const std::string& key) {
  WaitForBackgroundWrite();
  if (values_.erase(key) == 0) return;
  held_.erase(key);
  if (!db_) return RefuseWrite(key);
  if (!OpenHeldTransaction()) return;
  sqlite3_bind_text(delete_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  Run(delete_, "delete", key);
}

void KvStore::DeleteAll() {
  WaitForBackgroundWrite();
  values_.clear();
  held_.clear();
  if (db_) Run(deleteAll_, "delete", "every key");
  else RefuseWrite("every key");
}

std::vector<std::string> KvStore::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(values_.size());
  for (const auto& entry : values_) keys.push_back(entry.first);
  return keys;
}

KvStore& Prefs() {
  static KvStore store;
  return store;
}

}  // namespace eng
