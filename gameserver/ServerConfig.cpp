/*
 * Turns JSON text into a checked ServerConfig, or into no value and one reason. FromFile only
 * loads the bytes and hands them to FromJsonText, which starts from the struct's defaults and
 * overwrites the members that are present. Plain numbers and flags go through Int and Bool in one
 * chain; the checks that need more than a single range follow, for the pending phase, the anchor,
 * the prize table and the admins. The first failure ends the reading, so a half-filled config is
 * never returned.
 */
#include "gameserver/ServerConfig.h"

#include <fstream>
#include <sstream>

#include "protocol/JsonInput.h"

namespace gs {

using proto::Json;

// The ranges join without gap or overlap from 1 to 1000.
std::vector<proto::TournamentPrizeModel> ServerConfig::DefaultPrizeTable() {
  return {{1, 1, 5000, 100}, {2, 3, 3000, 70}, {4, 10, 1000, 50}, {11, 50, 500, 30}, {51, 100, 200, 20},
          {101, 1000, 0, 10}};
}

namespace {

// Returns false so that Int and Bool can record the reason and refuse in one statement; `why` may
// be null when the caller wants no reason.
bool Fail(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return false;
}

// Reads an integer member within [lo, hi]; absent keeps `out`.
template <typename T>
bool Int(const Json& obj, const char* key, T& out, std::int64_t lo, std::int64_t hi, std::string* why) {
  auto it = obj.find(key);
  // An explicit null counts as absent, so the default in `out` stays.
  if (it == obj.end() || it->is_null()) return true;
  auto v = proto::AsInt64(*it);
  if (!v || *v < lo || *v > hi) {
    return Fail(why, std::string(key) + ": expected an integer from " + std::to_string(lo) + " to " + std::to_string(hi));
  }
  // The cast loses nothing only while the caller's [lo, hi] fits T, so a wider range for a 32-bit
  // member needs a wider member too.
  out = static_cast<T>(*v);
  return true;
}

bool Bool(const Json& obj, const char* key, bool& out, std::string* why) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_boolean()) return Fail(why, std::string(key) + ": expected true or false");
  out = it->get<bool>();
  return true;
}

}  // namespace

