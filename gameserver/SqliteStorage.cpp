#include "gameserver/SqliteStorage.h"

#include <sqlite3.h>

#ifdef __linux__
#include <linux/futex.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <thread>

#include "gameserver/EntryRecord.h"
#include "gameserver/Migration.h"
#include "gameserver/RankBuckets.h"
#include "protocol/JsonFields.h"
#include "protocol/JsonInput.h"

namespace gs {

namespace {

// About 256 MB of log pages.
constexpr int kLogFramesBeforeRestart = 65536;
// Checkpoint passes outside the writer's lock go on while the one before left more than this.
constexpr int kLogFramesLeftForTheWriter = 256;
// How long the checkpoint under the writer's lock waits for reads of older snapshots to finish.
constexpr int kRestartWaitMs = 20;
constexpr int kBusyTimeoutMs = 5000;

// A batch stops taking pieces once it has run this long, so that the pieces done so far are
// committed and answered instead of waiting for a long queue behind them.
constexpr auto kBatchBudget = std::chrono::milliseconds(2);

// The writer thread's nice value where it may take one: every write waits for this one thread,
// so on a busy machine it gets a larger share of the processor than the request threads.
constexpr int kWriterNice = -5;

const char* const kRankBucketsTable = R"sql(
CREATE TABLE IF NOT EXISTS rank_buckets (
  board INTEGER NOT NULL,
  level INTEGER NOT NULL,
  bucket INTEGER NOT NULL,
  n INTEGER NOT NULL,
  PRIMARY KEY (board, level, bucket)) WITHOUT ROWID;
)sql";

// The schema's steps; PRAGMA user_version records the last one applied. Files written before the
// list existed carry version 1 already, and step 1 creates only what is missing.
const Migration kMigrations[] = {
    {1, R"sql(
CREATE TABLE IF NOT EXISTS players (
  key TEXT PRIMARY KEY,
  name TEXT NOT NULL DEFAULT '',
  avatar INTEGER NOT NULL DEFAULT 0,
  signed_up INTEGER NOT NULL DEFAULT 0,
  best_score INTEGER NOT NULL DEFAULT 0,
  best_at INTEGER NOT NULL DEFAULT 0,
  tp INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS players_best ON players (best_score DESC, best_at);
CREATE TABLE IF NOT EXISTS entries (
  tid INTEGER NOT NULL,
  key TEXT NOT NULL,
  record TEXT NOT NULL DEFAULT '[]',
  bonus_left INTEGER NOT NULL DEFAULT 0,
  retry_count INTEGER NOT NULL DEFAULT 0,
  best_score INTEGER NOT NULL DEFAULT 0,
  best_at INTEGER NOT NULL DEFAULT 0,
  placed INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (tid, key)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS entries_rank ON entries (tid, placed, best_score DESC, best_at);
CREATE TABLE IF NOT EXISTS results (
  tid INTEGER NOT NULL,
  key TEXT NOT NULL,
  rank INTEGER NOT NULL,
  collected INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (key, tid)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS results_rank ON results (tid, rank);
CREATE TABLE IF NOT EXISTS finalized (tid INTEGER PRIMARY KEY);
CREATE TABLE IF NOT EXISTS stages (level INTEGER PRIMARY KEY, data TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS play_log (
  id INTEGER PRIMARY KEY,
  at INTEGER NOT NULL DEFAULT (strftime('%s','now')),
  bundle_id TEXT NOT NULL,
  app_version TEXT NOT NULL,
  device_id TEXT NOT NULL,
  stage INTEGER NOT NULL,
  extra_move INTEGER NOT NULL,
  is_win INTEGER NOT NULL,
  test_group TEXT NOT NULL);
)sql"},
    // The rank counters (RankBuckets); filled from the rows right after, at every start that
    // finds them unmarked.
    {2, kRankBucketsTable},
};

// Sleeps while `word` still holds `seen` (not at all once it has moved on); may also return
// early. On Linux a bare futex: the standard atomic wait first spins and yields the processor a
// dozen times, and on a busy machine each yield can cost a whole time slice of another thread.
void SleepWhile(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
#ifdef __linux__
  static_assert(sizeof(word) == sizeof(std::uint32_t) && std::atomic<std::uint32_t>::is_always_lock_free);
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
#else
  word.wait(seen, std::memory_order_acquire);
#endif
}

// Wakes every thread sleeping on `word` with one call.
void WakeAll(std::atomic<std::uint32_t>& word) {
#ifdef __linux__
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
#else
  word.notify_all();
#endif
}

std::string Text(sqlite3_stmt* s, int col) {
  const unsigned char* t = sqlite3_column_text(s, col);
  return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(s, col)))
           : std::string();
}

// Ranks and counts past the 32-bit range of the wire stop at its end.
std::int32_t Rank32(std::int64_t n) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, 0, std::numeric_limits<std::int32_t>::max()));
}

// The row of rank_buckets that says the counters match the rows. It lives in the same table, so a
// lost or dropped table also loses the mark and the counters are rebuilt at the next start.
constexpr std::int64_t kBuiltLevel = -1;

