/*
 * Answers the game's requests on top of a Storage. HandleBody limits and decodes a body, Handle
 * checks the shared fields and picks the endpoint by path, and the endpoint validates its own
 * fields before it writes anything. The helpers return a Refusal or nothing, so an endpoint stops
 * at the first failure and turns it into an answer. Players are stored under a digest of their id.
 * Tournament endpoints work out the current period from the clock on each request, and ended
 * tournaments are finalised by the requests that need their results. The last stamp and the
 * finalisation mark are atomics, so concurrent requests can share them.
 */
#include "gameserver/GameService.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <limits>

#include "protocol/Base64.h"
#include "protocol/CheckValue.h"
#include "protocol/JsonInput.h"
#include "protocol/RequestEnvelope.h"
#include "protocol/ServerAnswer.h"
#include "protocol/TournamentModel.h"

namespace gs {

using proto::Json;
using namespace std::chrono;

namespace {

// Fields a request may carry whatever its path. Handle checks only their type and length, and
// their absence is no error.
const char* const kCommonFields[] = {"appVersion", "bundleId", "platform", "country", "language", "deviceModel", "osVersion"};

Json Refuse(const Refusal& r) { return proto::ServerAnswer::Refusal(r.status, r.message); }
Json Refuse(int status, std::string message) { return proto::ServerAnswer::Refusal(status, std::move(message)); }
Json StorageFailed() { return Refuse(kStorageFailed, "storage unavailable, try again"); }

// A required string of at most `maxBytes` bytes without control characters.
std::optional<Refusal> Str(const Json& p, const char* key, std::size_t maxBytes, std::string& out) {
  // An explicit null counts as missing, as it does in Int. On a refusal out keeps its old value;
  // an empty string is accepted, so callers that need text test for it themselves.
  auto it = p.find(key);
  if (it == p.end() || it->is_null()) return Refusal{kBadField, std::string("missing ") + key};
  if (!it->is_string()) return Refusal{kBadField, std::string(key) + ": expected a string"};
  const auto& s = it->get_ref<const std::string&>();
  // The limit counts bytes, not characters: a two-byte UTF-8 letter uses up two.
  if (s.size() > maxBytes) return Refusal{kBadField, std::string(key) + ": too long"};
  // The unsigned type matters here: as signed chars, the bytes of multi-byte UTF-8 characters
  // would be negative, fall below 0x20 and be refused as control characters.
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) return Refusal{kBadField, std::string(key) + ": control characters"};
  }
  out = s;
  return std::nullopt;
}

// A required integer within [lo, hi].
std::optional<Refusal> Int(const Json& p, const char* key, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
  auto it = p.find(key);
  if (it == p.end() || it->is_null()) return Refusal{kBadField, std::string("missing ") + key};
  // A string of digits or a fraction is expected to fail here as "expected an integer", apart from
  // the range test below, so the message tells the client which of the two went wrong.
  auto v = proto::AsInt64(*it);
  if (!v) return Refusal{kBadField, std::string(key) + ": expected an integer"};
  if (*v < lo || *v > hi) return Refusal{kBadField, std::string(key) + ": out of range"};
  out = *v;
  return std::nullopt;
}

// Int for a 32-bit target. The upper bound is capped at the 32-bit maximum, so a larger configured
// limit cannot make the cast overflow; the lower bound is not adjusted, so callers must pass one
// that fits.
std::optional<Refusal> Int32(const Json& p, const char* key, std::int64_t lo, std::int64_t hi, std::int32_t& out) {
  std::int64_t v = 0;
  if (auto r = Int(p, key, lo, std::min<std::int64_t>(hi, std::numeric_limits<std::int32_t>::max()), v)) return r;
  out = static_cast<std::int32_t>(v);
  return std::nullopt;
}

// Two lower-case digits per byte, high half first: 0x3A becomes "3a". Keys are compared as text,
// so the case must stay the same everywhere.
std::string Hex(const unsigned char* bytes, std::size_t n) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0F]);
  }
  return out;
}

// Brings a 64-bit score into the 32-bit field of the tournament model: a negative value becomes 0
// and a value above 2147483647 becomes 2147483647 instead of wrapping.
std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// Gives the SHA-256 of the id as 64 hex digits, or an empty string when the digest fails. Stored
// players are found only through this value, so changing the hash or its spelling would orphan
// every existing row.
std::string GameService::UserKey(std::string_view userId) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(userId.data(), userId.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  return Hex(digest, length);
}