std::optional<ServerConfig> ServerConfig::FromJsonText(const std::string& text, std::string* why) {
  std::string parseWhy;
  auto doc = proto::ParseOutsideJson(text, &parseWhy);
  if (!doc) {
    Fail(why, "config " + parseWhy);
    return std::nullopt;
  }
  if (!doc->is_object()) {
    Fail(why, "config: expected a JSON object");
    return std::nullopt;
  }
  ServerConfig c;
  // Stands in for an absent section, whose members then all keep their defaults. `t` and `limits`
  // may refer to it, so it has to live as long as they do. A section given as null is not absent
  // here and is refused below as a non-object.
  const Json empty = Json::object();
  const Json& t = doc->contains("tournament") ? (*doc)["tournament"] : empty;
  const Json& limits = doc->contains("limits") ? (*doc)["limits"] : empty;
  if (!t.is_object() || !limits.is_object()) {
    Fail(why, "config: \"tournament\" and \"limits\" must be objects");
    return std::nullopt;
  }
  constexpr std::int64_t kYear = 366LL * 24 * 3600;
  // Int writes integers, so the enum is read through `mode`, preset to the default, and cast back
  // only after the 0 to 3 check has passed.
  int mode = static_cast<int>(c.bonusRoundMode);
  // && stops at the first refused member, so `why` names that one and no later call overwrites it.
  bool ok = Int(t, "cycleSeconds", c.cycleSeconds, 2, kYear, why) &&
            Int(t, "pendingSeconds", c.pendingSeconds, 0, kYear, why) && Bool(t, "enabled", c.tournamentEnabled, why) &&
            Int(t, "bonusRoundMode", mode, 0, 3, why) && Int(t, "bonusRounds", c.bonusRounds, 0, 1000, why) &&
            Bool(t, "retryAdsEnabled", c.retryAdsEnabled, why) && Int(t, "pageSize", c.rankPageSize, 1, 500, why) &&
            Int(*doc, "leaderboardSize", c.leaderboardSize, 1, 1000, why) &&
            Int(*doc, "levelMax", c.levelMax, 1, 100000, why) && Int(*doc, "mapMax", c.mapMax, 0, 1000, why) &&
            Int(*doc, "threads", c.threads, 1, 1024, why) &&
            Int(limits, "maxBodyBytes", c.maxBodyBytes, 256, 16 * 1024 * 1024, why) &&
            Int(limits, "maxBestScore", c.maxBestScore, 1, 1LL << 53, why) &&
            Int(limits, "maxRoundScore", c.maxRoundScore, 1, 2000000000, why) &&
            Int(limits, "maxScoreEntries", c.maxScoreEntries, 1, 1000000, why) &&
            Int(limits, "maxPlaytime", c.maxPlaytime, 1, 1000000, why) &&
            Int(limits, "maxHammer", c.maxHammer, 0, 1000000, why) &&
            Int(limits, "maxNameBytes", c.maxNameBytes, 1, 4096, why) &&
            Int(limits, "maxAvatar", c.maxAvatar, 0, 1000000, why) &&
            Int(limits, "maxTextBytes", c.maxTextBytes, 1, 65536, why);
  if (!ok) return std::nullopt;
  c.bonusRoundMode = static_cast<proto::TournamentBonusRoundMode>(mode);
  // Compared only once both are read, since either may be a default: a file that sets just
  // cycleSeconds to 3600 is refused, because pendingSeconds is then still 3600.
  if (c.pendingSeconds >= c.cycleSeconds) {
    Fail(why, "pendingSeconds: must be shorter than cycleSeconds");
    return std::nullopt;
  }
  if (auto it = t.find("anchor"); it != t.end() && !it->is_null()) {
    // A value that is not a string takes the same refusal as a date that does not parse.
    auto anchor = it->is_string() ? proto::ParseUtc(it->get<std::string>()) : std::nullopt;
    if (!anchor) {
      Fail(why, "anchor: expected an ISO 8601 date-time");
      return std::nullopt;
    }
    // Tournament times reach a cycle before the anchor; outside these years some would be
    // written with a year the game cannot read, and it would show no tournament at all.
    using namespace std::chrono;
    // The upper bound is exclusive: 9998-12-31 23:59:59 is the last anchor accepted.
    if (*anchor < sys_days{year{1970} / 1 / 1} || *anchor >= sys_days{year{9999} / 1 / 1}) {
      Fail(why, "anchor: expected a date-time from 1970 to 9998");
      return std::nullopt;
    }
    c.cycleAnchor = *anchor;
  }
  if (auto it = t.find("prizeTable"); it != t.end() && !it->is_null()) {
    if (!it->is_array()) {
      Fail(why, "prizeTable: expected a list");
      return std::nullopt;
    }
    // A table in the file replaces the default rows instead of adding to them, so an empty list
    // leaves no prizes at all.
    c.prizeTable.clear();
    for (const Json& row : *it) {
      std::string rowWhy;
      auto prize = proto::TournamentPrizeModel::FromJson(row, &rowWhy);
      // The test for a missing prize must come first, as the others dereference it. A row from 4
      // to 4 covers a single place and passes; one from 4 to 3 is refused.
      if (!prize || prize->from < 1 || prize->to < prize->from || prize->coin < 0 || prize->tp < 0) {
        Fail(why, "prizeTable: each row needs 1 <= from <= to and coin, tp >= 0");
        return std::nullopt;
      }
      c.prizeTable.push_back(*prize);
    }
  }
  // Read from the top level of the document, not from a section. Entries are kept as written,
  // whether a plain id or the "sha256:" form.
  if (auto it = doc->find("admins"); it != doc->end() && !it->is_null()) {
    if (!it->is_array()) {
      Fail(why, "admins: expected a list of user ids");
      return std::nullopt;
    }
    for (const Json& id : *it) {
      if (!id.is_string() || id.get<std::string>().empty()) {
        Fail(why, "admins: expected a list of user ids");
        return std::nullopt;
      }
      c.admins.push_back(id.get<std::string>());
    }
  }
  return c;
}

std::optional<ServerConfig> ServerConfig::FromFile(const std::string& path, std::string* why) {
  // Binary mode hands the parser the file's bytes unchanged, without newline translation on
  // platforms that do it.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Fail(why, "cannot read config file " + path);
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return FromJsonText(text.str(), why);
}

}  // namespace gs