const char* const kBucketAdd =
    "INSERT INTO rank_buckets (board, level, bucket, n) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT (board, level, bucket) DO UPDATE SET n = n + excluded.n";

// 1 + rows above in the higher coarse buckets, the higher fine buckets of the same coarse bucket,
// the own fine bucket, and rows with the same score reached earlier. ?1 board, ?2 coarse,
// ?3 fine, ?4 first fine bucket of the next coarse one, ?5 score, ?6 last score of the fine
// bucket, ?7 when the score was reached.
const char* const kWorldRank =
    "SELECT 1 + (SELECT COALESCE(SUM(n), 0) FROM rank_buckets WHERE board = ?1 AND level = 0 AND bucket > ?2) "
    "+ (SELECT COALESCE(SUM(n), 0) FROM rank_buckets WHERE board = ?1 AND level = 1 AND bucket > ?3 AND bucket < ?4) "
    "+ (SELECT COUNT(*) FROM players WHERE best_score > ?5 AND best_score <= ?6) "
    "+ (SELECT COUNT(*) FROM players WHERE best_score = ?5 AND best_at < ?7)";
// The same over the placed entries of tournament ?1 (its own board).
const char* const kTournamentRank =
    "SELECT 1 + (SELECT COALESCE(SUM(n), 0) FROM rank_buckets WHERE board = ?1 AND level = 0 AND bucket > ?2) "
    "+ (SELECT COALESCE(SUM(n), 0) FROM rank_buckets WHERE board = ?1 AND level = 1 AND bucket > ?3 AND bucket < ?4) "
    "+ (SELECT COUNT(*) FROM entries WHERE tid = ?1 AND placed = 1 AND best_score > ?5 AND best_score <= ?6) "
    "+ (SELECT COUNT(*) FROM entries WHERE tid = ?1 AND placed = 1 AND best_score = ?5 AND best_at < ?7)";
const char* const kBoardSize =
    "SELECT COALESCE(SUM(n), 0) FROM rank_buckets WHERE board = ?1 AND level = 0";

}  // namespace

// A prepared statement borrowed for one use: bindings and state are reset when it goes.
class SqliteStorage::Statement {
 public:
  explicit Statement(sqlite3_stmt* s) : s_(s) {}
  ~Statement() {
    if (s_) {
      sqlite3_reset(s_);
      sqlite3_clear_bindings(s_);
    }
  }
  explicit operator bool() const { return s_ != nullptr; }
  Statement& Bind(int i, std::int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Statement& Bind(int i, const std::string& v) {
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return sqlite3_step(s_); }
  bool Run() { return Step() == SQLITE_DONE; }
  sqlite3_stmt* get() const { return s_; }

 private:
  sqlite3_stmt* s_;
};

SqliteStorage::Conn::~Conn() {
  for (auto& [sql, s] : statements) sqlite3_finalize(s);
  if (db) sqlite3_close(db);
}

// A connection for one read: a pooled reader of the file, or the writer (under its mutex) for an
// in-memory store that other connections cannot see.
class SqliteStorage::ReadLease {
 public:
  explicit ReadLease(SqliteStorage& storage) : storage_(storage) {
    if (!storage_.shareable_) {
      writerLock_ = std::unique_lock(storage_.mutex_);
      conn_ = &storage_.writer_;
      return;
    }
    {
      std::lock_guard lock(storage_.poolMutex_);
      if (!storage_.readers_.empty()) {
        owned_ = std::move(storage_.readers_.back());
        storage_.readers_.pop_back();
      }
    }
    if (!owned_) owned_ = storage_.OpenReader();
    conn_ = owned_.get();
  }
  ~ReadLease() {
    if (owned_ && owned_->db) {
      std::lock_guard lock(storage_.poolMutex_);
      storage_.readers_.push_back(std::move(owned_));
    }
  }
  Conn& conn() { return *conn_; }

