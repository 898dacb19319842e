#pragma once
// One row of a tournament's prize table: ranks `from` to `to` (inclusive) win `coin` coins and
// `tp` tournament points.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/JsonFields.h"

namespace proto {

struct TournamentPrizeModel {
  std::int32_t from = 0;
  std::int32_t to = 0;
  std::int32_t coin = 0;
  std::int32_t tp = 0;

  bool operator==(const TournamentPrizeModel&) const = default;

  Json ToJson(JsonStyle style = JsonStyle::Plain) const;
  static std::optional<TournamentPrizeModel> FromJson(const Json& j, std::string* why = nullptr);
};

// The prize for a rank: the first row, in list order, whose `to` is at least the rank (`from` is
// not consulted). Null when the rank lies beyond every row.
const TournamentPrizeModel* FindPrize(const std::vector<TournamentPrizeModel>& prizeTable, std::int32_t rank);

}  // namespace proto
