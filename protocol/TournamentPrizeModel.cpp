/*
 * Turns prize rows into JSON objects and back and finds the row that pays a rank; a read stops at
 * the first member that fails, so the caller gets a whole row or nothing.
 */
#include "protocol/TournamentPrizeModel.h"

namespace proto {

Json TournamentPrizeModel::ToJson(JsonStyle style) const {
  Json j = Json::object();
  WriteMember(j, "from", from, style);
  WriteMember(j, "to", to, style);
  WriteMember(j, "coin", coin, style);
  WriteMember(j, "tp", tp, style);
  return j;
}

std::optional<TournamentPrizeModel> TournamentPrizeModel::FromJson(const Json& j, std::string* why) {
  if (!j.is_object()) {
    if (why) *why = "prize row: expected an object";
    return std::nullopt;
  }
  TournamentPrizeModel m;
  if (!ReadMember(j, "from", m.from, why) || !ReadMember(j, "to", m.to, why) || !ReadMember(j, "coin", m.coin, why) ||
      !ReadMember(j, "tp", m.tp, why)) {
    return std::nullopt;
  }
  return m;
}

const TournamentPrizeModel* FindPrize(const std::vector<TournamentPrizeModel>& prizeTable, std::int32_t rank) {
  // With rows ending at 1, 3 and 10, rank 2 takes the second row and rank 11 none.
  for (const auto& row : prizeTable) {
    if (row.to >= rank) return &row;
  }
  return nullptr;
}

}  // namespace proto
