#include "gameserver/PgStorage.h"

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>

#include "gameserver/EntryRecord.h"
#include "gameserver/Migration.h"
#include "gameserver/RankBuckets.h"
#include "protocol/JsonFields.h"
#include "protocol/JsonInput.h"

namespace gs {

namespace {

// Advisory lock keys of this server ("Volt" and a step number), shared by every process.
constexpr std::int64_t kMigrationLock = 0x566F6C7400000001LL;
constexpr std::int64_t kFinalizeLock = 0x566F6C7400000002LL;
constexpr std::int64_t kRankRebuildLock = 0x566F6C7400000003LL;
constexpr int kAttempts = 3;

// Rows on a board: the sum of its coarse counters.
constexpr const char* kBoardSize =
    "SELECT COALESCE(SUM(n), 0) FROM rank_buckets WHERE board = $1::integer AND level = 0";

constexpr const char* kRankBucketsTable = R"sql(
CREATE TABLE IF NOT EXISTS rank_buckets (
  board integer NOT NULL,
  level integer NOT NULL,
  bucket bigint NOT NULL,
  n bigint NOT NULL,
  PRIMARY KEY (board, level, bucket));
)sql";

const Migration kMigrations[] = {
    {1, R"sql(
CREATE TABLE players (
  key text PRIMARY KEY,
  name text NOT NULL DEFAULT '',
  avatar integer NOT NULL DEFAULT 0,
  signed_up boolean NOT NULL DEFAULT false,
  best_score bigint NOT NULL DEFAULT 0,
  best_at bigint NOT NULL DEFAULT 0,
  tp integer NOT NULL DEFAULT 0);
CREATE INDEX players_best ON players (best_score DESC, best_at);
CREATE TABLE entries (
  tid integer NOT NULL,
  key text NOT NULL,
  record text NOT NULL DEFAULT '[]',
  bonus_left integer NOT NULL DEFAULT 0,
  retry_count integer NOT NULL DEFAULT 0,
  best_score bigint NOT NULL DEFAULT 0,
  best_at bigint NOT NULL DEFAULT 0,
  placed boolean NOT NULL DEFAULT false,
  PRIMARY KEY (tid, key));
CREATE INDEX entries_rank ON entries (tid, placed, best_score DESC, best_at);
CREATE TABLE results (
  tid integer NOT NULL,
  key text NOT NULL,
  rank integer NOT NULL,
  collected boolean NOT NULL DEFAULT false,
  PRIMARY KEY (key, tid));
CREATE INDEX results_rank ON results (tid, rank);
CREATE TABLE finalized (tid integer PRIMARY KEY);
CREATE TABLE stages (level integer PRIMARY KEY, data text NOT NULL);
CREATE TABLE play_log (
  id bigserial PRIMARY KEY,
  at bigint NOT NULL DEFAULT extract(epoch FROM now())::bigint,
  bundle_id text NOT NULL,
  app_version text NOT NULL,
  device_id text NOT NULL,
  stage integer NOT NULL,
  extra_move integer NOT NULL,
  is_win integer NOT NULL,
  test_group text NOT NULL);
)sql"},
    // The rank counters (RankBuckets); filled from the rows right after, at every start that
    // finds them unmarked.
    {2, kRankBucketsTable},
    // Fewer round trips per request: an entry's version for optimistic writes, and the rank and
    // entry writes as functions that run inside the database in one call each.
    {3, R"sql(
ALTER TABLE entries ADD COLUMN IF NOT EXISTS ver bigint NOT NULL DEFAULT 0;
-- The counters get a middle level: without their mark they are counted again at the start.
CREATE TABLE IF NOT EXISTS rank_buckets (board integer NOT NULL, level integer NOT NULL, bucket bigint NOT NULL,
                                         n bigint NOT NULL, PRIMARY KEY (board, level, bucket));
DELETE FROM rank_buckets WHERE level = -1;

-- The fine bucket of a score, as RankBuckets::Fine: scores below 1024 have one each, every
-- doubling above is split into 1024 parts.
CREATE OR REPLACE FUNCTION voltara_fine(score bigint) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  top integer := 0;
  rest bigint := score;
  step integer := 32;
BEGIN
  IF score < 1024 THEN RETURN greatest(score, 0); END IF;
  -- The highest set bit, by halving steps.
  WHILE step > 0 LOOP
    IF rest >= (1::bigint << step) THEN
      rest := rest >> step;
      top := top + step;
    END IF;
    step := step / 2;
  END LOOP;
  RETURN (top - 10 + 1)::bigint * 1024 + ((score >> (top - 10)) - 1024);
END $$;

-- The highest score in the fine bucket of a score, as RankBuckets::FineLast.
CREATE OR REPLACE FUNCTION voltara_fine_last(score bigint) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  shift integer;
BEGIN
  IF score < 1024 THEN RETURN greatest(score, 0); END IF;
  shift := (voltara_fine(score) / 1024 - 1)::integer;
  RETURN ((score >> shift) << shift) + ((1::bigint << shift) - 1);
END $$;

-- The rank of a row with `score` reached at `at` on a board (-1 the world, else a tournament):
-- the counters of the higher coarse buckets, of the higher middle ones (32 fine buckets each)
-- in its coarse bucket, of the higher fine ones in its middle bucket, then the rows of its own
-- fine bucket above it.
CREATE OR REPLACE FUNCTION voltara_rank(board_id integer, score bigint, at bigint) RETURNS bigint
LANGUAGE plpgsql STABLE STRICT AS $$
DECLARE
  fine bigint := voltara_fine(score);
  coarse bigint := fine / 1024;
  mid bigint := fine / 32;
  last bigint := voltara_fine_last(score);
  above bigint;
  own bigint;
BEGIN
  SELECT (SELECT COALESCE(SUM(n), 0) FROM rank_buckets WHERE board = board_id AND level = 0 AND bucket > coarse)
       + (SELECT COALESCE(SUM(n), 0) FROM rank_buckets
           WHERE board = board_id AND level = 2 AND bucket > mid AND bucket < (coarse + 1) * 32)
       + (SELECT COALESCE(SUM(n), 0) FROM rank_buckets
           WHERE board = board_id AND level = 1 AND bucket > fine AND bucket < (mid + 1) * 32)
    INTO above;
  IF board_id = -1 THEN
    SELECT (SELECT count(*) FROM players WHERE best_score > score AND best_score <= last)
         + (SELECT count(*) FROM players WHERE best_score = score AND best_at < at)
      INTO own;
  ELSE
    SELECT (SELECT count(*) FROM entries WHERE tid = board_id AND placed AND best_score > score AND best_score <= last)
         + (SELECT count(*) FROM entries WHERE tid = board_id AND placed AND best_score = score AND best_at < at)
      INTO own;
  END IF;
  RETURN 1 + above + own;
END $$;

-- Stores a player's entry of a tournament if it still is as read (version `expect`, -1 for
-- none yet) and the tournament's results are not written; moves its rank counters with it.
-- 0 stored, 1 changed meanwhile (read it again), 2 results written already.
CREATE OR REPLACE FUNCTION voltara_store_entry(
    p_tid integer, p_key text, expect bigint, p_record text, p_bonus integer, p_retry integer,
    p_best bigint, p_best_at bigint, p_placed boolean,
    levels integer[], buckets bigint[], deltas bigint[]) RETURNS integer
LANGUAGE plpgsql AS $$
BEGIN
  -- Beside the results step, which holds this lock alone. Each statement below sees what
  -- committed before it started, so a results step that ran while this one waited is seen.
  PERFORM pg_advisory_xact_lock_shared(6228316055148691458);
  IF EXISTS (SELECT 1 FROM finalized WHERE tid = p_tid) THEN RETURN 2; END IF;
  IF expect < 0 THEN
    INSERT INTO entries (tid, key, record, bonus_left, retry_count, best_score, best_at, placed, ver)
    VALUES (p_tid, p_key, p_record, p_bonus, p_retry, p_best, p_best_at, p_placed, 1)
    ON CONFLICT (tid, key) DO NOTHING;
  ELSE
    UPDATE entries SET record = p_record, bonus_left = p_bonus, retry_count = p_retry, best_score = p_best,
                       best_at = p_best_at, placed = p_placed, ver = ver + 1
     WHERE tid = p_tid AND key = p_key AND ver = expect;
  END IF;
  IF NOT FOUND THEN RETURN 1; END IF;
  -- The counters last, in bucket order, so their rows are locked only until the commit.
  IF cardinality(levels) > 0 THEN
    INSERT INTO rank_buckets (board, level, bucket, n)
    SELECT p_tid, c.l, c.b, c.d FROM unnest(levels, buckets, deltas) AS c(l, b, d) ORDER BY c.l, c.b
    ON CONFLICT (board, level, bucket) DO UPDATE SET n = rank_buckets.n + excluded.n;
  END IF;
  RETURN 0;
END $$;
)sql"},
};
// voltara_store_entry takes the results step's lock by its number.
static_assert(kFinalizeLock == 6228316055148691458LL);

