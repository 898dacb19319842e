#pragma once
// The server's endpoints without HTTP: each takes the decoded parameter object and gives the
// answer object ({"result":…} plus data keys). Handlers of the HTTP layer only decode the body
// and pass it here, so every rule tests in-process.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "gameserver/LevelCheck.h"
#include "gameserver/Refusal.h"
#include "gameserver/ServerConfig.h"
#include "gameserver/Storage.h"
#include "gameserver/TournamentCycle.h"
#include "gameserver/TournamentRules.h"
#include "protocol/JsonFields.h"

namespace gs {

class GameService {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // `storage` and `config` outlive the service. `clock` defaults to the system clock.
  GameService(const ServerConfig& config, Storage& storage, Clock clock = {});

  // Every POST path the server answers.
  static const std::vector<std::string>& Paths();

  // Decodes a form body and answers it (a refusal for a bad envelope or unknown path).
  proto::Json HandleBody(std::string_view path, std::string_view body);
  // Answers an already decoded parameter object.
  proto::Json Handle(std::string_view path, const proto::Json& params);

  // Whether the store answers (for the health check).
  bool Healthy() { return storage_.Ping(); }

  // The SHA-256 (hex) under which a user id is stored.
  static std::string UserKey(std::string_view userId);

 private:
  using Answer = proto::Json;
  Answer SignIn(const proto::Json& p);
  Answer SignUp(const proto::Json& p);
  Answer SetName(const proto::Json& p);
  Answer SetAvatar(const proto::Json& p);
  Answer PostScore(const proto::Json& p);
  Answer GetUserRank(const proto::Json& p);
  Answer GetLeaderboard(const proto::Json& p);
  Answer GetTournamentData(const proto::Json& p);
  Answer FinishRound(const proto::Json& p, bool bonus);
  Answer GetTournamentLeaderboard(const proto::Json& p);
  Answer CollectReward(const proto::Json& p);
  Answer ResetRecord(const proto::Json& p);
  Answer IsAdmin(const proto::Json& p);
  Answer SaveStage(const proto::Json& p);
  Answer LoadStage(const proto::Json& p);
  Answer LoadAllStages(const proto::Json& p);
  Answer LogPlay(const proto::Json& p);

  // Checks the common fields and the user id of a request; the key of a known user, or a refusal.
  std::optional<Refusal> KnownUser(const proto::Json& p, std::string& key, PlayerRow* row = nullptr);
  std::optional<Refusal> Admin(const proto::Json& p, std::string& key);
  // Results of every tournament that has ended by now are written once.
  bool FinalizeEnded(const TournamentPeriod& now);
  std::chrono::sys_seconds NowSeconds() const;
  // Strictly increasing microsecond stamps that order equal scores.
  std::int64_t Stamp();

  const ServerConfig& config_;
  Storage& storage_;
  Clock clock_;
  TournamentCycle cycle_;
  TournamentRules rules_;
  LevelCheck levels_;
  std::vector<std::string> adminKeys_;
  std::atomic<std::int64_t> lastStamp_{0};
  std::atomic<std::int32_t> finalizedUpTo_{-1};
  // One results step of this process at a time: the others wait for it instead of queueing
  // behind it for the store's lock.
  std::mutex finalizeMutex_;
};

}  // namespace gs