 private:
  SqliteStorage& storage_;
  std::unique_lock<std::mutex> writerLock_;
  std::unique_ptr<Conn> owned_;
  Conn* conn_ = nullptr;
};

SqliteStorage::SqliteStorage(const std::string& path) : path_(path) {
  // SQLite's memory statistics put one process-wide mutex around every allocation, which every
  // connection of every thread then queues for. Nothing here reads them. (Only possible before
  // SQLite is first used in the process; later it is refused and changes nothing.)
  static std::once_flag noMemoryStatistics;
  std::call_once(noMemoryStatistics, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  shareable_ = !path.empty() && path != ":memory:" && path.rfind("file:", 0) != 0;
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    error_ = db ? sqlite3_errmsg(db) : "cannot open database";
    sqlite3_close(db);
    return;
  }
  writer_.db = db;
  Conn& c = writer_;
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if (!EnterWal(c) || !Exec(c, "PRAGMA synchronous=NORMAL;") || !Migrate(c) ||
      !RebuildRanksIfMissing()) {
    for (auto& [sql, statement] : c.statements) sqlite3_finalize(statement);
    c.statements.clear();
    sqlite3_close(db);
    writer_.db = nullptr;
    return;
  }
  if (shareable_) {
    // Checkpoints (and their fsync) run on a thread of their own instead of inside a request.
    Exec(c, "PRAGMA wal_autocheckpoint=0;");
    Exec(c, "PRAGMA journal_size_limit=268435456;");
    checkpointer_ = std::thread([this] { CheckpointLoop(); });
  }
  writerThread_ = std::thread([this] { WriterLoop(); });
}

SqliteStorage::~SqliteStorage() {
  if (writerThread_.joinable()) {
    {
      std::lock_guard lock(queueMutex_);
      writerStopping_ = true;
    }
    writerWake_.notify_one();
    writerThread_.join();
  }
  if (checkpointer_.joinable()) {
    {
      std::lock_guard lock(checkpointMutex_);
      stopping_ = true;
    }
    checkpointWake_.notify_all();
    checkpointer_.join();
  }
}

void SqliteStorage::CheckpointLoop() {
  sqlite3* db = nullptr;
  // The connection must read the file once to see that it is in WAL mode; until then a
  // checkpoint on it does nothing.
  if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    db = nullptr;
  }
  std::unique_lock lock(checkpointMutex_);
  while (!stopping_) {
    checkpointWake_.wait_for(lock, std::chrono::seconds(1));
    if (!db) continue;
    // Copy what is committed without holding up anyone. Under a steady stream of writes this
    // never catches up with the last frame, and SQLite only starts the log afresh once a
    // checkpoint has and no read still uses the log, so a long log is finished between two
    // writes, under the writer's lock.
    int logFrames = 0;
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, nullptr);
    if (logFrames > kLogFramesBeforeRestart) {
      // Each further pass copies only what came in during the one before, so the writers are
      // held up for little more than two syncs.
      for (int pass = 0; pass < 4; ++pass) {
        const int before = logFrames;
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, nullptr);
        if (logFrames - before < kLogFramesLeftForTheWriter) break;
      }
      // The rest, and a short wait for the reads that began on the log before (a passive
      // checkpoint would leave them there, and the log would grow on for as long as some read
      // is always running). A read that takes longer leaves the log as it is until the next try.
      std::lock_guard writer(mutex_);
      sqlite3_busy_timeout(writer_.db, kRestartWaitMs);
      sqlite3_wal_checkpoint_v2(writer_.db, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
      sqlite3_busy_timeout(writer_.db, kBusyTimeoutMs);
    }
  }
  if (db) {
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    sqlite3_close(db);
  }
}

std::unique_ptr<SqliteStorage::Conn> SqliteStorage::OpenReader() {
  auto conn = std::make_unique<Conn>();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return conn;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  conn->db = db;
  return conn;
}