std::string Num(std::int64_t v) { return std::to_string(v); }
std::string Flag(bool v) { return v ? "true" : "false"; }

std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Tries of a change of an entry that another request of the same player keeps changing.
constexpr int kEntryAttempts = 8;

// Beside RankBuckets' coarse (level 0) and fine (level 1) counters this store keeps a middle
// level: 32 fine buckets each (level 2, bucket fine / 32). A rank then sums at most a few dozen
// rows per level instead of up to a thousand fine ones.
constexpr std::int32_t kMidLevel = 2;
constexpr std::int64_t kFinePerMid = 32;

// `changes` (sorted, each row once) with the middle-level changes added, sorted the same way.
std::vector<RankBuckets::Change> WithMidLevel(std::vector<RankBuckets::Change> changes) {
  std::vector<RankBuckets::Change> mid;
  for (const RankBuckets::Change& c : changes) {
    if (c.level != 1) continue;
    const std::int64_t bucket = c.bucket / kFinePerMid;
    if (!mid.empty() && mid.back().bucket == bucket) {
      mid.back().delta += c.delta;
    } else {
      mid.push_back({kMidLevel, bucket, c.delta});
    }
  }
  for (const RankBuckets::Change& m : mid) {
    if (m.delta != 0) changes.push_back(m);
  }
  return changes;
}

// Counter changes as three parallel array texts, bound as parameters.
struct BucketArrays {
  std::string levels, buckets, deltas;
};

BucketArrays ToArrays(const std::vector<RankBuckets::Change>& changes) {
  BucketArrays a{"{", "{", "{"};
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const char* sep = i ? "," : "";
    a.levels += sep + Num(changes[i].level);
    a.buckets += sep + Num(changes[i].bucket);
    a.deltas += sep + Num(changes[i].delta);
  }
  a.levels += "}";
  a.buckets += "}";
  a.deltas += "}";
  return a;
}

// Whether any process of this server has last seen the database reachable; flips are logged once.
std::atomic<bool> gReachable{true};

void NoteReachable(bool reachable, const char* detail) {
  if (gReachable.exchange(reachable) == reachable) return;
  if (reachable) {
    std::fprintf(stderr, "storage state=reachable\n");
    return;
  }
  std::string reason = detail ? detail : "";
  std::replace(reason.begin(), reason.end(), '"', '\'');
  std::fprintf(stderr, "storage state=unreachable reason=\"%s\"\n", reason.c_str());
}

// The first line of a libpq message (they end in a newline and may run over several lines).
std::string FirstLine(const char* message) {
  std::string text = message ? message : "";
  const auto end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  return text.empty() ? "database error" : text;
}