GameService::GameService(const ServerConfig& config, Storage& storage, Clock clock)
    : config_(config),
      storage_(storage),
      clock_(clock ? std::move(clock) : Clock([] { return system_clock::now(); })),
      cycle_(config),
      rules_(config),
      levels_(config) {
  // An editor may be configured as a plain id or as "sha256:" and its digest, which keeps the id
  // itself out of the settings. A given digest is lower-cased to match Hex; both forms end up as
  // keys that Admin can compare directly.
  for (const auto& admin : config.admins) {
    if (admin.rfind("sha256:", 0) == 0) {
      std::string hex = admin.substr(7);
      std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return std::tolower(c); });
      adminKeys_.push_back(hex);
    } else {
      adminKeys_.push_back(UserKey(admin));
    }
  }
}

// Must name the same paths as the chain of comparisons in Handle; a path added to one needs adding
// to the other. The fuzz harness picks a path by its position here ('A' is the first), so
// inserting one in the middle changes what kept inputs reach.
const std::vector<std::string>& GameService::Paths() {
  static const std::vector<std::string> paths = {
      "/Auth/signIn",
      "/User/signUp",
      "/User/setName",
      "/User/setAvatar",
      "/Leaderboard/postScore",
      "/Leaderboard/getUserRank",
      "/Leaderboard/getLeaderboard",
      "/Tournament/getTournamentData",
      "/Tournament/finishRound",
      "/Tournament/finishBonusRound",
      "/Tournament/getLeaderboard",
      "/Tournament/collectTournamentReward",
      "/Tournament/resetTournamentRecord",
      "/Editor/IsAdmin",
      "/Editor/SaveStage",
      "/Editor/LoadStage",
      "/Editor/LoadAllStages",
      "/Analytics/logPlay",
  };
  return paths;
}

sys_seconds GameService::NowSeconds() const { return floor<seconds>(clock_()); }

// Gives a strictly increasing time in microseconds, even when two requests share a microsecond or
// the clock steps back: with a last stamp of 100 and a clock at 90 the result is 101.
std::int64_t GameService::Stamp() {
  const std::int64_t now = duration_cast<microseconds>(clock_().time_since_epoch()).count();
  std::int64_t last = lastStamp_.load();
  std::int64_t next;
  // A failed exchange loads the newer stamp into last, and next is worked out again from it, so
  // two threads cannot leave with the same value.
  do {
    next = std::max(now, last + 1);
  } while (!lastStamp_.compare_exchange_weak(last, next));
  return next;
}

Json GameService::HandleBody(std::string_view path, std::string_view body) {
  // The size is tested before decoding, so an oversized body costs no parsing. The same limit then
  // applies to the JSON inside the envelope, together with a bound on its nesting.
  if (body.size() > static_cast<std::size_t>(config_.maxBodyBytes)) return Refuse(kTooLarge, "request too large");
  std::string why;
  proto::JsonLimits limits;
  limits.maxBytes = static_cast<std::size_t>(config_.maxBodyBytes);
  limits.maxDepth = 16;
  auto params = proto::RequestEnvelope::Decode(body, &why, limits);
  if (!params) return Refuse(kBadRequest, why);
  return Handle(path, *params);
}

Json GameService::Handle(std::string_view path, const Json& p) {
  if (!p.is_object()) return Refuse(kBadRequest, "params is not a JSON object");
  // Absent and null fields are skipped. A present one must be a string within the text limit, for
  // known and unknown paths alike, since this runs before the path is looked at.
  for (const char* field : kCommonFields) {
    auto it = p.find(field);
    if (it == p.end() || it->is_null()) continue;
    if (!it->is_string() || it->get_ref<const std::string&>().size() > static_cast<std::size_t>(config_.maxTextBytes)) {
      return Refuse(kBadField, std::string(field) + ": expected a short string");
    }
  }
  if (path == "/Auth/signIn") return SignIn(p);
  if (path == "/User/signUp") return SignUp(p);
  if (path == "/User/setName") return SetName(p);
  if (path == "/User/setAvatar") return SetAvatar(p);
  if (path == "/Leaderboard/postScore") return PostScore(p);
  if (path == "/Leaderboard/getUserRank") return GetUserRank(p);
  if (path == "/Leaderboard/getLeaderboard") return GetLeaderboard(p);
  if (path == "/Tournament/getTournamentData") return GetTournamentData(p);
  // Normal and bonus rounds share one method and differ only in this flag, which travels on to the
  // rules in the RoundPost.
  if (path == "/Tournament/finishRound") return FinishRound(p, false);
  if (path == "/Tournament/finishBonusRound") return FinishRound(p, true);
  if (path == "/Tournament/getLeaderboard") return GetTournamentLeaderboard(p);
  if (path == "/Tournament/collectTournamentReward") return CollectReward(p);
  if (path == "/Tournament/resetTournamentRecord") return ResetRecord(p);
  if (path == "/Editor/IsAdmin") return IsAdmin(p);
  if (path == "/Editor/SaveStage") return SaveStage(p);
  if (path == "/Editor/LoadStage") return LoadStage(p);
  if (path == "/Editor/LoadAllStages") return LoadAllStages(p);
  if (path == "/Analytics/logPlay") return LogPlay(p);
  return Refuse(kUnknownPath, "unknown path");
}

