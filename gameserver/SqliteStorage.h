#pragma once
// The default store: one SQLite file in WAL mode with a busy timeout. Every statement is prepared
// once and takes its values only through bound parameters. One connection serves all request
// threads under a mutex; a transaction never spans two calls.
#include <map>
#include <mutex>
#include <string>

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

  bool IsOpen() const { return db_ != nullptr; }
  const std::string& Error() const { return error_; }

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

 private:
  class Statement;
  sqlite3_stmt* Prepare(const char* sql);
  bool Exec(const char* sql);
  bool FindEntryLocked(std::int32_t tournamentId, const std::string& userKey, std::optional<TournamentEntry>& out);

  sqlite3* db_ = nullptr;
  std::string error_;
  std::mutex mutex_;
  std::map<const char*, sqlite3_stmt*> statements_;
};

}  // namespace gs