// One query's answer: rows of text values, read with range checks. A value that does not parse
// marks the result bad, so a call never hands on a number it could not read.
class PgResult {
 public:
  PgResult() = default;
  explicit PgResult(PGresult* r) : r_(r) {}
  PgResult(PgResult&& o) noexcept : r_(o.r_), bad_(o.bad_) { o.r_ = nullptr; }
  PgResult& operator=(PgResult&& o) noexcept {
    std::swap(r_, o.r_);
    bad_ = o.bad_;
    return *this;
  }
  ~PgResult() {
    if (r_) PQclear(r_);
  }
  explicit operator bool() const { return r_ != nullptr && !bad_; }
  int Rows() const { return r_ ? PQntuples(r_) : 0; }
  // Rows changed by an INSERT, UPDATE or DELETE.
  int Changed() const {
    const char* n = r_ ? PQcmdTuples(r_) : "";
    int v = 0;
    std::from_chars(n, n + std::strlen(n), v);
    return v;
  }
  std::string Text(int row, int col) const {
    return std::string(PQgetvalue(r_, row, col), static_cast<std::size_t>(PQgetlength(r_, row, col)));
  }
  std::int64_t Int(int row, int col) {
    const char* t = PQgetvalue(r_, row, col);
    const char* end = t + PQgetlength(r_, row, col);
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(t, end, v);
    if (ec != std::errc() || ptr != end || PQgetisnull(r_, row, col)) bad_ = true;
    return v;
  }
  std::int32_t Int32(int row, int col) {
    const std::int64_t v = Int(row, col);
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) bad_ = true;
    return static_cast<std::int32_t>(v);
  }
  bool Bool(int row, int col) const { return PQgetvalue(r_, row, col)[0] == 't'; }
  bool Null(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
  // Whether a value failed to parse after reading.
  bool Bad() const { return bad_; }
  const PGresult* get() const { return r_; }

 private:
  PGresult* r_ = nullptr;
  bool bad_ = false;
};

}  // namespace

struct PgStorage::Conn {
  PGconn* pg = nullptr;
  std::map<const char*, std::string> prepared;  // statement text -> prepared name on this connection
  Conn() = default;
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  ~Conn() {
    if (pg) PQfinish(pg);
  }
};

// One call's use of a connection: runs prepared statements with bound text parameters and
// remembers how the last one failed.
class PgStorage::Session {
 public:
  Session(PgStorage& owner, Conn& conn) : owner_(owner), conn_(conn) {}

  // A statement with parameters, prepared on first use on this connection. Empty on failure.
  PgResult Query(const char* sql, const std::vector<std::string>& params = {}) {
    auto it = conn_.prepared.find(sql);
    if (it == conn_.prepared.end()) {
      const std::string name = "s" + std::to_string(conn_.prepared.size());
      PgResult prep(PQprepare(conn_.pg, name.c_str(), sql, static_cast<int>(params.size()), nullptr));
      if (!Check(prep, PGRES_COMMAND_OK)) return PgResult();
      it = conn_.prepared.emplace(sql, name).first;
    }
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p.c_str());
    PgResult r(PQexecPrepared(conn_.pg, it->second.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                              nullptr, 0));
    if (!Check(r, PGRES_TUPLES_OK, PGRES_COMMAND_OK)) return PgResult();
    return r;
  }
  bool Run(const char* sql, const std::vector<std::string>& params = {}) { return static_cast<bool>(Query(sql, params)); }
  // A fixed command without parameters (BEGIN, COMMIT, a migration's script).
  bool Command(const char* sql) {
    PgResult r(PQexec(conn_.pg, sql));
    return Check(r, PGRES_COMMAND_OK, PGRES_TUPLES_OK);
  }

  // The connection broke before any statement of this call got through.
  bool BrokeFirst() const { return broken_ && !anyDone_; }
  bool LostRace() const { return sqlState_ == "40001" || sqlState_ == "40P01"; }

 private:
  bool Check(const PgResult& r, ExecStatusType want, ExecStatusType alsoOk = PGRES_COMMAND_OK) {
    const ExecStatusType status = r.get() ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status == want || status == alsoOk) {
      anyDone_ = true;
      return true;
    }
    const char* state = r.get() ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
    sqlState_ = state ? state : "";
    broken_ = PQstatus(conn_.pg) != CONNECTION_OK;
    const char* message = r.get() ? PQresultErrorMessage(r.get()) : nullptr;
    if (!message || !*message) message = PQerrorMessage(conn_.pg);
    owner_.SetError(FirstLine(message));
    if (broken_) NoteReachable(false, FirstLine(message).c_str());
    return false;
  }

  PgStorage& owner_;
  Conn& conn_;
  bool anyDone_ = false;
  bool broken_ = false;
  std::string sqlState_;
};

// A pooled connection for one call; reconnects a broken one and leaves it idle (no transaction
// open) when it goes back.
class PgStorage::Lease {
 public:
  explicit Lease(PgStorage& owner) : owner_(owner) {
    {
      std::unique_lock lock(owner_.poolMutex_);
      owner_.poolFree_.wait(lock, [&] { return !owner_.idle_.empty() || owner_.opened_ < owner_.poolSize_; });
      if (!owner_.idle_.empty()) {
        conn_ = std::move(owner_.idle_.back());
        owner_.idle_.pop_back();
      } else {
        ++owner_.opened_;
      }
    }
    if (!conn_) {
      conn_ = owner_.Connect();
    } else if (PQstatus(conn_->pg) != CONNECTION_OK) {
      PQreset(conn_->pg);
      conn_->prepared.clear();
    }
    if (PQstatus(conn_->pg) == CONNECTION_OK) {
      NoteReachable(true, nullptr);
    } else {
      owner_.SetError(FirstLine(PQerrorMessage(conn_->pg)));
      NoteReachable(false, FirstLine(PQerrorMessage(conn_->pg)).c_str());
    }
  }
  ~Lease() {
    if (PQstatus(conn_->pg) == CONNECTION_OK && PQtransactionStatus(conn_->pg) != PQTRANS_IDLE) {
      PGresult* r = PQexec(conn_->pg, "ROLLBACK");
      PQclear(r);
    }
    {
      std::lock_guard lock(owner_.poolMutex_);
      owner_.idle_.push_back(std::move(conn_));
    }
    owner_.poolFree_.notify_one();
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  bool ok() const { return PQstatus(conn_->pg) == CONNECTION_OK; }
  Conn& conn() { return *conn_; }

 private:
  PgStorage& owner_;
  std::unique_ptr<Conn> conn_;
};

PgStorage::PgStorage(const std::string& connection, int poolSize) : poolSize_(std::max(1, poolSize)) {
  char* why = nullptr;
  PQconninfoOption* options = PQconninfoParse(connection.c_str(), &why);
  if (!options) {
    // The message may quote the string, which may hold a password: say only what is wrong.
    PQfreemem(why);
    SetError("the PostgreSQL connection string is not valid");
    return;
  }
  std::string host, port, dbname;
  bool hasTimeout = false, hasOptions = false, hasName = false;
  std::vector<std::pair<std::string, std::string>> given;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val) continue;
    const std::string key = o->keyword;
    given.emplace_back(key, o->val);
    if (key == "host" || key == "hostaddr") host = host.empty() ? o->val : host;
    if (key == "port") port = o->val;
    if (key == "dbname") dbname = o->val;
    hasTimeout = hasTimeout || key == "connect_timeout";
    hasOptions = hasOptions || key == "options";
    hasName = hasName || key == "application_name";
  }
  PQconninfoFree(options);
  // A request never waits long on a database that does not answer.
  if (!hasTimeout) given.emplace_back("connect_timeout", "5");
  if (!hasOptions) given.emplace_back("options", "-c statement_timeout=15000 -c lock_timeout=10000");
  if (!hasName) given.emplace_back("application_name", "voltara-server");
  for (auto& [k, v] : given) {
    owned_.push_back(k);
    owned_.push_back(v);
  }
  for (std::size_t i = 0; i < owned_.size(); i += 2) {
    keywords_.push_back(owned_[i].c_str());
    values_.push_back(owned_[i + 1].c_str());
  }
  keywords_.push_back(nullptr);
  values_.push_back(nullptr);
  description_ = "host=" + (host.empty() ? std::string("(default)") : host) +
                 " port=" + (port.empty() ? std::string("(default)") : port) +
                 " dbname=" + (dbname.empty() ? std::string("(default)") : dbname);

  open_ = Run([&](Session& s) { return Migrate(s); }) && Run([&](Session& s) { return RebuildRanksIfMissing(s); });
}