bool SqliteStorage::Exec(Conn& c, const char* sql) {
  if (!c.db) return false;
  char* message = nullptr;
  if (sqlite3_exec(c.db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::lock_guard lock(errorMutex_);
    error_ = message ? message : "statement failed";
    sqlite3_free(message);
    return false;
  }
  return true;
}

// Switching a file to WAL takes a lock that SQLite does not always wait for through the busy
// handler (several servers opening one new file at once), so a refusal is tried again for as long
// as the busy timeout.
bool SqliteStorage::EnterWal(Conn& c) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (true) {
    const int rc = sqlite3_exec(c.db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return true;
    if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || std::chrono::steady_clock::now() > until) {
      std::lock_guard lock(errorMutex_);
      error_ = sqlite3_errmsg(c.db);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int SqliteStorage::LatestSchemaVersion() { return std::end(kMigrations)[-1].version; }

// Each step in its own write transaction, which also keeps a second process that opens the file
// at the same moment from applying it again: it waits, then reads the new version.
bool SqliteStorage::Migrate(Conn& c) {
  for (const Migration& m : kMigrations) {
    if (!Exec(c, "BEGIN IMMEDIATE")) return false;
    int current = -1;
    {
      Statement v(Prepare(c, "PRAGMA user_version"));
      if (v && v.Step() == SQLITE_ROW) current = sqlite3_column_int(v.get(), 0);
    }
    if (current > LatestSchemaVersion()) {
      Exec(c, "ROLLBACK");
      std::lock_guard lock(errorMutex_);
      error_ = "database schema version " + std::to_string(current) + " is newer than this server's (" +
               std::to_string(LatestSchemaVersion()) + ")";
      return false;
    }
    if (current < 0) {
      Exec(c, "ROLLBACK");
      return false;
    }
    if (current >= m.version) {
      schemaVersion_ = current;
      Exec(c, "COMMIT");
      continue;
    }
    const std::string mark = "PRAGMA user_version = " + std::to_string(m.version);
    if (!Exec(c, m.sql) || !Exec(c, mark.c_str()) || !Exec(c, "COMMIT")) {
      Exec(c, "ROLLBACK");
      return false;
    }
    schemaVersion_ = m.version;
  }
  return true;
}

bool SqliteStorage::Run(Conn& c, const char* sql) {
  Statement s(Prepare(c, sql));
  if (!s) return false;
  if (s.Run()) return true;
  std::lock_guard lock(errorMutex_);
  error_ = sqlite3_errmsg(c.db);
  return false;
}

sqlite3_stmt* SqliteStorage::Prepare(Conn& c, const char* sql) {
  if (!c.db) return nullptr;
  auto it = c.statements.find(sql);
  if (it != c.statements.end()) return it->second;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v3(c.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
    std::lock_guard lock(errorMutex_);
    error_ = sqlite3_errmsg(c.db);
    return nullptr;
  }
  c.statements.emplace(sql, s);
  return s;
}

bool SqliteStorage::CreatePlayer(const std::string& userKey) {
  return Write([&](Conn& c) {
    Statement s(Prepare(c, "INSERT INTO players (key) VALUES (?1)"));
    return s && s.Bind(1, userKey).Run();
  });
}

bool SqliteStorage::FindPlayer(const std::string& userKey, std::optional<PlayerRow>& out) {
  ReadLease lease(*this);
  Conn& c = lease.conn();
  Statement s(Prepare(c, "SELECT name, avatar, signed_up, best_score, best_at, tp FROM players WHERE key = ?1"));
  if (!s) return false;
  s.Bind(1, userKey);
  const int rc = s.Step();
  out.reset();
  if (rc == SQLITE_DONE) return true;
  if (rc != SQLITE_ROW) return false;
  PlayerRow p;
  p.name = Text(s.get(), 0);
  p.avatar = sqlite3_column_int(s.get(), 1);
  p.signedUp = sqlite3_column_int(s.get(), 2) != 0;
  p.bestScore = sqlite3_column_int64(s.get(), 3);
  p.bestAt = sqlite3_column_int64(s.get(), 4);
  p.tp = sqlite3_column_int(s.get(), 5);
  out = std::move(p);
  return true;
}

bool SqliteStorage::UpdateProfile(const std::string& userKey, const std::optional<std::string>& name,
                                  const std::optional<std::int32_t>& avatar, bool markSignedUp, bool& found) {
  return Write([&](Conn& c) {
    Statement s(Prepare(c,
        "UPDATE players SET name = CASE WHEN ?2 THEN ?3 ELSE name END, avatar = CASE WHEN ?4 THEN ?5 ELSE avatar END, "
        "signed_up = CASE WHEN ?6 THEN 1 ELSE signed_up END WHERE key = ?1"));
    if (!s) return false;
    s.Bind(1, userKey).Bind(2, name ? 1 : 0).Bind(3, name.value_or("")).Bind(4, avatar ? 1 : 0);
    s.Bind(5, avatar.value_or(0)).Bind(6, markSignedUp ? 1 : 0);
    if (!s.Run()) return false;
    found = sqlite3_changes(c.db) == 1;
    return true;
  });
}

bool SqliteStorage::PostBestScore(const std::string& userKey, std::int64_t score, std::int64_t at, std::int64_t& best) {
  // A best score only ever goes up, so a post at or below the committed one changes nothing:
  // a reader answers it without queueing for the writer and its commit.
  {
    ReadLease lease(*this);
    Statement q(Prepare(lease.conn(), "SELECT best_score FROM players WHERE key = ?1"));
    if (!q || q.Bind(1, userKey).Step() != SQLITE_ROW) return false;
    best = sqlite3_column_int64(q.get(), 0);
    if (score <= best) return true;
  }
  return Write([&](Conn& c) {
    std::int64_t before = 0;
    {
      Statement q(Prepare(c, "SELECT best_score FROM players WHERE key = ?1"));
      if (!q || q.Bind(1, userKey).Step() != SQLITE_ROW) return false;
      before = sqlite3_column_int64(q.get(), 0);
    }
    best = before;
    if (score > before) {
      Statement s(Prepare(c, "UPDATE players SET best_score = ?2, best_at = ?3 WHERE key = ?1"));
      if (!s || !s.Bind(1, userKey).Bind(2, score).Bind(3, at).Run()) return false;
      AddBuckets(RankBuckets::kWorldBoard, RankBuckets::Move(before > 0, before, true, score));
      best = score;
    }
    return true;
  });
}

// Writers queue their work for the writer thread and sleep on their batch's gate until it
// answers them. One commit serves every piece of a batch; a piece that fails is rolled back
// alone, a failed commit fails the whole batch. Nothing is answered before its commit.
bool SqliteStorage::Write(const std::function<bool(Conn&)>& work) {
  WriteJob job;
  job.work = &work;
  {
    std::lock_guard queue(queueMutex_);
    if (writerStopping_ || !writerThread_.joinable()) return false;
    if (!openGate_) openGate_ = std::make_shared<Gate>();
    job.gate = openGate_;
    queue_.push_back(&job);
    // The writer sleeps only with an empty queue, so only the first piece needs to wake it.
    if (queue_.size() == 1) writerWake_.notify_one();
  }
  Gate& gate = *job.gate;
  while (true) {
    const std::uint32_t seen = gate.answers.load(std::memory_order_acquire);
    if (job.done.load(std::memory_order_acquire)) break;
    SleepWhile(gate.answers, seen);
  }
  return job.ok;
}

void SqliteStorage::WriterLoop() {
#ifdef __linux__
  // Refused without the right to (root, CAP_SYS_NICE or a nice limit such as systemd's
  // LimitNICE=-5); the writer then runs at the process's priority, which is only slower.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kWriterNice);
#endif
  std::vector<WriteJob*> batch;
  std::unique_lock queue(queueMutex_);
  while (true) {
    writerWake_.wait(queue, [&] { return writerStopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing is left to answer
    batch.swap(queue_);
    openGate_.reset();  // later writes wait for a later batch
    queue.unlock();
    const std::size_t answered = RunBatch(batch);
    queue.lock();
    // Pieces past the batch's budget go first in the next one, in the order they came.
    queue_.insert(queue_.begin(), batch.begin() + static_cast<std::ptrdiff_t>(answered), batch.end());
    batch.clear();
  }
}

std::size_t SqliteStorage::RunBatch(const std::vector<WriteJob*>& batch) {
  std::size_t ran = 0;
  {
    std::lock_guard lock(mutex_);
    Conn& c = writer_;
    const auto start = std::chrono::steady_clock::now();
    batchBuckets_.clear();
    batchOpen_.clear();
    bool open = Run(c, "BEGIN IMMEDIATE");
    for (WriteJob* job : batch) {
      if (ran > 0 && std::chrono::steady_clock::now() - start > kBatchBudget) break;
      ++ran;
      job->ok = false;
      if (!open || !Run(c, "SAVEPOINT piece")) continue;
      pieceBuckets_.clear();
      try {
        job->ok = (*job->work)(c);
      } catch (...) {
        job->ok = false;  // a piece that throws fails alone, like any other failing piece
      }
      if (job->ok) {
        for (const auto& [key, delta] : pieceBuckets_) batchBuckets_[key] += delta;
      } else {
        Run(c, "ROLLBACK TO piece");
      }
      Run(c, "RELEASE piece");
      // Some errors (a full disk, an I/O error) end the whole transaction; the pieces run so far
      // went with it, and a further savepoint would start a transaction of its own.
      if (sqlite3_get_autocommit(c.db)) open = false;
    }
    if (!(open && FlushBuckets(c) && Run(c, "COMMIT"))) {
      if (!sqlite3_get_autocommit(c.db)) Run(c, "ROLLBACK");
      for (std::size_t i = 0; i < ran; ++i) batch[i]->ok = false;
    }
  }
  // Only once their pieces are committed are the callers woken: those of one batch together,
  // with one call per gate. A caller may return (and its job go) as soon as it sees `done`, so
  // the gates are held here first.
  std::vector<std::shared_ptr<Gate>> gates;
  for (std::size_t i = 0; i < ran; ++i) {
    if (std::find(gates.begin(), gates.end(), batch[i]->gate) == gates.end()) gates.push_back(batch[i]->gate);
  }
  for (std::size_t i = 0; i < ran; ++i) batch[i]->done.store(true, std::memory_order_release);
  for (const auto& gate : gates) {
    gate->answers.fetch_add(1, std::memory_order_release);
    WakeAll(gate->answers);
  }
  return ran;
}

bool SqliteStorage::WorldRank(const std::string& userKey, std::int32_t& rank) {
  ReadLease lease(*this);
  Conn& c = lease.conn();
  std::int64_t score = 0, at = 0;
  {
    Statement s(Prepare(c, "SELECT best_score, best_at FROM players WHERE key = ?1"));
    if (!s || s.Bind(1, userKey).Step() != SQLITE_ROW) return false;
    score = sqlite3_column_int64(s.get(), 0);
    at = sqlite3_column_int64(s.get(), 1);
  }
  if (score <= 0) {
    // Without a score the player comes after everyone who has one.
    std::int64_t scored = 0;
    if (!BoardSize(c, RankBuckets::kWorldBoard, scored)) return false;
    rank = Rank32(1 + scored);
    return true;
  }
  return RankOf(c, kWorldRank, RankBuckets::kWorldBoard, score, at, rank);
}

bool SqliteStorage::RankOf(Conn& c, const char* sql, std::int32_t board, std::int64_t score, std::int64_t at,
                           std::int32_t& rank) {
  const std::int64_t coarse = RankBuckets::Coarse(score);
  Statement s(Prepare(c, sql));
  if (!s) return false;
  s.Bind(1, board).Bind(2, coarse).Bind(3, RankBuckets::Fine(score)).Bind(4, (coarse + 1) * RankBuckets::kFinePerCoarse);
  s.Bind(5, score).Bind(6, RankBuckets::FineLast(score)).Bind(7, at);
  if (s.Step() != SQLITE_ROW) return false;
  rank = Rank32(sqlite3_column_int64(s.get(), 0));
  return true;
}

bool SqliteStorage::BoardSize(Conn& c, std::int32_t board, std::int64_t& size) {
  Statement n(Prepare(c, kBoardSize));
  if (!n || n.Bind(1, board).Step() != SQLITE_ROW) return false;
  size = sqlite3_column_int64(n.get(), 0);
  return true;
}

bool SqliteStorage::ApplyBuckets(Conn& c, std::int32_t board, const std::vector<RankBuckets::Change>& changes) {
  for (const RankBuckets::Change& change : changes) {
    Statement s(Prepare(c, kBucketAdd));
    if (!s || !s.Bind(1, board).Bind(2, change.level).Bind(3, change.bucket).Bind(4, change.delta).Run()) return false;
  }
  return true;
}

void SqliteStorage::AddBuckets(std::int32_t board, const std::vector<RankBuckets::Change>& changes) {
  for (const RankBuckets::Change& change : changes) pieceBuckets_[{board, change.level, change.bucket}] += change.delta;
}

// In (board, level, bucket) order, so that writers of several processes on one file take the
// counter rows in one order.
bool SqliteStorage::FlushBuckets(Conn& c) {
  for (const auto& [key, delta] : batchBuckets_) {
    if (delta == 0) continue;
    const auto& [board, level, bucket] = key;
    Statement s(Prepare(c, kBucketAdd));
    if (!s || !s.Bind(1, board).Bind(2, level).Bind(3, bucket).Bind(4, delta).Run()) return false;
  }
  batchBuckets_.clear();
  return true;
}

bool SqliteStorage::TournamentOpen(Conn& c, std::int32_t tournamentId, bool& open) {
  auto known = batchOpen_.find(tournamentId);
  if (known != batchOpen_.end()) {
    open = known->second;
    return true;
  }
  Statement done(Prepare(c, "SELECT 1 FROM finalized WHERE tid = ?1"));
  if (!done) return false;
  const int rc = done.Bind(1, tournamentId).Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
  open = rc == SQLITE_DONE;
  batchOpen_[tournamentId] = open;
  return true;
}

bool SqliteStorage::RebuildRanksIfMissing() {
  Conn& c = writer_;
  if (!Exec(c, kRankBucketsTable)) return false;  // a lost table comes back empty, without its mark
  {
    Statement mark(Prepare(c, "SELECT 1 FROM rank_buckets WHERE board = ?1 AND level = ?2 AND bucket = 0"));
    if (!mark) return false;
    const int rc = mark.Bind(1, RankBuckets::kWorldBoard).Bind(2, kBuiltLevel).Step();
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) return false;
  }
  if (!Exec(c, "BEGIN IMMEDIATE")) return false;
  auto fail = [&] {
    Exec(c, "ROLLBACK");
    return false;
  };
  if (!Exec(c, "DELETE FROM rank_buckets")) return fail();
  // Score counts per board, in board order: the world first, then each tournament.
  std::map<std::int32_t, std::vector<std::pair<std::int64_t, std::int64_t>>> boards;
  auto collect = [&](const char* sql) {
    Statement s(Prepare(c, sql));
    if (!s) return false;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
      const std::int64_t board = sqlite3_column_int64(s.get(), 0);
      if (board < RankBuckets::kWorldBoard || board > std::numeric_limits<std::int32_t>::max()) continue;
      boards[static_cast<std::int32_t>(board)].emplace_back(sqlite3_column_int64(s.get(), 1),
                                                            sqlite3_column_int64(s.get(), 2));
    }
    return rc == SQLITE_DONE;
  };
  if (!collect("SELECT -1, best_score, COUNT(*) FROM players WHERE best_score > 0 GROUP BY best_score") ||
      !collect("SELECT tid, best_score, COUNT(*) FROM entries WHERE placed = 1 GROUP BY tid, best_score")) {
    return fail();
  }
  for (const auto& [board, scores] : boards) {
    if (!ApplyBuckets(c, board, RankBuckets::FromScores(scores))) return fail();
  }
  if (!ApplyBuckets(c, RankBuckets::kWorldBoard, {{static_cast<std::int32_t>(kBuiltLevel), 0, 1}})) return fail();
  return Exec(c, "COMMIT") || fail();
}

bool SqliteStorage::Ping() {
  ReadLease lease(*this);
  Statement s(Prepare(lease.conn(), "SELECT 1"));
  return s && s.Step() == SQLITE_ROW;
}

bool SqliteStorage::WorldTop(std::int32_t limit, std::vector<proto::LeaderboardModel>& rows) {
  ReadLease lease(*this);
  Conn& c = lease.conn();
  Statement s(Prepare(c,
      "SELECT name, best_score FROM players WHERE best_score > 0 ORDER BY best_score DESC, best_at ASC LIMIT ?1"));
  if (!s) return false;
  s.Bind(1, limit);
  rows.clear();
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    rows.push_back({static_cast<std::int32_t>(rows.size() + 1), sqlite3_column_int64(s.get(), 1), Text(s.get(), 0)});
  }
  return rc == SQLITE_DONE;
}

bool SqliteStorage::FindEntryLocked(Conn& c, std::int32_t tournamentId, const std::string& userKey,
                                    std::optional<TournamentEntry>& out) {
  Statement s(Prepare(c,
      "SELECT record, bonus_left, retry_count, best_score, best_at, placed FROM entries WHERE tid = ?1 AND key = ?2"));
  if (!s) return false;
  s.Bind(1, tournamentId).Bind(2, userKey);
  const int rc = s.Step();
  out.reset();
  if (rc == SQLITE_DONE) return true;
  if (rc != SQLITE_ROW) return false;
  TournamentEntry e;
  e.record = EntryRecordFrom(Text(s.get(), 0));
  e.bonusLeft = sqlite3_column_int(s.get(), 1);
  e.retryCount = sqlite3_column_int(s.get(), 2);
  e.bestScore = sqlite3_column_int64(s.get(), 3);
  e.bestAt = sqlite3_column_int64(s.get(), 4);
  e.placed = sqlite3_column_int(s.get(), 5) != 0;
  out = std::move(e);
  return true;
}

bool SqliteStorage::FindEntry(std::int32_t tournamentId, const std::string& userKey,
                              std::optional<TournamentEntry>& out) {
  ReadLease lease(*this);
  Conn& c = lease.conn();
  return FindEntryLocked(c, tournamentId, userKey, out);
}

bool SqliteStorage::UpdateEntry(std::int32_t tournamentId, const std::string& userKey, const TournamentEntry& fresh,
                                const std::function<bool(TournamentEntry&)>& change) {
  return Write([&](Conn& c) {
    {
      // A change that comes after the results step (another process's clock got there first)
      // would be missing from the results: it is not stored.
      bool open = false;
      if (!TournamentOpen(c, tournamentId, open) || !open) return false;
    }
    std::optional<TournamentEntry> found;
    if (!FindEntryLocked(c, tournamentId, userKey, found)) return false;
    TournamentEntry entry = found ? *found : fresh;
    if (!change(entry)) return true;  // nothing to store
    Statement s(Prepare(c,
        "INSERT INTO entries (tid, key, record, bonus_left, retry_count, best_score, best_at, placed) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT (tid, key) DO UPDATE SET record = excluded.record, "
        "bonus_left = excluded.bonus_left, retry_count = excluded.retry_count, best_score = excluded.best_score, "
        "best_at = excluded.best_at, placed = excluded.placed"));
    const bool ok = s && s.Bind(1, tournamentId)
                             .Bind(2, userKey)
                             .Bind(3, EntryRecordText(entry.record))
                             .Bind(4, entry.bonusLeft)
                             .Bind(5, entry.retryCount)
                             .Bind(6, entry.bestScore)
                             .Bind(7, entry.bestAt)
                             .Bind(8, entry.placed ? 1 : 0)
                             .Run();
    if (!ok) return false;
    AddBuckets(tournamentId,
               RankBuckets::Move(found && found->placed, found ? found->bestScore : 0, entry.placed, entry.bestScore));
    return true;
  });
}

bool SqliteStorage::TournamentRank(std::int32_t tournamentId, const std::string& userKey, std::int32_t& rank) {
  ReadLease lease(*this);
  Conn& c = lease.conn();
  std::optional<TournamentEntry> e;
  if (!FindEntryLocked(c, tournamentId, userKey, e)) return false;
  if (!e || !e->placed) {
    rank = 0;
    return true;
  }
  return RankOf(c, kTournamentRank, tournamentId, e->bestScore, e->bestAt, rank);
}

bool SqliteStorage::TournamentCount(std::int32_t tournamentId, std::int32_t& count) {
  ReadLease lease(*this);
  std::int64_t size = 0;
  if (!BoardSize(lease.conn(), tournamentId, size)) return false;
  count = Rank32(size);
  return true;
}

bool SqliteStorage::TournamentPage(std::int32_t tournamentId, std::int32_t begin, std::int32_t count,
                                   std::vector<proto::TournamentRankModel>& rows) {
  ReadLease lease(*this);
  Conn& c = lease.conn();
  // The page is cut from the rank index alone (it holds the key), and only its rows look up
  // their players: the rows skipped before a deep page cost an index step each, not a join.
  Statement s(Prepare(c,
      "SELECT p.name, p.avatar, p.tp, e.best_score FROM (SELECT key, best_score, best_at FROM entries "
      "WHERE tid = ?1 AND placed = 1 ORDER BY best_score DESC, best_at ASC LIMIT ?2 OFFSET ?3) e "
      "JOIN players p ON p.key = e.key ORDER BY e.best_score DESC, e.best_at ASC"));
  if (!s) return false;
  s.Bind(1, tournamentId).Bind(2, count).Bind(3, begin);
  rows.clear();
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    proto::TournamentRankModel r;
    r.rank = begin + static_cast<std::int32_t>(rows.size()) + 1;
    r.name = Text(s.get(), 0);
    r.avatar = sqlite3_column_int(s.get(), 1);
    r.tp = sqlite3_column_int(s.get(), 2);
    r.score = sqlite3_column_int64(s.get(), 3);
    rows.push_back(std::move(r));
  }
  return rc == SQLITE_DONE;
}

bool SqliteStorage::FinalizeResults(std::int32_t lastEndedId) {
  std::lock_guard lock(mutex_);
  Conn& c = writer_;
  if (!Exec(c, "BEGIN IMMEDIATE")) return false;
  std::vector<std::int64_t> ids;
  {
    Statement s(Prepare(c,
        "SELECT DISTINCT tid FROM entries WHERE tid <= ?1 AND placed = 1 AND tid NOT IN (SELECT tid FROM finalized)"));
    if (!s) {
      Exec(c, "ROLLBACK");
      return false;
    }
    s.Bind(1, lastEndedId);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(s.get(), 0));
    if (rc != SQLITE_DONE) {
      Exec(c, "ROLLBACK");
      return false;
    }
  }
  for (std::int64_t id : ids) {
    Statement ranks(Prepare(c,
        "INSERT OR IGNORE INTO results (tid, key, rank) SELECT tid, key, "
        "ROW_NUMBER() OVER (ORDER BY best_score DESC, best_at ASC) FROM entries WHERE tid = ?1 AND placed = 1"));
    Statement mark(Prepare(c, "INSERT OR IGNORE INTO finalized (tid) VALUES (?1)"));
    if (!ranks || !mark || !ranks.Bind(1, id).Run() || !mark.Bind(1, id).Run()) {
      Exec(c, "ROLLBACK");
      return false;
    }
  }
  return Exec(c, "COMMIT");
}

