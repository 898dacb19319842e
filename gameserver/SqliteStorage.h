#pragma once
// The default store: one SQLite file in WAL mode with a busy timeout. Every statement is prepared
// once per connection and takes its values only through bound parameters. Writes go through one
// connection under a mutex. The frequent ones (players, scores, rounds, play log) are queued for
// a writer thread of their own, which commits everything queued in one transaction, each piece
// under its own savepoint, and then wakes the callers of that batch (and no others) with one
// call, so a call returns only once its write is committed. Rank counter changes of a batch are
// summed and written once before its commit. Reads run in parallel on a pool of read-only
// connections, which WAL lets see every committed write.
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "gameserver/RankBuckets.h"
#include "gameserver/Storage.h"

struct sqlite3;
struct sqlite3_stmt;

namespace gs {

class SqliteStorage : public Storage {
 public:
  // Opens (creating when missing) the database file and its schema. ":memory:" gives a private
  // in-memory store. Check IsOpen() and Error() afterwards.
  explicit SqliteStorage(const std::string& path);
  ~SqliteStorage() override;
  SqliteStorage(const SqliteStorage&) = delete;
  SqliteStorage& operator=(const SqliteStorage&) = delete;

  bool IsOpen() const { return writer_.db != nullptr; }
  const std::string& Error() const { return error_; }
  // The schema version this server writes, and the one of the file after opening.
  static int LatestSchemaVersion();
  int SchemaVersion() const { return schemaVersion_; }

  bool CreatePlayer(const std::string& userKey) override;
  bool FindPlayer(const std::string& userKey, std::optional<PlayerRow>& out) override;
  bool UpdateProfile(const std::string& userKey, const std::optional<std::string>& name,
                     const std::optional<std::int32_t>& avatar, bool markSignedUp, bool& found) override;
  bool PostBestScore(const std::string& userKey, std::int64_t score, std::int64_t at, std::int64_t& best) override;
  bool WorldRank(const std::string& userKey, std::int32_t& rank) override;
  bool WorldTop(std::int32_t limit, std::vector<proto::LeaderboardModel>& rows) override;

  bool UpdateEntry(std::int32_t tournamentId, const std::string& userKey, const TournamentEntry& fresh,
                   const std::function<bool(TournamentEntry&)>& change) override;
  bool FindEntry(std::int32_t tournamentId, const std::string& userKey, std::optional<TournamentEntry>& out) override;
  bool TournamentRank(std::int32_t tournamentId, const std::string& userKey, std::int32_t& rank) override;
  bool TournamentCount(std::int32_t tournamentId, std::int32_t& count) override;
  bool TournamentPage(std::int32_t tournamentId, std::int32_t begin, std::int32_t count,
                      std::vector<proto::TournamentRankModel>& rows) override;

  bool FinalizeResults(std::int32_t lastEndedId) override;
  bool UncollectedResult(const std::string& userKey, std::int32_t beforeId, std::optional<ResultRow>& out) override;
  bool FinalTop(std::int32_t tournamentId, std::int32_t count, std::vector<proto::TournamentRankModel>& rows) override;
  bool CollectResult(const std::string& userKey, std::int32_t tournamentId, std::int32_t tp, bool& done) override;

  bool SaveStage(std::int32_t level, const std::string& json) override;
  bool LoadStage(std::int32_t level, std::optional<std::string>& json) override;
  bool LoadAllStages(std::vector<std::string>& jsons) override;

  bool LogPlay(const PlayLogRow& row) override;
  bool Ping() override;

 private:
  struct Conn {
    sqlite3* db = nullptr;
    std::map<const char*, sqlite3_stmt*> statements;
    Conn() = default;
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;
    ~Conn();
  };
  class Statement;
  class ReadLease;
  // What the callers of one batch sleep on: the writer wakes all of them with one call once
  // their batch is committed, and none of another batch.
  struct Gate {
    std::atomic<std::uint32_t> answers{0};
  };
  // One queued write; its caller sleeps on its gate until `done`.
  struct WriteJob {
    const std::function<bool(Conn&)>* work = nullptr;
    bool ok = false;
    std::atomic<bool> done{false};
    std::shared_ptr<Gate> gate;
  };
  // Runs `work` on the writer inside a transaction shared with other queued writes (group
  // commit); true when it succeeded and was committed.
  bool Write(const std::function<bool(Conn&)>& work);
  // The writer thread: takes what is queued, runs it as one batch, answers it, and again.
  void WriterLoop();
  // Runs the first pieces of `batch` in one transaction, as many as fit the batch's time budget
  // (at least one), commits and answers them; the number answered.
  std::size_t RunBatch(const std::vector<WriteJob*>& batch);
  sqlite3_stmt* Prepare(Conn& c, const char* sql);
  bool Exec(Conn& c, const char* sql);
  // A statement without parameters or rows (transaction control), prepared once.
  bool Run(Conn& c, const char* sql);
  bool EnterWal(Conn& c);
  bool Migrate(Conn& c);
  bool FindEntryLocked(Conn& c, std::int32_t tournamentId, const std::string& userKey,
                       std::optional<TournamentEntry>& out);
  std::unique_ptr<Conn> OpenReader();
  // Rank of a row with `score` reached `at` on `board` by one of the rank statements.
  bool RankOf(Conn& c, const char* sql, std::int32_t board, std::int64_t score, std::int64_t at, std::int32_t& rank);
  bool BoardSize(Conn& c, std::int32_t board, std::int64_t& size);
  // Writes counter changes at once (inside a transaction of the caller).
  bool ApplyBuckets(Conn& c, std::int32_t board, const std::vector<RankBuckets::Change>& changes);
  // Inside a piece of a batch: adds the changes to the piece's sums, which join the batch's when
  // the piece succeeds and are written before the batch commits.
  void AddBuckets(std::int32_t board, const std::vector<RankBuckets::Change>& changes);
  bool FlushBuckets(Conn& c);
  // Inside a piece of a batch: false once the tournament's results are written. The answer holds
  // for the whole batch, whose transaction keeps every other writer out.
  bool TournamentOpen(Conn& c, std::int32_t tournamentId, bool& open);
  // Recounts the rank buckets from the rows when their mark is missing (a file from before them,
  // or a lost table).
  bool RebuildRanksIfMissing();
  void CheckpointLoop();

  std::string path_;
  bool shareable_ = false;  // other connections can open the same database
  std::string error_;
  int schemaVersion_ = 0;
  std::mutex errorMutex_;
  std::mutex mutex_;  // the writer
  Conn writer_;
  // Owned by the writer thread while a batch runs (under `mutex_`).
  using BucketKey = std::tuple<std::int32_t, std::int32_t, std::int64_t>;  // board, level, bucket
  std::map<BucketKey, std::int64_t> pieceBuckets_, batchBuckets_;
  std::map<std::int32_t, bool> batchOpen_;  // tournaments checked in this batch
  std::mutex queueMutex_;  // the queue of writes waiting for a batch
  std::condition_variable writerWake_;
  std::vector<WriteJob*> queue_;
  std::shared_ptr<Gate> openGate_;  // joined by the writes queued since the last batch began
  bool writerStopping_ = false;
  std::mutex poolMutex_;
  std::vector<std::unique_ptr<Conn>> readers_;
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  bool stopping_ = false;
  std::thread writerThread_;  // last: started once everything else exists
  std::thread checkpointer_;
};

}  // namespace gs