PgStorage::~PgStorage() = default;

namespace {
// The database's own messages: warnings go to the log in its key=value form; notices ("already
// exists, skipping" from the migrations) and chattier levels are dropped.
void LogNotice(void*, const PGresult* result) {
  const char* severity = PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED);
  if (!severity || std::strcmp(severity, "WARNING") != 0) return;
  const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
  std::string text = primary ? primary : "";
  std::replace(text.begin(), text.end(), '"', '\'');
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::fprintf(stderr, "storage warning=\"%s\"\n", text.c_str());
}
}  // namespace

std::unique_ptr<PgStorage::Conn> PgStorage::Connect() {
  auto conn = std::make_unique<Conn>();
  conn->pg = PQconnectdbParams(keywords_.data(), values_.data(), 0);
  if (conn->pg) PQsetNoticeReceiver(conn->pg, &LogNotice, nullptr);
  return conn;
}

std::string PgStorage::Error() const {
  std::lock_guard lock(errorMutex_);
  return error_;
}

void PgStorage::SetError(const std::string& message) {
  std::lock_guard lock(errorMutex_);
  error_ = message;
}

int PgStorage::LatestSchemaVersion() { return std::end(kMigrations)[-1].version; }

bool PgStorage::Run(const std::function<bool(Session&)>& work) {
  if (keywords_.empty()) return false;  // no usable connection string
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Lease lease(*this);
    if (!lease.ok()) return false;
    Session s(*this, lease.conn());
    if (work(s)) return true;
    if (!s.BrokeFirst() && !s.LostRace()) return false;
  }
  return false;
}

// Every process takes the same session lock first, so only one of them applies a step and the
// others find it recorded.
bool PgStorage::Migrate(Session& s) {
  const std::string lock = Num(kMigrationLock);
  if (!s.Run("SELECT pg_advisory_lock($1::bigint)", {lock})) return false;
  auto unlock = [&] { return s.Run("SELECT pg_advisory_unlock($1::bigint)", {lock}); };
  if (!s.Command("CREATE TABLE IF NOT EXISTS schema_version (version integer PRIMARY KEY, "
                 "applied_at timestamptz NOT NULL DEFAULT now())")) {
    unlock();
    return false;
  }
  PgResult found = s.Query("SELECT COALESCE(MAX(version), 0) FROM schema_version");
  const int current = found && found.Rows() == 1 ? found.Int32(0, 0) : -1;
  if (current < 0 || found.Bad()) {
    unlock();
    return false;
  }
  if (current > LatestSchemaVersion()) {
    SetError("database schema version " + std::to_string(current) + " is newer than this server's (" +
             std::to_string(LatestSchemaVersion()) + ")");
    unlock();
    return false;
  }
  schemaVersion_ = current;
  for (const Migration& m : kMigrations) {
    if (m.version <= current) continue;
    const bool applied = s.Command("BEGIN") && s.Command("SET LOCAL client_min_messages = warning") && s.Command(m.sql) &&
                         s.Run("INSERT INTO schema_version (version) VALUES ($1::integer)", {Num(m.version)}) &&
                         s.Command("COMMIT");
    if (!applied) {
      s.Command("ROLLBACK");
      unlock();
      return false;
    }
    schemaVersion_ = m.version;
  }
  return unlock();
}

bool PgStorage::Ping() {
  return Run([&](Session& s) { return s.Run("SELECT 1"); });
}

bool PgStorage::CreatePlayer(const std::string& userKey) {
  return Run([&](Session& s) { return s.Run("INSERT INTO players (key) VALUES ($1)", {userKey}); });
}

bool PgStorage::FindPlayer(const std::string& userKey, std::optional<PlayerRow>& out) {
  return Run([&](Session& s) {
    PgResult r = s.Query("SELECT name, avatar, signed_up, best_score, best_at, tp FROM players WHERE key = $1", {userKey});
    out.reset();
    if (!r) return false;
    if (r.Rows() == 0) return true;
    PlayerRow p;
    p.name = r.Text(0, 0);
    p.avatar = r.Int32(0, 1);
    p.signedUp = r.Bool(0, 2);
    p.bestScore = r.Int(0, 3);
    p.bestAt = r.Int(0, 4);
    p.tp = r.Int32(0, 5);
    if (r.Bad()) return false;
    out = std::move(p);
    return true;
  });
}

