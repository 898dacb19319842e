#pragma once
// One row of the endless world leaderboard.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/JsonFields.h"

namespace proto {

struct LeaderboardModel {
  std::int32_t rank = 0;
  std::int64_t score = 0;
  std::string name;

  bool operator==(const LeaderboardModel&) const = default;

  Json ToJson(JsonStyle style = JsonStyle::Shared) const;
  static std::optional<LeaderboardModel> FromJson(const Json& j, std::string* why = nullptr);
  // A JSON array of rows; no value if it is not an array or any row is refused.
  static std::optional<std::vector<LeaderboardModel>> ListFromJson(const Json& j, std::string* why = nullptr);
};

}  // namespace proto