bool SqliteStorage::UncollectedResult(const std::string& userKey, std::int32_t beforeId, std::optional<ResultRow>& out) {
  ReadLease lease(*this);
  Conn& c = lease.conn();
  Statement s(Prepare(c,
      "SELECT tid, rank FROM results WHERE key = ?1 AND collected = 0 AND tid < ?2 ORDER BY tid ASC LIMIT 1"));
  if (!s) return false;
  s.Bind(1, userKey).Bind(2, beforeId);
  const int rc = s.Step();
  out.reset();
  if (rc == SQLITE_DONE) return true;
  if (rc != SQLITE_ROW) return false;
  out = ResultRow{sqlite3_column_int(s.get(), 0), sqlite3_column_int(s.get(), 1)};
  return true;
}

bool SqliteStorage::FinalTop(std::int32_t tournamentId, std::int32_t count,
                             std::vector<proto::TournamentRankModel>& rows) {
  ReadLease lease(*this);
  Conn& c = lease.conn();
  Statement s(Prepare(c,
      "SELECT r.rank, e.best_score, p.name, p.avatar, p.tp FROM results r "
      "JOIN entries e ON e.tid = r.tid AND e.key = r.key JOIN players p ON p.key = r.key "
      "WHERE r.tid = ?1 ORDER BY r.rank LIMIT ?2"));
  if (!s) return false;
  s.Bind(1, tournamentId).Bind(2, count);
  rows.clear();
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    rows.push_back({sqlite3_column_int(s.get(), 0), sqlite3_column_int64(s.get(), 1), Text(s.get(), 2),
                    sqlite3_column_int(s.get(), 3), sqlite3_column_int(s.get(), 4)});
  }
  return rc == SQLITE_DONE;
}