// Finds the player a request speaks for and hands back the storage key, never the plain id. An
// empty id is answered like an unknown one, while a store that cannot be read gives a different
// status, so the client can tell "try again" from "no such player". The row is filled in only when
// the caller asks for it.
std::optional<Refusal> GameService::KnownUser(const Json& p, std::string& key, PlayerRow* row) {
  std::string userId;
  if (auto r = Str(p, "userId", 128, userId)) return r;
  if (userId.empty()) return Refusal{kUnknownUser, "unknown user"};
  key = UserKey(userId);
  std::optional<PlayerRow> found;
  if (!storage_.FindPlayer(key, found)) return Refusal{kStorageFailed, "storage unavailable, try again"};
  if (!found) return Refusal{kUnknownUser, "unknown user"};
  if (row) *row = std::move(*found);
  return std::nullopt;
}

// Being listed as an editor is not enough: the player must also exist in the store, because
// KnownUser runs first. The rights are looked up by key, so plain and digested settings work
// alike.
std::optional<Refusal> GameService::Admin(const Json& p, std::string& key) {
  if (auto r = KnownUser(p, key)) return r;
  if (std::find(adminKeys_.begin(), adminKeys_.end(), key) == adminKeys_.end()) {
    return Refusal{kNotAllowed, "editor rights needed"};
  }
  return std::nullopt;
}

Json GameService::SignIn(const Json& p) {
  // The device id must be present and not empty, but it plays no part in the player id made below,
  // and it is not passed to the store.
  std::string deviceId;
  if (auto r = Str(p, "deviceId", static_cast<std::size_t>(config_.maxTextBytes), deviceId)) return Refuse(*r);
  if (deviceId.empty()) return Refuse(kBadField, "deviceId: empty");
  // The id is the player's only credential: 128 bits from the CSPRNG, unrelated to the device.
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return Refuse(kStorageFailed, "no randomness available");
  const std::string userId = Hex(bytes, sizeof bytes);
  // The store receives only the digest. The plain id leaves in this one answer and cannot be
  // recovered from the database, so a client that loses it cannot be given it again.
  if (!storage_.CreatePlayer(UserKey(userId))) return StorageFailed();
  Json data = Json::object();
  data["userId"] = userId;
  return proto::ServerAnswer::Ok(data);
}

Json GameService::SignUp(const Json& p) {
  std::string key, name;
  std::int32_t avatar = 0;
  if (auto r = KnownUser(p, key)) return Refuse(*r);
  if (auto r = Str(p, "name", static_cast<std::size_t>(config_.maxNameBytes), name)) return Refuse(*r);
  if (auto r = Int32(p, "avatar", 0, config_.maxAvatar, avatar)) return Refuse(*r);
  // KnownUser has already seen the player, but the row may be gone by the time of the update. The
  // found flag catches that and gives the same answer as an unknown id.
  bool found = false;
  if (!storage_.UpdateProfile(key, name, avatar, true, found)) return StorageFailed();
  if (!found) return Refuse(kUnknownUser, "unknown user");
  std::int32_t rank = 0;
  if (!storage_.WorldRank(key, rank)) return StorageFailed();
  Json data = Json::object();
  data["rank"] = rank;
  return proto::ServerAnswer::Ok(data);
}

