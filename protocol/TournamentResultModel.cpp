/*
 * Writes and reads the previous tournament's result, passing the nested rows on to
 * TournamentRankModel in the same style.
 */
#include "protocol/TournamentResultModel.h"

namespace proto {

Json TournamentResultModel::ToJson(JsonStyle style) const {
  Json j = Json::object();
  WriteMember(j, "id", id, style);
  WriteMember(j, "rank", rank, style);
  Json rankers = Json::array();
  for (const auto& r : topRankers) rankers.push_back(r.ToJson(style));
  j["topRankers"] = std::move(rankers);
  return j;
}

std::optional<TournamentResultModel> TournamentResultModel::FromJson(const Json& j, std::string* why) {
  if (!j.is_object()) {
    if (why) *why = "tournamentResult: expected an object";
    return std::nullopt;
  }
  TournamentResultModel m;
  if (!ReadMember(j, "id", m.id, why) || !ReadMember(j, "rank", m.rank, why)) return std::nullopt;
  auto it = j.find("topRankers");
  // A missing or null list leaves topRankers empty and the result still counts; a list that is
  // present but fails to read rejects the whole result.
  if (it != j.end() && !it->is_null()) {
    auto rows = TournamentRankModel::ListFromJson(*it, why);
    if (!rows) return std::nullopt;
    m.topRankers = std::move(*rows);
  }
  return m;
}

}  // namespace proto