bool SqliteStorage::CollectResult(const std::string& userKey, std::int32_t tournamentId, std::int32_t tp, bool& done) {
  std::lock_guard lock(mutex_);
  Conn& c = writer_;
  if (!Exec(c, "BEGIN IMMEDIATE")) return false;
  bool ok;
  {
    Statement s(Prepare(c, "UPDATE results SET collected = 1 WHERE key = ?1 AND tid = ?2 AND collected = 0"));
    ok = s && s.Bind(1, userKey).Bind(2, tournamentId).Run();
  }
  done = ok && sqlite3_changes(c.db) == 1;
  if (ok && done) {
    Statement p(Prepare(c, "UPDATE players SET tp = MIN(tp + ?2, 2147483647) WHERE key = ?1"));
    ok = p && p.Bind(1, userKey).Bind(2, tp).Run();
  }
  if (!ok) {
    Exec(c, "ROLLBACK");
    return false;
  }
  return Exec(c, "COMMIT");
}

bool SqliteStorage::SaveStage(std::int32_t level, const std::string& json) {
  std::lock_guard lock(mutex_);
  Conn& c = writer_;
  Statement s(Prepare(c, "INSERT INTO stages (level, data) VALUES (?1, ?2) ON CONFLICT (level) DO UPDATE SET data = excluded.data"));
  return s && s.Bind(1, level).Bind(2, json).Run();
}