Json GameService::SetName(const Json& p) {
  std::string key, name;
  if (auto r = KnownUser(p, key)) return Refuse(*r);
  if (auto r = Str(p, "name", static_cast<std::size_t>(config_.maxNameBytes), name)) return Refuse(*r);
  bool found = false;
  // The missing avatar is passed as nullopt, so only the name is given for change; SetAvatar does
  // the reverse.
  if (!storage_.UpdateProfile(key, name, std::nullopt, false, found)) return StorageFailed();
  return found ? proto::ServerAnswer::Ok() : Refuse(kUnknownUser, "unknown user");
}

Json GameService::SetAvatar(const Json& p) {
  std::string key;
  std::int32_t avatar = 0;
  if (auto r = KnownUser(p, key)) return Refuse(*r);
  if (auto r = Int32(p, "avatar", 0, config_.maxAvatar, avatar)) return Refuse(*r);
  bool found = false;
  if (!storage_.UpdateProfile(key, std::nullopt, avatar, false, found)) return StorageFailed();
  return found ? proto::ServerAnswer::Ok() : Refuse(kUnknownUser, "unknown user");
}

Json GameService::PostScore(const Json& p) {
  std::string key;
  PlayerRow player;
  if (auto r = KnownUser(p, key, &player)) return Refuse(*r);
  // A number that no game can score (zero or less, a fraction, above the cap) is implausible; a
  // missing score or one of another type is a bad field.
  auto it = p.find("score");
  // Sorts numbers from everything else before Int runs. A score of 0 or 2.5 is refused here as
  // implausible, while "12", null or a missing score passes on to Int and comes back as a bad
  // field. A number that gets past this test is already in range for Int.
  if (it != p.end() && it->is_number()) {
    auto v = proto::AsInt64(*it);
    if (!v || *v < 1 || *v > config_.maxBestScore) return Refuse(kImplausibleScore, "score: implausible");
  }
  std::int64_t score = 0;
  if (auto r = Int(p, "score", 1, config_.maxBestScore, score)) return Refuse(*r);
  std::int64_t best = 0;
  std::int32_t rank = 0;
  // The best score read with the player goes along with the new one, and the stamp gives each post
  // its own place in time. What the client gets back is the best score the store reports, which
  // need not be the score just sent.
  if (!storage_.PostBestScoreAndRank(key, score, Stamp(), player.bestScore, best, rank)) return StorageFailed();
  Json data = Json::object();
  data["topScore"] = best;
  data["rank"] = rank;
  return proto::ServerAnswer::Ok(data);
}

Json GameService::GetUserRank(const Json& p) {
  std::string key;
  if (auto r = KnownUser(p, key)) return Refuse(*r);
  std::int32_t rank = 0;
  if (!storage_.WorldRank(key, rank)) return StorageFailed();
  Json data = Json::object();
  data["rank"] = rank;
  return proto::ServerAnswer::Ok(data);
}

// Needs no user, so the request's parameters are not looked at beyond the checks in Handle.
Json GameService::GetLeaderboard(const Json&) {
  std::vector<proto::LeaderboardModel> rows;
  if (!storage_.WorldTop(config_.leaderboardSize, rows)) return StorageFailed();
  Json list = Json::array();
  for (const auto& row : rows) list.push_back(row.ToJson(proto::JsonStyle::Shared));
  Json data = Json::object();
  data["leaderboard"] = std::move(list);
  return proto::ServerAnswer::Ok(data);
}

// Makes sure the results of the latest ended tournament are fixed before anyone reads them. A
// false return means the store failed; the mark is then left alone, so the next request tries
// again.
bool GameService::FinalizeEnded(const TournamentPeriod& now) {
  // While a tournament is pending, its own id is the one that has ended; otherwise it is the one
  // before. With id 12, pending gives 12 and active gives 11.
  const std::int32_t ended = now.status == proto::TournamentServerStatus::Pending ? now.id : now.id - 1;
  // The first test spares most requests the lock. It is repeated under the lock because another
  // thread may have finished the same tournament while this one waited.
  if (ended <= finalizedUpTo_.load()) return true;
  std::lock_guard lock(finalizeMutex_);
  if (ended <= finalizedUpTo_.load()) return true;
  if (!storage_.FinalizeResults(ended)) return false;
  // The mark only moves up. A failed exchange reloads seen, and the loop ends as soon as the mark
  // has reached this id, so a late thread cannot pull it back.
  std::int32_t seen = finalizedUpTo_.load();
  while (seen < ended && !finalizedUpTo_.compare_exchange_weak(seen, ended)) {
  }
  return true;
}

