/*
 * Writes and reads single ranking rows as JSON objects and reads whole lists of them; a row that
 * is no object, or has a member that fails to read, is returned as nothing, with the reason in why
 * when the caller passed one.
 */
#include "protocol/TournamentRankModel.h"

namespace proto {

Json TournamentRankModel::ToJson(JsonStyle style) const {
  Json j = Json::object();
  WriteMember(j, "rank", rank, style);
  WriteMember(j, "score", score, style);
  WriteMember(j, "name", name, style);
  WriteMember(j, "avatar", avatar, style);
  WriteMember(j, "tp", tp, style);
  return j;
}

std::optional<TournamentRankModel> TournamentRankModel::FromJson(const Json& j, std::string* why) {
  if (!j.is_object()) {
    if (why) *why = "ranking row: expected an object";
    return std::nullopt;
  }
  TournamentRankModel m;
  if (!ReadMember(j, "rank", m.rank, why) || !ReadMember(j, "score", m.score, why) ||
      !ReadMember(j, "name", m.name, why) || !ReadMember(j, "avatar", m.avatar, why) ||
      !ReadMember(j, "tp", m.tp, why)) {
    return std::nullopt;
  }
  return m;
}

std::optional<std::vector<TournamentRankModel>> TournamentRankModel::ListFromJson(const Json& j, std::string* why) {
  // The list reader is given "ranking" as the label for this kind of list.
  return ReadRecordList<TournamentRankModel>(j, "ranking", why);
}

}  // namespace proto