bool PgStorage::UpdateProfile(const std::string& userKey, const std::optional<std::string>& name,
                              const std::optional<std::int32_t>& avatar, bool markSignedUp, bool& found) {
  return Run([&](Session& s) {
    PgResult r = s.Query(
        "UPDATE players SET name = CASE WHEN $2::boolean THEN $3::text ELSE name END, "
        "avatar = CASE WHEN $4::boolean THEN $5::integer ELSE avatar END, "
        "signed_up = signed_up OR $6::boolean WHERE key = $1",
        {userKey, Flag(name.has_value()), name.value_or(""), Flag(avatar.has_value()), Num(avatar.value_or(0)),
         Flag(markSignedUp)});
    if (!r) return false;
    found = r.Changed() == 1;
    return true;
  });
}

// The start of a statement that raises a player's best score ($1 key, $2 score, $3 stamp) if it
// is still $4, and moves the world board's ($5) rank counters ($6 levels, $7 buckets, $8 deltas)
// only when it did; the statement's own SELECT follows.
#define VOLTARA_MOVE_BEST_SQL                                                                                 \
  "WITH moved AS (UPDATE players SET best_score = $2::bigint, best_at = $3::bigint "                          \
  "WHERE key = $1 AND best_score = $4::bigint RETURNING 1), "                                                 \
  "counted AS (INSERT INTO rank_buckets (board, level, bucket, n) "                                           \
  "SELECT $5::integer, c.l, c.b, c.d FROM unnest($6::integer[], $7::bigint[], $8::bigint[]) AS c(l, b, d) " \
  "WHERE EXISTS (SELECT 1 FROM moved) ORDER BY c.l, c.b "                                                     \
  "ON CONFLICT (board, level, bucket) DO UPDATE SET n = rank_buckets.n + excluded.n RETURNING 1) "

bool PgStorage::PostBestScore(const std::string& userKey, std::int64_t score, std::int64_t at, std::int64_t& best) {
  return Run([&](Session& s) {
    // A best score only ever goes up, so a post at or below the stored one changes nothing and
    // needs one read (most posts of a day are such). A higher one is stored if the score is
    // still the one read, with its counter moves, in one statement that locks the player's row
    // and then the counter rows only until its own commit; otherwise read again.
    for (int attempt = 0; attempt < kEntryAttempts; ++attempt) {
      PgResult r = s.Query("SELECT best_score FROM players WHERE key = $1", {userKey});
      if (!r || r.Rows() != 1) return false;
      const std::int64_t before = r.Int(0, 0);
      if (r.Bad()) return false;
      best = before;
      if (score <= before) return true;
      const BucketArrays arrays = ToArrays(WithMidLevel(RankBuckets::Move(before > 0, before, true, score)));
      PgResult moved = s.Query(
          VOLTARA_MOVE_BEST_SQL
          "SELECT (SELECT count(*) FROM moved), (SELECT count(*) FROM counted)",
          {userKey, Num(score), Num(at), Num(before), Num(RankBuckets::kWorldBoard), arrays.levels, arrays.buckets,
           arrays.deltas});
      if (!moved || moved.Rows() != 1) return false;
      const std::int64_t done = moved.Int(0, 0);
      if (moved.Bad()) return false;
      if (done == 1) {
        best = score;
        return true;
      }
    }
    SetError("the best score kept changing while it was stored");
    return false;
  });
}

bool PgStorage::PostBestScoreAndRank(const std::string& userKey, std::int64_t score, std::int64_t at,
                                     std::int64_t knownBest, std::int64_t& best, std::int32_t& rank) {
  bool answered = false;
  const bool ok = Run([&](Session& s) {
    answered = false;
    if (score <= knownBest) {
      // A best score only goes up, so the post changes nothing: the stored best and its rank.
      PgResult r = s.Query(
          "SELECT best_score, CASE WHEN best_score > 0 THEN voltara_rank(-1, best_score, best_at) "
          "ELSE 1 + (SELECT COALESCE(SUM(n), 0) FROM rank_buckets WHERE board = -1 AND level = 0) END "
          "FROM players WHERE key = $1",
          {userKey});
      if (!r || r.Rows() != 1) return false;
      best = r.Int(0, 0);
      rank = Clamp32(r.Int(0, 1));
      answered = !r.Bad() && score <= best;
      return !r.Bad();
    }
    // Stored if the score is still the one the caller read. The rank comes from the same
    // statement's snapshot, before the move: the player's old, lower score is not above the new
    // one there, so every row it counts is one that is above the new score.
    const BucketArrays arrays = ToArrays(WithMidLevel(RankBuckets::Move(knownBest > 0, knownBest, true, score)));
    PgResult moved = s.Query(
        VOLTARA_MOVE_BEST_SQL
        "SELECT (SELECT count(*) FROM moved), (SELECT count(*) FROM counted), voltara_rank(-1, $2::bigint, $3::bigint)",
        {userKey, Num(score), Num(at), Num(knownBest), Num(RankBuckets::kWorldBoard), arrays.levels, arrays.buckets,
         arrays.deltas});
    if (!moved || moved.Rows() != 1) return false;
    const std::int64_t done = moved.Int(0, 0);
    rank = Clamp32(moved.Int(0, 2));
    if (moved.Bad()) return false;
    best = score;
    answered = done == 1;
    return true;
  });
  if (!ok) return false;
  if (answered) return true;
  // The hint was out of date (another post of the player came between): the long way.
  return PostBestScore(userKey, score, at, best) && WorldRank(userKey, rank);
}

#undef VOLTARA_MOVE_BEST_SQL

bool PgStorage::WorldTop(std::int32_t limit, std::vector<proto::LeaderboardModel>& rows) {
  return Run([&](Session& s) {
    PgResult r = s.Query(
        "SELECT name, best_score FROM players WHERE best_score > 0 ORDER BY best_score DESC, best_at ASC "
        "LIMIT $1::integer",
        {Num(limit)});
    rows.clear();
    if (!r) return false;
    for (int i = 0; i < r.Rows(); ++i) rows.push_back({i + 1, r.Int(i, 1), r.Text(i, 0)});
    return !r.Bad();
  });
}