Json GameService::GetTournamentData(const Json& p) {
  std::string key;
  if (auto r = KnownUser(p, key)) return Refuse(*r);
  const TournamentPeriod period = cycle_.At(NowSeconds());
  // Has to come before the view is read: a tournament that has just ended has no result to show
  // until it is finalised.
  if (!FinalizeEnded(period)) return StorageFailed();
  proto::TournamentModel t;
  t.id = period.id;
  t.status = period.status;
  // These are the values for a player who has not played yet. When an entry exists, its own count
  // of bonus rounds replaces the configured one below.
  t.bonusRoundMode = config_.bonusRoundMode;
  t.retryAdsEnabled = config_.retryAdsEnabled;
  t.startTime = period.startTime;
  t.endTime = period.endTime;
  t.prizeTable = config_.prizeTable;
  t.bonusRound = config_.bonusRounds;
  std::optional<TournamentEntry> entry;
  std::optional<ResultRow> result;
  if (!storage_.TournamentView(period.id, key, period.id, entry, t.rank, result)) return StorageFailed();
  if (entry) {
    t.record = entry->record;
    t.bonusRound = entry->bonusLeft;
    t.retryCount = entry->retryCount;
    t.bestScore = Clamp32(entry->bestScore);
  }
  // A result adds the final ranking of its own tournament, which is not the running one: the
  // player's rank and the top three.
  if (result) {
    proto::TournamentResultModel r;
    r.id = result->tournamentId;
    r.rank = result->rank;
    if (!storage_.FinalTop(result->tournamentId, 3, r.topRankers)) return StorageFailed();
    t.tournamentResult = std::move(r);
  }
  Json data = Json::object();
  data["tournament"] = t.ToJson();
  return proto::ServerAnswer::Ok(data);
}

// Takes in one finished round. Fields, check value and score list are tested before the clock is
// read, so a malformed post gets the same answer whether or not a tournament is running.
Json GameService::FinishRound(const Json& p, bool bonus) {
  std::string key, scoreText, check;
  std::int32_t tournamentId = 0, playtime = 0, hammer = 0;
  RoundPost post;
  post.bonus = bonus;
  if (auto r = KnownUser(p, key)) return Refuse(*r);
  // The whole 32-bit range is let through, so an id of another tournament is answered as "not
  // running" further down and not as a bad field.
  if (auto r = Int32(p, "tournamentId", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                     tournamentId)) {
    return Refuse(*r);
  }
  if (auto r = Str(p, "score", static_cast<std::size_t>(config_.maxBodyBytes), scoreText)) return Refuse(*r);
  if (auto r = Str(p, "c", 64, check)) return Refuse(*r);
  if (auto r = Int32(p, "round", 1, std::numeric_limits<std::int32_t>::max(), post.round)) return Refuse(*r);
  if (auto r = Int32(p, "playtime", 0, config_.maxPlaytime, playtime)) return Refuse(*r);
  if (auto r = Int32(p, "hammer", 0, config_.maxHammer, hammer)) return Refuse(*r);
  // The check value covers the score text exactly as sent, so it is compared before parsing. The
  // same list with an extra space would need a different value.
  if (check != proto::CheckValue(scoreText)) return Refuse(kBadCheckValue, "check value does not match the score");
  std::string why;
  proto::JsonLimits limits;
  limits.maxBytes = static_cast<std::size_t>(config_.maxBodyBytes);
  // The score is a flat list of numbers, so little nesting is allowed.
  limits.maxDepth = 2;
  auto list = proto::ParseOutsideJson(scoreText, &why, limits);
  if (!list || !list->is_array()) return Refuse(kBadField, "score: expected a list of numbers");
  for (const Json& e : *list) {
    auto n = proto::AsInt32(e);
    if (!n) return Refuse(kImplausibleScore, "score: entries must be merge results");
    post.scores.push_back(*n);
  }
  std::int64_t sum = 0;
  if (auto r = rules_.CheckScores(post.scores, sum)) return Refuse(*r);

  const TournamentPeriod period = cycle_.At(NowSeconds());
  // The server's clock decides which tournament is running. The id that was sent must match it, so
  // a round finished after the week has turned is not counted for the new tournament.
  if (period.status != proto::TournamentServerStatus::Active) return Refuse(kRoundRefused, "no tournament is running");
  if (tournamentId != period.id) return Refuse(kRoundRefused, "tournament " + std::to_string(tournamentId) + " is not running");
  std::optional<Refusal> refused;
  const std::int64_t at = Stamp();
  // The rules run inside the store's update, on the entry it supplies; FreshEntry is handed over
  // for a player without one. Returning false tells the store the round was refused, and the
  // reason comes out through refused, which is set anew on each call.
  const bool ok = storage_.UpdateEntry(period.id, key, rules_.FreshEntry(), [&](TournamentEntry& e) {
    refused = rules_.ApplyRound(e, post, at);
    return !refused;
  });
  // The store's own failure is tested first, so the client hears of a refusal by the rules only
  // when the store did its part.
  if (!ok) return StorageFailed();
  if (refused) return Refuse(*refused);
  return proto::ServerAnswer::Ok();
}

