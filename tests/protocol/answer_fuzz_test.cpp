// Randomized damage to real answers: the answer reader and the record readers the client runs on
// them never throw or crash, and whatever they accept passed the whole success test.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "protocol/JsonFields.h"
#include "protocol/LeaderboardModel.h"
#include "protocol/ServerAnswer.h"
#include "protocol/TournamentModel.h"
#include "protocol/TournamentRankModel.h"

namespace {

using proto::Json;

const std::vector<std::string> kSeeds = {
    R"({"result":{"status":0,"message":""},"rank":12,"topScore":4096})",
    R"({"result":{"status":0},"leaderboard":[{"rank":1,"score":900,"name":"Bravo"},{"rank":2,"score":500,"name":"Alpha"}]})",
    R"({"result":{"status":0},"leaderboard":[{"rank":1,"score":156,"name":"A","avatar":3,"tp":120}],"rankMax":1})",
    R"({"result":{"status":0},"tournament":{"id":7,"status":1,"bonusRoundMode":1,"retryAdsEnabled":true,)"
    R"("startTime":"2026-12-21T00:00:00Z","endTime":"2026-12-28T00:00:00Z","prizeTable":[{"from":1,"to":1,"coin":500,"tp":30}],)"
    R"("record":[12,16],"bonusRound":1,"retryCount":0,"rank":3,"bestScore":28,)"
    R"("tournamentResult":{"id":6,"rank":2,"topRankers":[{"rank":1,"score":99,"name":"Z","avatar":1,"tp":10}]}}})",
    R"({"result":{"status":3,"message":"refused"}})",
    R"({"result":null})",
};

// One random edit: flip, insert or delete a byte, cut the text, or splice in JSON punctuation.
void Mutate(std::string& text, std::mt19937& rng) {
  static const char kPieces[] = "{}[]\":,0-1e9.nulltruefalse\\u00";
  std::uniform_int_distribution<int> kind(0, 5);
  if (text.empty()) {
    text.push_back('{');
    return;
  }
  std::uniform_int_distribution<size_t> at(0, text.size() - 1);
  switch (kind(rng)) {
    case 0:
      text[at(rng)] = static_cast<char>(rng() & 0xff);
      break;
    case 1:
      text.insert(text.begin() + static_cast<long>(at(rng)), kPieces[rng() % (sizeof kPieces - 1)]);
      break;
    case 2:
      text.erase(at(rng), 1);
      break;
    case 3:
      text.resize(at(rng));
      break;
    case 4: {
      // A number where another value stood, large enough to overflow 32 or 64 bits.
      const size_t colon = text.find(':', at(rng));
      if (colon != std::string::npos) text.insert(colon + 1, rng() % 2 ? "1e40," : "-9223372036854775809,");
      break;
    }
    default: {
      const size_t pos = at(rng);
      text.insert(pos, std::string(1 + rng() % 100, rng() % 2 ? '[' : '{'));
      break;
    }
  }
}

// Every reader the client applies to an accepted answer.
void ReadEverything(const Json& answer) {
  for (const char* key : {"rank", "topScore", "rankMax"}) {
    if (auto it = answer.find(key); it != answer.end()) (void)proto::TreeNumber(*it);
  }
  if (auto it = answer.find("leaderboard"); it != answer.end()) {
    (void)proto::LeaderboardModel::ListFromJson(*it);
    (void)proto::TournamentRankModel::ListFromJson(*it);
  }
  if (auto it = answer.find("tournament"); it != answer.end() && !it->is_null()) (void)proto::TournamentModel::FromJson(*it);
}

TEST(AnswerFuzz, DamagedAnswersAreRefusedOrReadWithoutFault) {
  std::mt19937 rng(20261223);
  int accepted = 0;
  for (int i = 0; i < 30000; ++i) {
    std::string text = kSeeds[static_cast<size_t>(i) % kSeeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) Mutate(text, rng);
    proto::ServerResultModel result;
    std::optional<Json> answer;
    ASSERT_NO_THROW(answer = proto::ServerAnswer::Read(text, &result)) << text;
    if (!answer) continue;
    ++accepted;
    // Whatever was accepted is an object whose result block is present and says success.
    ASSERT_TRUE(answer->is_object()) << text;
    ASSERT_TRUE(answer->contains("result")) << text;
    auto model = proto::ServerResultModel::FromJson((*answer)["result"]);
    ASSERT_TRUE(model.has_value()) << text;
    EXPECT_TRUE(model->IsOk()) << text;
    ASSERT_NO_THROW(ReadEverything(*answer)) << text;
  }
  EXPECT_GT(accepted, 100);  // the damage leaves enough answers standing to reach the record readers
}

TEST(AnswerFuzz, RandomTreesOfAnyShapeNeverBreakTheRecordReaders) {
  std::mt19937 rng(7);
  // Random values of random types under the keys the client reads.
  auto value = [&](auto&& self, int depth) -> Json {
    switch (rng() % (depth > 3 ? 6 : 8)) {
      case 0: return nullptr;
      case 1: return rng() % 2 == 0;
      case 2: return static_cast<int64_t>(rng()) - (1LL << 31);
      case 3: return static_cast<double>(rng()) * 1e30 * (rng() % 2 ? 1 : -1);
      case 4: return std::string(rng() % 5, 'x');
      case 5: return static_cast<uint64_t>(rng()) << 40;
      case 6: {
        Json list = Json::array();
        for (unsigned n = rng() % 4; n > 0; --n) list.push_back(self(self, depth + 1));
        return list;
      }
      default: {
        static const char* kKeys[] = {"rank", "score", "name", "avatar", "tp", "id", "status", "record", "prizeTable",
                                      "startTime", "endTime", "tournamentResult", "topRankers", "from", "to", "coin"};
        Json obj = Json::object();
        for (unsigned n = rng() % 5; n > 0; --n) obj[kKeys[rng() % 16]] = self(self, depth + 1);
        return obj;
      }
    }
  };
  for (int i = 0; i < 5000; ++i) {
    Json answer = {{"result", {{"status", 0}}}};
    answer["leaderboard"] = value(value, 0);
    answer["tournament"] = value(value, 0);
    answer["rank"] = value(value, 2);
    answer["rankMax"] = value(value, 2);
    auto read = proto::ServerAnswer::Read(answer.dump());
    ASSERT_TRUE(read.has_value());
    ASSERT_NO_THROW(ReadEverything(*read)) << answer.dump();
  }
}

}  // namespace