namespace {

constexpr const char* kSelectEntry =
    "SELECT record, bonus_left, retry_count, best_score, best_at, placed FROM entries WHERE tid = $1::integer AND key = $2";
constexpr const char* kSelectEntryVersion =
    "SELECT record, bonus_left, retry_count, best_score, best_at, placed, ver FROM entries "
    "WHERE tid = $1::integer AND key = $2";


bool ReadEntry(PgResult& r, std::optional<TournamentEntry>& out) {
  out.reset();
  if (!r) return false;
  if (r.Rows() == 0) return true;
  TournamentEntry e;
  e.record = EntryRecordFrom(r.Text(0, 0));
  e.bonusLeft = r.Int32(0, 1);
  e.retryCount = r.Int32(0, 2);
  e.bestScore = r.Int(0, 3);
  e.bestAt = r.Int(0, 4);
  e.placed = r.Bool(0, 5);
  if (r.Bad()) return false;
  out = std::move(e);
  return true;
}

std::vector<std::string> EntryParams(std::int32_t tournamentId, const std::string& userKey, const TournamentEntry& e) {
  return {Num(tournamentId), userKey,     EntryRecordText(e.record), Num(e.bonusLeft),
          Num(e.retryCount), Num(e.bestScore), Num(e.bestAt),   Flag(e.placed)};
}

}  // namespace

bool PgStorage::FindEntry(std::int32_t tournamentId, const std::string& userKey, std::optional<TournamentEntry>& out) {
  return Run([&](Session& s) {
    PgResult r = s.Query(kSelectEntry, {Num(tournamentId), userKey});
    return ReadEntry(r, out);
  });
}

bool PgStorage::UpdateEntry(std::int32_t tournamentId, const std::string& userKey, const TournamentEntry& fresh,
                            const std::function<bool(TournamentEntry&)>& change) {
  return Run([&](Session& s) {
    // Optimistic: read the entry and its version, change it here, and store it only if nobody
    // stored it meanwhile; otherwise read again. No lock is held between the two round trips,
    // and the write takes the row and its counters only for the moment it runs.
    for (int attempt = 0; attempt < kEntryAttempts; ++attempt) {
      PgResult r = s.Query(kSelectEntryVersion, {Num(tournamentId), userKey});
      std::optional<TournamentEntry> found;
      if (!ReadEntry(r, found)) return false;
      const std::int64_t version = found ? r.Int(0, 6) : -1;
      if (r.Bad()) return false;
      TournamentEntry entry = found ? *found : fresh;
      if (!change(entry)) return true;
      const bool countedBefore = found && found->placed;
      const auto changes =
          RankBuckets::Move(countedBefore, found ? found->bestScore : 0, entry.placed, entry.bestScore);
      std::vector<std::string> params = EntryParams(tournamentId, userKey, entry);
      params.insert(params.begin() + 2, Num(version));
      const BucketArrays arrays = ToArrays(WithMidLevel(changes));
      params.insert(params.end(), {arrays.levels, arrays.buckets, arrays.deltas});
      PgResult stored = s.Query(
          "SELECT voltara_store_entry($1::integer, $2, $3::bigint, $4, $5::integer, $6::integer, $7::bigint, "
          "$8::bigint, $9::boolean, $10::integer[], $11::bigint[], $12::bigint[])",
          params);
      if (!stored || stored.Rows() != 1) return false;
      const std::int64_t outcome = stored.Int(0, 0);
      if (stored.Bad() || outcome == 2) return false;  // the results are written: too late
      if (outcome == 0) return true;
    }
    SetError("the entry kept changing while it was stored");
    return false;
  });
}

bool PgStorage::TournamentCount(std::int32_t tournamentId, std::int32_t& count) {
  return Run([&](Session& s) {
    PgResult r = s.Query(kBoardSize, {Num(tournamentId)});
    if (!r || r.Rows() != 1) return false;
    count = Clamp32(r.Int(0, 0));
    return !r.Bad();
  });
}

bool PgStorage::TournamentPage(std::int32_t tournamentId, std::int32_t begin, std::int32_t count,
                               std::vector<proto::TournamentRankModel>& rows) {
  return Run([&](Session& s) {
    PgResult r = s.Query(
        // The page's rows first, then their players: the join runs for the page alone, not for
        // every row skipped before it.
        "SELECT p.name, p.avatar, p.tp, e.best_score FROM (SELECT key, best_score, best_at FROM entries "
        "WHERE tid = $1::integer AND placed ORDER BY best_score DESC, best_at ASC "
        "LIMIT $2::integer OFFSET $3::integer) e JOIN players p ON p.key = e.key "
        "ORDER BY e.best_score DESC, e.best_at ASC",
        {Num(tournamentId), Num(count), Num(begin)});
    rows.clear();
    if (!r) return false;
    for (int i = 0; i < r.Rows(); ++i) {
      proto::TournamentRankModel m;
      m.rank = Clamp32(static_cast<std::int64_t>(begin) + i + 1);
      m.name = r.Text(i, 0);
      m.avatar = r.Int32(i, 1);
      m.tp = r.Int32(i, 2);
      m.score = r.Int(i, 3);
      rows.push_back(std::move(m));
    }
    return !r.Bad();
  });
}

bool PgStorage::TournamentView(std::int32_t tournamentId, const std::string& userKey, std::int32_t beforeId,
                               std::optional<TournamentEntry>& entry, std::int32_t& rank,
                               std::optional<ResultRow>& result) {
  return Run([&](Session& s) {
    PgResult r = s.Query(
        "SELECT e.record, e.bonus_left, e.retry_count, e.best_score, e.best_at, e.placed, "
        "CASE WHEN e.placed THEN voltara_rank($1::integer, e.best_score, e.best_at) ELSE 0 END, r.tid, r.rank "
        "FROM (SELECT 1) AS one LEFT JOIN entries e ON e.tid = $1::integer AND e.key = $2 "
        "LEFT JOIN LATERAL (SELECT tid, rank FROM results WHERE key = $2 AND NOT collected AND tid < $3::integer "
        "ORDER BY tid ASC LIMIT 1) r ON true",
        {Num(tournamentId), userKey, Num(beforeId)});
    entry.reset();
    result.reset();
    rank = 0;
    if (!r || r.Rows() != 1) return false;
    if (!r.Null(0, 0)) {
      if (!ReadEntry(r, entry) || !entry) return false;
      rank = Clamp32(r.Int(0, 6));
    }
    if (!r.Null(0, 7)) result = ResultRow{r.Int32(0, 7), r.Int32(0, 8)};
    return !r.Bad();
  });
}

