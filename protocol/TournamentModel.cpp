/*
 * Converts a tournament record to and from JSON. Writing uses the plain style throughout, so
 * members at their default still appear. Reading fills a local record, first the simple members,
 * then the prize list and the optional result, and the first refusal drops the whole record.
 */
#include "protocol/TournamentModel.h"

namespace proto {

Json TournamentModel::ToJson() const {
  const JsonStyle plain = JsonStyle::Plain;
  Json j = Json::object();
  WriteMember(j, "id", id, plain);
  WriteMember(j, "status", static_cast<std::int64_t>(status), plain);
  // A scoped enumeration does not convert by itself, so the cast selects an integer overload;
  // MinScore is written as 1.
  WriteMember(j, "bonusRoundMode", static_cast<std::int64_t>(bonusRoundMode), plain);
  WriteMember(j, "retryAdsEnabled", retryAdsEnabled, plain);
  j["startTime"] = FormatUtc(startTime);
  j["endTime"] = FormatUtc(endTime);
  Json prizes = Json::array();
  for (const auto& p : prizeTable) prizes.push_back(p.ToJson(plain));
  j["prizeTable"] = std::move(prizes);
  j["record"] = record;
  WriteMember(j, "bonusRound", bonusRound, plain);
  WriteMember(j, "retryCount", retryCount, plain);
  WriteMember(j, "rank", rank, plain);
  WriteMember(j, "bestScore", bestScore, plain);
  // Left out entirely when there is no result, whereas an empty prize table is still written as
  // [].
  if (tournamentResult) j["tournamentResult"] = tournamentResult->ToJson(plain);
  return j;
}

std::optional<TournamentModel> TournamentModel::FromJson(const Json& j, std::string* why) {
  if (!j.is_object()) {
    if (why) *why = "tournament: expected an object";
    return std::nullopt;
  }
  TournamentModel m;
  // ReadMember has no overload for enumerations, so both are read as integers and cast below. An
  // absent member leaves 0, which for the mode means Disabled.
  std::int32_t status = 0;
  std::int32_t mode = 0;
  if (!ReadMember(j, "id", m.id, why) || !ReadMember(j, "status", status, why) ||
      !ReadMember(j, "bonusRoundMode", mode, why) || !ReadMember(j, "retryAdsEnabled", m.retryAdsEnabled, why) ||
      !ReadMember(j, "startTime", m.startTime, why) || !ReadMember(j, "endTime", m.endTime, why) ||
      !ReadMember(j, "record", m.record, why) || !ReadMember(j, "bonusRound", m.bonusRound, why) ||
      !ReadMember(j, "retryCount", m.retryCount, why) || !ReadMember(j, "rank", m.rank, why) ||
      !ReadMember(j, "bestScore", m.bestScore, why)) {
    return std::nullopt;
  }
  m.status = static_cast<TournamentServerStatus>(status);
  m.bonusRoundMode = static_cast<TournamentBonusRoundMode>(mode);
  auto prizes = j.find("prizeTable");
  // An absent or null list keeps the record's default, while a present empty list replaces it.
  if (prizes != j.end() && !prizes->is_null()) {
    auto rows = ReadRecordList<TournamentPrizeModel>(*prizes, "prizeTable", why);
    if (!rows) return std::nullopt;
    m.prizeTable = std::move(*rows);
  }
  auto result = j.find("tournamentResult");
  if (result != j.end() && !result->is_null()) {
    auto r = TournamentResultModel::FromJson(*result, why);
    if (!r) return std::nullopt;
    m.tournamentResult = std::move(*r);
  }
  return m;
}

}  // namespace proto