Json GameService::GetTournamentLeaderboard(const Json& p) {
  std::int32_t begin = 0;
  if (auto r = Int32(p, "begin", 0, std::numeric_limits<std::int32_t>::max(), begin)) return Refuse(*r);
  const TournamentPeriod period = cycle_.At(NowSeconds());
  std::vector<proto::TournamentRankModel> rows;
  std::int32_t count = 0;
  // The page begins at the given offset and is limited by the configured size. rankMax is the
  // count the store returns beside the rows, so the game can tell how far it may scroll.
  if (!storage_.TournamentPageAndCount(period.id, begin, config_.rankPageSize, rows, count)) return StorageFailed();
  Json list = Json::array();
  for (const auto& row : rows) list.push_back(row.ToJson(proto::JsonStyle::Shared));
  Json data = Json::object();
  data["leaderboard"] = std::move(list);
  data["rankMax"] = count;
  return proto::ServerAnswer::Ok(data);
}

Json GameService::CollectReward(const Json& p) {
  std::string key;
  std::int32_t tp = 0;
  if (auto r = KnownUser(p, key)) return Refuse(*r);
  if (auto r = Int32(p, "tp", 0, std::numeric_limits<std::int32_t>::max(), tp)) return Refuse(*r);
  const TournamentPeriod period = cycle_.At(NowSeconds());
  // Finalising first lets a player collect from a tournament that ended moments ago, even if
  // nobody has asked for its data yet.
  if (!FinalizeEnded(period)) return StorageFailed();
  std::optional<ResultRow> result;
  if (!storage_.UncollectedResult(key, period.id, result)) return StorageFailed();
  if (!result) return Refuse(kNothingToCollect, "no prize to collect");
  // The server keeps its own total: the prize row's points, at least one (the sent total is only
  // type-checked, so no client can raise its level by sending a bigger number).
  const auto* prize = proto::FindPrize(config_.prizeTable, result->rank);
  // A rank outside the prize table gives a null prize and so 1 point, as does a row worth 0; a row
  // worth 5 gives 5.
  const std::int32_t gained = std::max(1, prize ? prize->tp : 0);
  bool done = false;
  // Two requests may both have found the same uncollected result. The store reports through done
  // whether this call was the one that collected it, and the other is refused.
  if (!storage_.CollectResult(key, result->tournamentId, gained, done)) return StorageFailed();
  if (!done) return Refuse(kNothingToCollect, "prize collected already");
  return proto::ServerAnswer::Ok();
}

Json GameService::ResetRecord(const Json& p) {
  std::string key;
  std::int32_t tournamentId = 0;
  if (auto r = KnownUser(p, key)) return Refuse(*r);
  if (auto r = Int32(p, "tournamentId", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                     tournamentId)) {
    return Refuse(*r);
  }
  const TournamentPeriod period = cycle_.At(NowSeconds());
  // Only the running tournament can be reset; the record of an ended one stays as it was ranked.
  if (period.status != proto::TournamentServerStatus::Active || tournamentId != period.id) {
    return Refuse(kRoundRefused, "tournament " + std::to_string(tournamentId) + " is not running");
  }
  std::optional<Refusal> refused;
  // Same pattern as in FinishRound: the rule decides inside the update, and its refusal is carried
  // out through the captured variable.
  const bool ok = storage_.UpdateEntry(period.id, key, rules_.FreshEntry(), [&](TournamentEntry& e) {
    refused = rules_.ApplyRetry(e);
    return !refused;
  });
  if (!ok) return StorageFailed();
  if (refused) return Refuse(*refused);
  return proto::ServerAnswer::Ok();
}

