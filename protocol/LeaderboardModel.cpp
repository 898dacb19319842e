/*
 * Converts leaderboard rows to and from JSON through the shared member readers and writers, giving
 * up at the first member or row that is refused.
 */
#include "protocol/LeaderboardModel.h"

namespace proto {

Json LeaderboardModel::ToJson(JsonStyle style) const {
  Json j = Json::object();
  // In the shared style a default row becomes {}, which FromJson reads back as an equal row.
  WriteMember(j, "rank", rank, style);
  WriteMember(j, "score", score, style);
  WriteMember(j, "name", name, style);
  return j;
}

std::optional<LeaderboardModel> LeaderboardModel::FromJson(const Json& j, std::string* why) {
  if (!j.is_object()) {
    if (why) *why = "leaderboard row: expected an object";
    return std::nullopt;
  }
  LeaderboardModel m;
  if (!ReadMember(j, "rank", m.rank, why) || !ReadMember(j, "score", m.score, why) ||
      !ReadMember(j, "name", m.name, why)) {
    return std::nullopt;
  }
  return m;
}

std::optional<std::vector<LeaderboardModel>> LeaderboardModel::ListFromJson(const Json& j, std::string* why) {
  return ReadRecordList<LeaderboardModel>(j, "leaderboard", why);
}

}  // namespace proto
