#pragma once
// One row of a tournament ranking; `tp` is that player's total of tournament points.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/JsonFields.h"

namespace proto {

struct TournamentRankModel {
  std::int32_t rank = 0;
  std::int64_t score = 0;
  std::string name;
  std::int32_t avatar = 0;
  std::int32_t tp = 0;

  bool operator==(const TournamentRankModel&) const = default;

  Json ToJson(JsonStyle style = JsonStyle::Shared) const;
  static std::optional<TournamentRankModel> FromJson(const Json& j, std::string* why = nullptr);
  static std::optional<std::vector<TournamentRankModel>> ListFromJson(const Json& j, std::string* why = nullptr);
};

}  // namespace proto
