#pragma once
// The store for a hosted server: PostgreSQL through libpq, shared by any number of server
// processes. Nothing lives only in this process: every decision that must happen once (a
// tournament's results, a prize collection, a schema migration) is taken inside the database
// under a lock or a conditional update.
//
// Connections come from a small pool, opened on demand up to `poolSize` and checked out for one
// call at a time. Statements are prepared once per connection and take their values only as
// bound parameters. A connection found broken (the database restarted) is reset on its next use,
// so the server recovers without a restart; while the database is down every call fails fast
// (false), which the service answers with its storage status.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gameserver/RankBuckets.h"
#include "gameserver/Storage.h"

namespace gs {

class PgStorage : public Storage {
 public:
  // `connection` is a libpq connection string or "postgresql://" URL. It may hold a password,
  // so it is never logged: Describe() gives host, port and database only. Runs the migrations;
  // check IsOpen() and Error() afterwards.
  explicit PgStorage(const std::string& connection, int poolSize = 8);
  ~PgStorage() override;
  PgStorage(const PgStorage&) = delete;
  PgStorage& operator=(const PgStorage&) = delete;

  bool IsOpen() const { return open_; }
  std::string Error() const;
  // "host=H port=P dbname=D" of the connection, without user or password.
  const std::string& Describe() const { return description_; }
  // The schema version this server writes, and the one found in the database after start.
  static int LatestSchemaVersion();
  int SchemaVersion() const { return schemaVersion_; }

  bool CreatePlayer(const std::string& userKey) override;
  bool FindPlayer(const std::string& userKey, std::optional<PlayerRow>& out) override;
  bool UpdateProfile(const std::string& userKey, const std::optional<std::string>& name,
                     const std::optional<std::int32_t>& avatar, bool markSignedUp, bool& found) override;
  bool PostBestScore(const std::string& userKey, std::int64_t score, std::int64_t at, std::int64_t& best) override;
  bool WorldTop(std::int32_t limit, std::vector<proto::LeaderboardModel>& rows) override;
  // One statement when the hint holds: the post (or the read that settles it) and the rank.
  bool PostBestScoreAndRank(const std::string& userKey, std::int64_t score, std::int64_t at, std::int64_t knownBest,
                            std::int64_t& best, std::int32_t& rank) override;

  bool UpdateEntry(std::int32_t tournamentId, const std::string& userKey, const TournamentEntry& fresh,
                   const std::function<bool(TournamentEntry&)>& change) override;
  bool FindEntry(std::int32_t tournamentId, const std::string& userKey, std::optional<TournamentEntry>& out) override;
  bool TournamentCount(std::int32_t tournamentId, std::int32_t& count) override;
  bool TournamentPage(std::int32_t tournamentId, std::int32_t begin, std::int32_t count,
                      std::vector<proto::TournamentRankModel>& rows) override;

  // One statement each.
  bool TournamentView(std::int32_t tournamentId, const std::string& userKey, std::int32_t beforeId,
                      std::optional<TournamentEntry>& entry, std::int32_t& rank,
                      std::optional<ResultRow>& result) override;
  bool TournamentPageAndCount(std::int32_t tournamentId, std::int32_t begin, std::int32_t pageSize,
                              std::vector<proto::TournamentRankModel>& rows, std::int32_t& count) override;

  bool FinalizeResults(std::int32_t lastEndedId) override;
  bool UncollectedResult(const std::string& userKey, std::int32_t beforeId, std::optional<ResultRow>& out) override;
  bool FinalTop(std::int32_t tournamentId, std::int32_t count, std::vector<proto::TournamentRankModel>& rows) override;
  bool CollectResult(const std::string& userKey, std::int32_t tournamentId, std::int32_t tp, bool& done) override;

  bool SaveStage(std::int32_t level, const std::string& json) override;
  bool LoadStage(std::int32_t level, std::optional<std::string>& json) override;
  bool LoadAllStages(std::vector<std::string>& jsons) override;

  bool LogPlay(const PlayLogRow& row) override;
  bool Ping() override;

  // Ranks.
  bool WorldRank(const std::string& userKey, std::int32_t& rank) override;
  bool TournamentRank(std::int32_t tournamentId, const std::string& userKey, std::int32_t& rank) override;

 private:
  struct Conn;
  class Lease;
  class Session;

  // Runs `work` on a pooled connection. A call whose first statement finds the connection
  // broken, and a transaction that lost a serialization or deadlock check, run once more on a
  // fresh attempt; any other failure is the answer.
  bool Run(const std::function<bool(Session&)>& work);
  std::unique_ptr<Conn> Connect();
  bool Migrate(Session& s);
  // Inside the caller's transaction.
  bool ApplyBuckets(Session& s, std::int32_t board, const std::vector<RankBuckets::Change>& changes);
  // Recounts the rank counters from the rows when their mark is missing; one process at a time.
  bool RebuildRanksIfMissing(Session& s);
  void SetError(const std::string& message);

  std::vector<const char*> keywords_, values_;
  std::vector<std::string> owned_;  // backs keywords_ and values_
  std::string description_;
  int poolSize_;
  bool open_ = false;
  int schemaVersion_ = 0;

  mutable std::mutex errorMutex_;
  std::string error_;

  std::mutex poolMutex_;
  std::condition_variable poolFree_;
  std::vector<std::unique_ptr<Conn>> idle_;
  int opened_ = 0;
};

}  // namespace gs