bool PgStorage::TournamentPageAndCount(std::int32_t tournamentId, std::int32_t begin, std::int32_t pageSize,
                                       std::vector<proto::TournamentRankModel>& rows, std::int32_t& count) {
  return Run([&](Session& s) {
    // The count comes once, with the page's rows beside it (one row of nulls for an empty page).
    PgResult r = s.Query(
        "SELECT c.n, q.name, q.avatar, q.tp, q.best_score FROM "
        "(SELECT COALESCE(SUM(n), 0) AS n FROM rank_buckets WHERE board = $1::integer AND level = 0) c "
        "LEFT JOIN LATERAL (SELECT p.name, p.avatar, p.tp, e.best_score, e.best_at FROM "
        "(SELECT key, best_score, best_at FROM entries WHERE tid = $1::integer AND placed "
        "ORDER BY best_score DESC, best_at ASC LIMIT $2::integer OFFSET $3::integer) e "
        "JOIN players p ON p.key = e.key) q ON true "
        "ORDER BY q.best_score DESC, q.best_at ASC",
        {Num(tournamentId), Num(pageSize), Num(begin)});
    rows.clear();
    if (!r || r.Rows() < 1) return false;
    count = Clamp32(r.Int(0, 0));
    for (int i = 0; i < r.Rows(); ++i) {
      if (r.Null(i, 1)) continue;
      proto::TournamentRankModel m;
      m.rank = Clamp32(static_cast<std::int64_t>(begin) + static_cast<std::int64_t>(rows.size()) + 1);
      m.name = r.Text(i, 1);
      m.avatar = r.Int32(i, 2);
      m.tp = r.Int32(i, 3);
      m.score = r.Int(i, 4);
      rows.push_back(std::move(m));
    }
    return !r.Bad();
  });
}

bool PgStorage::FinalizeResults(std::int32_t lastEndedId) {
  return Run([&](Session& s) {
    // One finalizer at a time across every process; whoever comes second finds the work done.
    if (!s.Command("BEGIN") || !s.Run("SELECT pg_advisory_xact_lock($1::bigint)", {Num(kFinalizeLock)})) return false;
    PgResult ids = s.Query(
        "SELECT DISTINCT tid FROM entries WHERE tid <= $1::integer AND placed "
        "AND tid NOT IN (SELECT tid FROM finalized) ORDER BY tid",
        {Num(lastEndedId)});
    if (!ids) return false;
    for (int i = 0; i < ids.Rows(); ++i) {
      const std::string tid = Num(ids.Int32(i, 0));
      if (ids.Bad()) return false;
      if (!s.Run("INSERT INTO results (tid, key, rank) SELECT tid, key, "
                 "ROW_NUMBER() OVER (ORDER BY best_score DESC, best_at ASC) FROM entries "
                 "WHERE tid = $1::integer AND placed ON CONFLICT DO NOTHING",
                 {tid}) ||
          !s.Run("INSERT INTO finalized (tid) VALUES ($1::integer) ON CONFLICT DO NOTHING", {tid})) {
        return false;
      }
    }
    return s.Command("COMMIT");
  });
}

bool PgStorage::UncollectedResult(const std::string& userKey, std::int32_t beforeId, std::optional<ResultRow>& out) {
  return Run([&](Session& s) {
    PgResult r = s.Query(
        "SELECT tid, rank FROM results WHERE key = $1 AND NOT collected AND tid < $2::integer ORDER BY tid ASC LIMIT 1",
        {userKey, Num(beforeId)});
    out.reset();
    if (!r) return false;
    if (r.Rows() == 0) return true;
    ResultRow row{r.Int32(0, 0), r.Int32(0, 1)};
    if (r.Bad()) return false;
    out = row;
    return true;
  });
}

bool PgStorage::FinalTop(std::int32_t tournamentId, std::int32_t count, std::vector<proto::TournamentRankModel>& rows) {
  return Run([&](Session& s) {
    PgResult r = s.Query(
        "SELECT r.rank, e.best_score, p.name, p.avatar, p.tp FROM results r "
        "JOIN entries e ON e.tid = r.tid AND e.key = r.key JOIN players p ON p.key = r.key "
        "WHERE r.tid = $1::integer ORDER BY r.rank LIMIT $2::integer",
        {Num(tournamentId), Num(count)});
    rows.clear();
    if (!r) return false;
    for (int i = 0; i < r.Rows(); ++i) {
      rows.push_back({r.Int32(i, 0), r.Int(i, 1), r.Text(i, 2), r.Int32(i, 3), r.Int32(i, 4)});
    }
    return !r.Bad();
  });
}

bool PgStorage::CollectResult(const std::string& userKey, std::int32_t tournamentId, std::int32_t tp, bool& done) {
  return Run([&](Session& s) {
    // The claim and the points commit together; a second claim, from any process, waits for the
    // first and then finds the result collected.
    if (!s.Command("BEGIN")) return false;
    PgResult claim = s.Query(
        "UPDATE results SET collected = true WHERE key = $1 AND tid = $2::integer AND NOT collected RETURNING tid",
        {userKey, Num(tournamentId)});
    if (!claim) return false;
    done = claim.Rows() == 1;
    if (done && !s.Run("UPDATE players SET tp = LEAST(tp::bigint + $2::bigint, 2147483647)::integer WHERE key = $1",
                       {userKey, Num(tp)})) {
      return false;
    }
    return s.Command("COMMIT");
  });
}

bool PgStorage::SaveStage(std::int32_t level, const std::string& json) {
  return Run([&](Session& s) {
    return s.Run("INSERT INTO stages (level, data) VALUES ($1::integer, $2) "
                 "ON CONFLICT (level) DO UPDATE SET data = excluded.data",
                 {Num(level), json});
  });
}

bool PgStorage::LoadStage(std::int32_t level, std::optional<std::string>& json) {
  return Run([&](Session& s) {
    PgResult r = s.Query("SELECT data FROM stages WHERE level = $1::integer", {Num(level)});
    json.reset();
    if (!r) return false;
    if (r.Rows() == 1) json = r.Text(0, 0);
    return true;
  });
}

