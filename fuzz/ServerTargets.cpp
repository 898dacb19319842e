// Harnesses for the readers of the game server: request bodies through every endpoint, and the
// texts the server keeps or is started with (stored round records, its settings file).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/FuzzTargets.h"
#include "gameserver/EntryRecord.h"
#include "gameserver/GameService.h"
#include "gameserver/ServerConfig.h"
#include "gameserver/SqliteStorage.h"
#include "gameserver/TournamentCycle.h"
#include "protocol/Base64.h"
#include "protocol/CheckValue.h"
#include "protocol/JsonInput.h"
#include "protocol/RequestEnvelope.h"
#include "protocol/ServerAnswer.h"
#include "protocol/TournamentModel.h"

namespace fuzz {
namespace {

using proto::Json;

// A Wednesday noon: the tournament of that week is running.
std::chrono::system_clock::time_point FixedNow() {
  return std::chrono::sys_days{std::chrono::year{2026} / 12 / 23} + std::chrono::hours{12};
}

// Helps the fuzzer past values it cannot compute itself: a "c" of "?" becomes the check value of
// the "score" text, a "data" that is not a string becomes the Base64 of its compact text, and a
// "tournamentId" of "now" becomes the running tournament's id.
void FillComputedFields(Json& params, std::int32_t tournamentId) {
  if (!params.is_object()) return;
  auto c = params.find("c");
  auto score = params.find("score");
  if (c != params.end() && c->is_string() && c->get_ref<const std::string&>() == "?" && score != params.end() &&
      score->is_string()) {
    *c = proto::CheckValue(score->get_ref<const std::string&>());
  }
  auto data = params.find("data");
  if (data != params.end() && !data->is_string()) *data = proto::Base64Encode(proto::DumpCompact(*data));
  auto id = params.find("tournamentId");
  if (id != params.end() && id->is_string() && id->get_ref<const std::string&>() == "now") *id = tournamentId;
}

}  // namespace

const char* const kFuzzPlayer = "fuzz-player";
const char* const kFuzzAdmin = "fuzz-admin";

void ServerRequests(const uint8_t* data, size_t size) {
  gs::ServerConfig config;
  config.admins = {kFuzzAdmin};
  gs::SqliteStorage storage(":memory:");
  if (!storage.IsOpen()) Broken("the in-memory store does not open", storage.Error());
  // Both users exist from the start, so requests that name them reach the endpoints' own checks.
  storage.CreatePlayer(gs::GameService::UserKey(kFuzzPlayer));
  storage.CreatePlayer(gs::GameService::UserKey(kFuzzAdmin));
  std::chrono::system_clock::time_point now = FixedNow();
  gs::GameService service(config, storage, [&now] { return now; });
  const gs::TournamentCycle cycle(config);
  const auto& paths = gs::GameService::Paths();

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (int requests = 0; requests < 8 && start < text.size(); ++requests) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    // "~" and a digit lets that many days pass ("~7": a week, so a tournament ends).
    if (line[0] == '~') {
      now += std::chrono::hours{24} * (line.size() > 1 ? Pick(static_cast<uint8_t>(line[1]), 15) : 1);
      continue;
    }
    const std::int32_t tournamentId = cycle.At(std::chrono::floor<std::chrono::seconds>(now)).id;
    // The first byte picks the path (one past the last is an unknown path) and the form of the
    // rest: 'A'... the parameter object as JSON, put into the envelope here; 'a'... the raw body.
    const unsigned char pick = static_cast<unsigned char>(line[0]);
    const bool raw = pick >= 'a' && pick <= 'z';
    const size_t index = (raw ? pick - 'a' : pick >= 'A' && pick <= 'Z' ? pick - 'A' : pick) % (paths.size() + 1);
    const std::string path = index < paths.size() ? paths[index] : std::string("/Fuzz/unknown");
    std::string body(line.substr(1));
    if (!raw) {
      std::optional<Json> params = proto::ParseOutsideJson(body);
      if (params) {
        FillComputedFields(*params, tournamentId);
        body = proto::RequestEnvelope::FormBody(*params);
      } else {
        body = "params=" + proto::RequestEnvelope::FormEncode(proto::Base64Encode(body));
      }
    }
    const Json answer = service.HandleBody(path, body);
    // Every body gets an answer the game can read: a result with a status, and text that parses.
    if (!answer.is_object()) Broken("the answer is not an object", answer.dump());
    auto result = answer.find("result");
    if (result == answer.end() || !result->is_object() || !(*result)["status"].is_number_integer()) {
      Broken("the answer has no result status", answer.dump());
    }
    const std::string sent = proto::DumpCompact(answer);
    proto::ServerResultModel read;
    std::string why;
    const bool ok = proto::ServerAnswer::Read(sent, &read, &why).has_value();
    if (ok != ((*result)["status"].get<int>() == 0)) Broken("the answer does not read back as sent", sent);
  }
}

void ServerStore(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (Pick(data[0], 2)) {
    case 0: {
      // A stored round record: what it reads as is written back to the same text.
      const std::vector<std::int32_t> record = gs::EntryRecordFrom(text);
      const std::string written = gs::EntryRecordText(record);
      if (gs::EntryRecordFrom(written) != record) Broken("a round record changes on the way back", written);
      break;
    }
    default: {
      // The server's settings file: a refusal says why; accepted settings start a service.
      std::string why;
      std::optional<gs::ServerConfig> config = gs::ServerConfig::FromJsonText(text, &why);
      if (!config) {
        if (why.empty()) Broken("settings refused without a reason", text);
        break;
      }
      // The tournament such settings give, as the game reads it.
      gs::SqliteStorage storage(":memory:");
      if (!storage.IsOpen()) Broken("the in-memory store does not open", storage.Error());
      storage.CreatePlayer(gs::GameService::UserKey(kFuzzPlayer));
      gs::GameService service(*config, storage, FixedNow);
      const std::string sent = proto::DumpCompact(service.Handle("/Tournament/getTournamentData", Json{{"userId", kFuzzPlayer}}));
      std::optional<Json> answer = proto::ServerAnswer::Read(sent, nullptr, &why);
      if (!answer) Broken("the tournament of accepted settings is refused", sent + " " + why);
      if (!proto::TournamentModel::FromJson((*answer)["tournament"], &why)) {
        Broken("the game cannot read the tournament of accepted settings", sent + " " + why);
      }
      break;
    }
  }
}

}  // namespace fuzz
