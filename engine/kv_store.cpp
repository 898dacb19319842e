#include "engine/kv_store.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "engine/log.h"

namespace eng {
namespace {
constexpr const char* kFileName = "prefs.db";

// The value column has no declared type, so each row keeps the storage class it was written with
// (INTEGER for ints, TEXT for strings) and the kind survives a reopen.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID";
}  // namespace

KvStore::~KvStore() { CloseDb(); }

bool KvStore::Open(const std::string& folder) {
  CloseDb();
  values_.clear();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) {
    LogError("KvStore: cannot create data folder " + folder + " (" +
             (ec ? ec.message() : std::string("not a folder")) + "); values are kept in memory only");
    return false;
  }
  const std::string path = (std::filesystem::path(folder) / kFileName).string();
  if (!OpenFile(path) || !LoadAll()) {
    const std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
    CloseDb();
    values_.clear();
    LogError("KvStore: cannot open " + path + " (" + reason + "); values are kept in memory only");
    return false;
  }
  path_ = path;
  return true;
}

void KvStore::OpenInMemory() {
  CloseDb();
  values_.clear();
}

void KvStore::Close() { CloseDb(); }

bool KvStore::OpenFile(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK)
    return false;
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, 2000);
  // journal_mode answers the mode in effect: anything but "wal" means the file is not usable the
  // way we need it (read-only media, an unsupported file system).
  sqlite3_stmt* mode = nullptr;
  if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &mode, nullptr) != SQLITE_OK) return false;
  bool wal = false;
  if (sqlite3_step(mode) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(mode, 0);
    wal = text && std::string_view(reinterpret_cast<const char*>(text)) == "wal";
  }
  sqlite3_finalize(mode);
  if (!wal) return false;
  if (sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  if (sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  return sqlite3_prepare_v2(db_, "INSERT INTO kv(key, value) VALUES(?1, ?2) "
                                 "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                            -1, &upsert_, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(db_, "DELETE FROM kv WHERE key = ?1", -1, &delete_, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(db_, "DELETE FROM kv", -1, &deleteAll_, nullptr) == SQLITE_OK;
}

bool KvStore::LoadAll() {
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT key, value FROM kv", -1, &select, nullptr) != SQLITE_OK) return false;
  int rc;
  while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
    const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
    const int keyBytes = sqlite3_column_bytes(select, 0);
    if (!key) continue;
    std::string name(key, static_cast<size_t>(keyBytes));
    if (sqlite3_column_type(select, 1) == SQLITE_INTEGER) {
      values_[std::move(name)] = static_cast<int>(sqlite3_column_int64(select, 1));
    } else {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
      const int bytes = sqlite3_column_bytes(select, 1);
      values_[std::move(name)] = std::string(text ? text : "", static_cast<size_t>(bytes));
    }
  }
  sqlite3_finalize(select);
  return rc == SQLITE_DONE;
}

void KvStore::CloseDb() {
  sqlite3_finalize(upsert_);
  sqlite3_finalize(delete_);
  sqlite3_finalize(deleteAll_);
  upsert_ = delete_ = deleteAll_ = nullptr;
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

void KvStore::FailWrites(const char* what) {
  LogError(std::string("KvStore: cannot save (") + what + ": " + sqlite3_errmsg(db_) + ") in " +
           path_ + "; values are kept in memory only from now on");
  CloseDb();
}

void KvStore::Run(sqlite3_stmt* statement, const char* what) {
  const int rc = sqlite3_step(statement);
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (rc != SQLITE_DONE) FailWrites(what);
}

bool KvStore::HasKey(const std::string& key) const { return values_.find(key) != values_.end(); }

std::optional<int> KvStore::FindInt(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (const int* v = std::get_if<int>(&it->second)) return *v;
  return std::nullopt;
}

std::optional<std::string> KvStore::FindString(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (const std::string* v = std::get_if<std::string>(&it->second)) return *v;
  return std::nullopt;
}

int KvStore::GetInt(const std::string& key, int defaultValue) const {
  return FindInt(key).value_or(defaultValue);
}

std::string KvStore::GetString(const std::string& key, const std::string& defaultValue) const {
  auto it = values_.find(key);
  if (it != values_.end())
    if (const std::string* v = std::get_if<std::string>(&it->second)) return *v;
  return defaultValue;
}

void KvStore::SetInt(const std::string& key, int value) {
  values_[key] = value;
  if (!db_) return;
  sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(upsert_, 2, value);
  Run(upsert_, "write");
}

void KvStore::SetString(const std::string& key, std::string value) {
  auto& slot = values_[key];
  slot = std::move(value);
  if (!db_) return;
  const std::string& text = std::get<std::string>(slot);
  sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text64(upsert_, 2, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  Run(upsert_, "write");
}

void KvStore::DeleteKey(const std::string& key) {
  if (values_.erase(key) == 0 || !db_) return;
  sqlite3_bind_text(delete_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  Run(delete_, "delete");
}

void KvStore::DeleteAll() {
  values_.clear();
  if (db_) Run(deleteAll_, "delete all");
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
