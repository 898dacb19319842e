#pragma once
// Everything the server keeps, behind one interface so that a second backend can stand beside the
// SQLite one. Players are keyed by the SHA-256 of their user id (`userKey`), never by the id
// itself, so the store holds no credential. Every method returns false when the store failed
// (the caller answers with a storage status); "not found" is an empty optional, not a failure.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "protocol/LeaderboardModel.h"
#include "protocol/TournamentRankModel.h"

namespace gs {

struct PlayerRow {
  std::string name;
  std::int32_t avatar = 0;
  bool signedUp = false;
  std::int64_t bestScore = 0;
  std::int64_t bestAt = 0;  // when the best score was reached (microseconds, strictly increasing)
  std::int32_t tp = 0;      // total tournament points
};

// One player's state in one tournament.
struct TournamentEntry {
  std::vector<std::int32_t> record;  // round scores in the order played
  std::int32_t bonusLeft = 0;
  std::int32_t retryCount = 0;
  std::int64_t bestScore = 0;  // best round total of any attempt
  std::int64_t bestAt = 0;
  bool placed = false;  // at least one round posted: takes part in the ranking
};

struct ResultRow {
  std::int32_t tournamentId = 0;
  std::int32_t rank = 0;
};

struct PlayLogRow {
  std::string bundleId, appVersion, deviceId, testGroup;
  std::int32_t stage = 0, extraMove = 0, isWin = 0;
};

class Storage {
 public:
  virtual ~Storage() = default;

  virtual bool CreatePlayer(const std::string& userKey) = 0;
  virtual bool FindPlayer(const std::string& userKey, std::optional<PlayerRow>& out) = 0;
  // Sets the members given; the player must exist (false from `found` otherwise).
  virtual bool UpdateProfile(const std::string& userKey, const std::optional<std::string>& name,
                             const std::optional<std::int32_t>& avatar, bool markSignedUp, bool& found) = 0;
  // Keeps the higher of the stored and the posted score; `best` gets the stored best afterwards.
  virtual bool PostBestScore(const std::string& userKey, std::int64_t score, std::int64_t at, std::int64_t& best) = 0;
  // 1 + players with a higher best score + players with the same score reached earlier; a player
  // without a score comes after every player with one. Ranks come from a score histogram kept
  // beside the rows (RankBuckets), so they cost the same at a million players as at ten.
  virtual bool WorldRank(const std::string& userKey, std::int32_t& rank) = 0;
  virtual bool WorldTop(std::int32_t limit, std::vector<proto::LeaderboardModel>& rows) = 0;
  // PostBestScore and then WorldRank; `knownBest` is the best score the caller read a moment ago,
  // a hint that lets a store skip its own read (it still checks it against the row).
  virtual bool PostBestScoreAndRank(const std::string& userKey, std::int64_t score, std::int64_t at,
                                    std::int64_t knownBest, std::int64_t& best, std::int32_t& rank) {
    (void)knownBest;
    return PostBestScore(userKey, score, at, best) && WorldRank(userKey, rank);
  }

  // Runs `change` on the player's entry of the tournament (a fresh one with `fresh` when none
  // exists) inside one transaction; stores the entry only when `change` returns true. Fails
  // (false) once the tournament's results are written, so no late change goes missing from them.
  virtual bool UpdateEntry(std::int32_t tournamentId, const std::string& userKey, const TournamentEntry& fresh,
                           const std::function<bool(TournamentEntry&)>& change) = 0;
  virtual bool FindEntry(std::int32_t tournamentId, const std::string& userKey, std::optional<TournamentEntry>& out) = 0;
  // Rank among the placed players of the tournament (0 when the player has not placed).
  virtual bool TournamentRank(std::int32_t tournamentId, const std::string& userKey, std::int32_t& rank) = 0;
  virtual bool TournamentCount(std::int32_t tournamentId, std::int32_t& count) = 0;
  virtual bool TournamentPage(std::int32_t tournamentId, std::int32_t begin, std::int32_t count,
                              std::vector<proto::TournamentRankModel>& rows) = 0;

  // What a player's view of a running tournament needs at once: their entry, their rank in it
  // and their oldest result before `beforeId` not yet collected, as FindEntry, TournamentRank and
  // UncollectedResult give them. A store may answer all three together.
  virtual bool TournamentView(std::int32_t tournamentId, const std::string& userKey, std::int32_t beforeId,
                              std::optional<TournamentEntry>& entry, std::int32_t& rank,
                              std::optional<ResultRow>& result) {
    return FindEntry(tournamentId, userKey, entry) && TournamentRank(tournamentId, userKey, rank) &&
           UncollectedResult(userKey, beforeId, result);
  }
  // A page of the ranking and the number of placed players, as TournamentPage and
  // TournamentCount give them; a store may answer both together.
  virtual bool TournamentPageAndCount(std::int32_t tournamentId, std::int32_t begin, std::int32_t pageSize,
                                      std::vector<proto::TournamentRankModel>& rows, std::int32_t& count) {
    return TournamentPage(tournamentId, begin, pageSize, rows) && TournamentCount(tournamentId, count);
  }

  // Writes the final ranks of every tournament up to `lastEndedId` that has entries and no results
  // yet. Runs once per tournament whoever calls it.
  virtual bool FinalizeResults(std::int32_t lastEndedId) = 0;
  // The oldest result of the player from a tournament before `beforeId` not yet collected.
  virtual bool UncollectedResult(const std::string& userKey, std::int32_t beforeId, std::optional<ResultRow>& out) = 0;
  // The final top rows of a finished tournament.
  virtual bool FinalTop(std::int32_t tournamentId, std::int32_t count, std::vector<proto::TournamentRankModel>& rows) = 0;
  // Marks the result collected and adds `tp` to the player's points in one transaction; `done`
  // is false when the result was collected already (nothing changes then).
  virtual bool CollectResult(const std::string& userKey, std::int32_t tournamentId, std::int32_t tp, bool& done) = 0;

  virtual bool SaveStage(std::int32_t level, const std::string& json) = 0;
  virtual bool LoadStage(std::int32_t level, std::optional<std::string>& json) = 0;
  virtual bool LoadAllStages(std::vector<std::string>& jsons) = 0;

  virtual bool LogPlay(const PlayLogRow& row) = 0;

  // A cheap round trip: true when the store answers.
  virtual bool Ping() = 0;
};

}  // namespace gs