Json GameService::IsAdmin(const Json& p) {
  std::string key, name;
  // Rights are checked before the name, so a player without them learns nothing about the other
  // field. An editor who sends no name is still refused.
  if (auto r = Admin(p, key)) return Refuse(*r);
  if (auto r = Str(p, "name", static_cast<std::size_t>(config_.maxNameBytes), name)) return Refuse(*r);
  return proto::ServerAnswer::Ok();
}

Json GameService::SaveStage(const Json& p) {
  std::string key, data;
  std::int32_t level = 0;
  if (auto r = Admin(p, key)) return Refuse(*r);
  if (auto r = Int32(p, "level", 1, config_.levelMax, level)) return Refuse(*r);
  auto it = p.find("data");
  // A null counts as the wrong type here, not as missing, unlike in Str.
  if (it == p.end() || !it->is_string()) return Refuse(kBadField, it == p.end() ? "missing data" : "data: expected a string");
  auto text = proto::Base64Decode(it->get_ref<const std::string&>());
  if (!text) return Refuse(kBadLevel, "data: not Base64");
  std::string why;
  proto::JsonLimits limits;
  limits.maxBytes = static_cast<std::size_t>(config_.maxBodyBytes);
  limits.maxDepth = 4;
  auto record = proto::ParseOutsideJson(*text, &why, limits);
  if (!record) return Refuse(kBadLevel, "data: " + why);
  // What is stored is the normalised record in compact form, not the text that was sent, so
  // formatting differences do not reach the database. A record that cannot be normalised is
  // refused with its reason.
  auto normal = levels_.Normalize(*record, level, &why);
  if (!normal) return Refuse(kBadLevel, why);
  if (!storage_.SaveStage(level, proto::DumpCompact(*normal))) return StorageFailed();
  return proto::ServerAnswer::Ok();
}

Json GameService::LoadStage(const Json& p) {
  std::string key;
  std::int32_t level = 0;
  if (auto r = Admin(p, key)) return Refuse(*r);
  if (auto r = Int32(p, "level", 1, config_.levelMax, level)) return Refuse(*r);
  std::optional<std::string> text;
  if (!storage_.LoadStage(level, text)) return StorageFailed();
  if (!text) return Refuse(kNotFound, "no stage " + std::to_string(level));
  auto record = proto::ParseOutsideJson(*text);
  // A stored text that no longer parses is reported as a storage failure, because the request
  // itself was correct. LoadAllStages leaves such a record out instead, so one damaged stage does
  // not hide the others.
  if (!record) return StorageFailed();
  Json data = Json::object();
  data["stageData"] = std::move(*record);
  return proto::ServerAnswer::Ok(data);
}

Json GameService::LoadAllStages(const Json& p) {
  std::string key;
  if (auto r = Admin(p, key)) return Refuse(*r);
  std::vector<std::string> texts;
  if (!storage_.LoadAllStages(texts)) return StorageFailed();
  Json list = Json::array();
  for (const auto& text : texts) {
    if (auto record = proto::ParseOutsideJson(text)) list.push_back(std::move(*record));
  }
  Json data = Json::object();
  data["stageData"] = std::move(list);
  return proto::ServerAnswer::Ok(data);
}

// Takes play reports without a known user: the device id is only checked as text. Every field is
// required, including testGroup, though an empty string will do for the text ones, and isWin must
// be 0 or 1.
Json GameService::LogPlay(const Json& p) {
  PlayLogRow row;
  const auto limit = static_cast<std::size_t>(config_.maxTextBytes);
  if (auto r = Str(p, "bundleId", limit, row.bundleId)) return Refuse(*r);
  if (auto r = Str(p, "appVersion", limit, row.appVersion)) return Refuse(*r);
  if (auto r = Str(p, "deviceId", limit, row.deviceId)) return Refuse(*r);
  if (auto r = Int32(p, "stage", 1, config_.levelMax, row.stage)) return Refuse(*r);
  if (auto r = Int32(p, "extraMove", 0, 1000000, row.extraMove)) return Refuse(*r);
  if (auto r = Int32(p, "isWin", 0, 1, row.isWin)) return Refuse(*r);
  if (auto r = Str(p, "testGroup", limit, row.testGroup)) return Refuse(*r);
  if (!storage_.LogPlay(row)) return StorageFailed();
  return proto::ServerAnswer::Ok();
}

}  // namespace gs