bool SqliteStorage::LoadStage(std::int32_t level, std::optional<std::string>& json) {
  ReadLease lease(*this);
  Conn& c = lease.conn();
  Statement s(Prepare(c, "SELECT data FROM stages WHERE level = ?1"));
  if (!s) return false;
  s.Bind(1, level);
  const int rc = s.Step();
  json.reset();
  if (rc == SQLITE_ROW) json = Text(s.get(), 0);
  return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

bool SqliteStorage::LoadAllStages(std::vector<std::string>& jsons) {
  ReadLease lease(*this);
  Conn& c = lease.conn();
  Statement s(Prepare(c, "SELECT data FROM stages ORDER BY level"));
  if (!s) return false;
  jsons.clear();
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) jsons.push_back(Text(s.get(), 0));
  return rc == SQLITE_DONE;
}

bool SqliteStorage::LogPlay(const PlayLogRow& row) {
  return Write([&](Conn& c) {
    Statement s(Prepare(c,
        "INSERT INTO play_log (bundle_id, app_version, device_id, stage, extra_move, is_win, test_group) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
    return s && s.Bind(1, row.bundleId)
                    .Bind(2, row.appVersion)
                    .Bind(3, row.deviceId)
                    .Bind(4, row.stage)
                    .Bind(5, row.extraMove)
                    .Bind(6, row.isWin)
                    .Bind(7, row.testGroup)
                    .Run();
  });
}

}  // namespace gs