bool PgStorage::LoadAllStages(std::vector<std::string>& jsons) {
  return Run([&](Session& s) {
    PgResult r = s.Query("SELECT data FROM stages ORDER BY level");
    jsons.clear();
    if (!r) return false;
    for (int i = 0; i < r.Rows(); ++i) jsons.push_back(r.Text(i, 0));
    return true;
  });
}

bool PgStorage::LogPlay(const PlayLogRow& row) {
  return Run([&](Session& s) {
    return s.Run("INSERT INTO play_log (bundle_id, app_version, device_id, stage, extra_move, is_win, test_group) "
                 "VALUES ($1, $2, $3, $4::integer, $5::integer, $6::integer, $7)",
                 {row.bundleId, row.appVersion, row.deviceId, Num(row.stage), Num(row.extraMove), Num(row.isWin),
                  row.testGroup});
  });
}

// ---- Ranks ---------------------------------------------------------------------------------
// From the score histogram (RankBuckets) kept in rank_buckets, in the same transaction as every
// score write: higher score first, the earlier of equal scores first, as on SQLite.

namespace {

// The row of rank_buckets that says the counters match the rows; in the same table, so a lost
// table also loses the mark.
constexpr std::int32_t kBuiltLevel = -1;

std::string IntArray(const std::vector<std::int64_t>& values) {
  std::string text = "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) text += ',';
    text += std::to_string(values[i]);
  }
  return text + "}";
}

}  // namespace

bool PgStorage::ApplyBuckets(Session& s, std::int32_t board, const std::vector<RankBuckets::Change>& changes) {
  if (changes.empty()) return true;
  // One statement for all of them (one round trip), taking the bucket rows in the sorted order of
  // the changes, so two writers never wait on each other's bucket rows the wrong way round.
  // The changes name each (level, bucket) once, as one statement may touch a row only once.
  const BucketArrays arrays = ToArrays(changes);
  return s.Run(
      "INSERT INTO rank_buckets (board, level, bucket, n) "
      "SELECT $1::integer, c.l, c.b, c.d FROM unnest($2::integer[], $3::bigint[], $4::bigint[]) AS c(l, b, d) "
      "ORDER BY c.l, c.b "
      "ON CONFLICT (board, level, bucket) DO UPDATE SET n = rank_buckets.n + excluded.n",
      {Num(board), arrays.levels, arrays.buckets, arrays.deltas});
}

bool PgStorage::RebuildRanksIfMissing(Session& s) {
  if (!s.Command("BEGIN") || !s.Run("SELECT pg_advisory_xact_lock($1::bigint)", {Num(kRankRebuildLock)})) return false;
  // A lost table comes back empty, without its mark (quietly when it is there).
  if (!s.Command("SET LOCAL client_min_messages = warning") || !s.Command(kRankBucketsTable)) return false;
  PgResult mark = s.Query("SELECT 1 FROM rank_buckets WHERE board = $1::integer AND level = $2::integer AND bucket = 0",
                          {Num(RankBuckets::kWorldBoard), Num(kBuiltLevel)});
  if (!mark) return false;
  if (mark.Rows() == 1) return s.Command("COMMIT");
  // Score writes wait until the counters are whole again.
  if (!s.Command("LOCK TABLE players, entries IN SHARE MODE") || !s.Command("DELETE FROM rank_buckets")) return false;
  std::map<std::int32_t, std::vector<std::pair<std::int64_t, std::int64_t>>> boards;
  PgResult world = s.Query("SELECT best_score, COUNT(*) FROM players WHERE best_score > 0 GROUP BY best_score");
  PgResult tournaments = s.Query("SELECT tid, best_score, COUNT(*) FROM entries WHERE placed GROUP BY tid, best_score");
  if (!world || !tournaments) return false;
  for (int i = 0; i < world.Rows(); ++i) boards[RankBuckets::kWorldBoard].emplace_back(world.Int(i, 0), world.Int(i, 1));
  for (int i = 0; i < tournaments.Rows(); ++i) {
    boards[tournaments.Int32(i, 0)].emplace_back(tournaments.Int(i, 1), tournaments.Int(i, 2));
  }
  if (world.Bad() || tournaments.Bad()) return false;
  for (const auto& [board, scores] : boards) {
    std::vector<std::int64_t> levels, buckets, counts;
    for (const RankBuckets::Change& c : WithMidLevel(RankBuckets::FromScores(scores))) {
      levels.push_back(c.level);
      buckets.push_back(c.bucket);
      counts.push_back(c.delta);
    }
    if (!s.Run("INSERT INTO rank_buckets (board, level, bucket, n) SELECT $1::integer, l, b, n "
               "FROM unnest($2::integer[], $3::bigint[], $4::bigint[]) AS t (l, b, n)",
               {Num(board), IntArray(levels), IntArray(buckets), IntArray(counts)})) {
      return false;
    }
  }
  return ApplyBuckets(s, RankBuckets::kWorldBoard, {{kBuiltLevel, 0, 1}}) && s.Command("COMMIT");
}

bool PgStorage::WorldRank(const std::string& userKey, std::int32_t& rank) {
  return Run([&](Session& s) {
    // One statement: the player's score and its rank (without a score the player comes after
    // everyone who has one).
    PgResult r = s.Query(
        "SELECT CASE WHEN best_score > 0 THEN voltara_rank(-1, best_score, best_at) "
        "ELSE 1 + (SELECT COALESCE(SUM(n), 0) FROM rank_buckets WHERE board = -1 AND level = 0) END "
        "FROM players WHERE key = $1",
        {userKey});
    if (!r || r.Rows() != 1) return false;
    rank = Clamp32(r.Int(0, 0));
    return !r.Bad();
  });
}

bool PgStorage::TournamentRank(std::int32_t tournamentId, const std::string& userKey, std::int32_t& rank) {
  return Run([&](Session& s) {
    PgResult r = s.Query(
        "SELECT voltara_rank($1::integer, best_score, best_at) FROM entries "
        "WHERE tid = $1::integer AND key = $2 AND placed",
        {Num(tournamentId), userKey});
    if (!r) return false;
    if (r.Rows() == 0) {
      rank = 0;
      return true;
    }
    rank = Clamp32(r.Int(0, 0));
    return !r.Bad();
  });
}

}  // namespace gs
