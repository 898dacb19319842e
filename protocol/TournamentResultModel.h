#pragma once
// The result of a player's previous tournament, carried until its prize is collected.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/JsonFields.h"
#include "protocol/TournamentRankModel.h"

namespace proto {

struct TournamentResultModel {
  std::int32_t id = 0;    // the previous tournament's id
  std::int32_t rank = 0;  // the player's final rank there
  std::vector<TournamentRankModel> topRankers;

  bool operator==(const TournamentResultModel&) const = default;

  Json ToJson(JsonStyle style = JsonStyle::Plain) const;
  static std::optional<TournamentResultModel> FromJson(const Json& j, std::string* why = nullptr);
};

}  // namespace proto
