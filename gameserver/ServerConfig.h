#pragma once
// The server's settings, read from the JSON file given with --config. Every member is optional;
// absent members keep the defaults below. A file that is not valid JSON, or a member of the wrong
// type or out of range, is refused with a reason so the server does not start on a typo.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/TournamentBonusRoundMode.h"
#include "protocol/TournamentPrizeModel.h"

namespace gs {

struct ServerConfig {
  // Tournament cycle: tournament n runs from anchor + n × cycle; its last `pendingSeconds` are
  // the Pending phase in which results are final. The default is a week from Monday 00:00 UTC.
  std::chrono::sys_seconds cycleAnchor = std::chrono::sys_days{std::chrono::year{1970} / 1 / 5};
  std::int64_t cycleSeconds = 7 * 24 * 3600;
  std::int64_t pendingSeconds = 3600;
  bool tournamentEnabled = true;
  proto::TournamentBonusRoundMode bonusRoundMode = proto::TournamentBonusRoundMode::MinScore;
  std::int32_t bonusRounds = 1;  // allowance per player and attempt (modes MinScore and AllRound)
  bool retryAdsEnabled = true;
  std::vector<proto::TournamentPrizeModel> prizeTable = DefaultPrizeTable();
  std::int32_t rankPageSize = 50;

  // User ids with editor rights: each entry is the id itself or "sha256:" and the id's SHA-256 in
  // hex (so the file need not hold the credential in the clear).
  std::vector<std::string> admins;

  std::int32_t leaderboardSize = 100;
  std::int32_t levelMax = 400;
  std::int32_t mapMax = 64;

  // Limits on what a request may carry.
  std::int64_t maxBodyBytes = 64 * 1024;
  std::int64_t maxBestScore = 1000000000;
  std::int64_t maxRoundScore = 10000000;
  std::int32_t maxScoreEntries = 4000;
  std::int32_t maxPlaytime = 3600;
  std::int32_t maxHammer = 1000;
  std::int32_t maxNameBytes = 64;
  std::int32_t maxAvatar = 999;
  std::int32_t maxTextBytes = 256;  // common fields, device ids, test groups

  std::int32_t threads = 32;

  // The prize table used when the file gives none.
  static std::vector<proto::TournamentPrizeModel> DefaultPrizeTable();

  // Reads the config text; no value (and `why`) when it cannot be used.
  static std::optional<ServerConfig> FromJsonText(const std::string& text, std::string* why);
  static std::optional<ServerConfig> FromFile(const std::string& path, std::string* why);
};

}  // namespace gs
