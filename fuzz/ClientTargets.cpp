// Harnesses for the game's readers of its server's answers and of stage level records: the
// answer envelope and every record the client takes from it, the level files, and the check the
// server applies to a stage before storing it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/log.h"
#include "engine/resources.h"
#include "fuzz/FuzzTargets.h"
#include "gameserver/LevelCheck.h"
#include "gameserver/ServerConfig.h"
#include "player/Define.h"
#include "protocol/JsonInput.h"
#include "protocol/LeaderboardModel.h"
#include "protocol/LevelModel.h"
#include "protocol/ServerAnswer.h"
#include "protocol/TournamentModel.h"
#include "protocol/TournamentRankModel.h"
#include "server/NetworkManager.h"
#include "stage/LevelManager.h"
#include "stage/StageSimulation.h"

namespace fuzz {
namespace {

using proto::Json;

const Json* Member(const Json& answer, const char* key) {
  auto it = answer.find(key);
  return it == answer.end() ? nullptr : &*it;
}

// An accepted list of rows writes a list that reads back as the same rows.
template <typename Row>
void RowsRoundTrip(const std::vector<Row>& rows, const char* what) {
  Json list = Json::array();
  for (const Row& row : rows) list.push_back(row.ToJson(proto::JsonStyle::Shared));
  std::string why;
  auto again = Row::ListFromJson(Json::parse(proto::DumpCompact(list)), &why);
  if (!again || *again != rows) Broken(what, list.dump() + " " + why);
}

// A level the game accepted: its text reads back as the same level, and a round plays from it.
void PlayLevel(const LevelModel& level, std::string_view lanes) {
  std::string why;
  const std::string text = level.ToText();
  std::optional<LevelModel> again = LevelModel::FromText(text, &why);
  if (!again || !(*again == level)) Broken("an accepted level changes on the way back", text + " " + why);
  if (!again->IsPlayable(&why)) Broken("an accepted level is no longer playable", text + " " + why);
  StageSimulation round(level, 7);
  for (size_t i = 0; i < 64 && round.GetOutcome() == StageSimulation::Outcome::Playing; ++i) {
    const int lane = lanes.empty() ? static_cast<int>(i % StageSimulation::kLanes)
                                   : static_cast<unsigned char>(lanes[i % lanes.size()]) % StageSimulation::kLanes;
    round.Fire(lane);
  }
  (void)round.Progress();
  (void)round.CheckWin();
}

// What FetchLocalLevels would write for one record: only a checked level, under its own number.
void CheckFetchedLevel(const Json& record) {
  std::string why;
  std::optional<LevelModel> level = NetworkManager::FetchedLevel(record, &why);
  if (!level) {
    if (why.empty()) Broken("a fetched level refused without a reason", record.dump());
    return;
  }
  if (level->level < 1 || level->level > Define::LEVEL_MAX) Broken("a fetched level names a file out of range", record.dump());
  PlayLevel(*level, {});
}

}  // namespace

void ServerAnswers(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  proto::ServerResultModel result;
  std::string why;
  std::optional<Json> answer = proto::ServerAnswer::Read(text, &result, &why);
  if (!answer) {
    if (why.empty()) Broken("an answer refused without a reason", text);
    eng::logsink::Clear();
    return;
  }
  if (!answer->is_object()) Broken("an accepted answer is not an object", text);
  // The first byte picks the endpoint whose reader takes the answer, as NetworkManager does.
  switch (Pick(data[0], 7)) {
    case 0: {  // signIn: the user id
      auto it = answer->find("userId");
      if (it != answer->end() && it->is_string()) (void)it->get<std::string>();
      break;
    }
    case 1: {  // signUp, postScore, getUserRank: rank and top score as the game reads numbers
      for (const char* key : {"rank", "topScore"}) {
        if (const Json* v = Member(*answer, key)) {
          if (std::optional<std::int32_t> n = proto::TreeNumber(*v)) (void)*n;
        }
      }
      break;
    }
    case 2: {  // the world leaderboard
      const Json* list = Member(*answer, "leaderboard");
      if (list && list->is_array()) {
        if (auto rows = proto::LeaderboardModel::ListFromJson(*list, &why)) RowsRoundTrip(*rows, "leaderboard rows change");
      }
      break;
    }
    case 3: {  // the tournament record with its result and prize table
      const Json* record = Member(*answer, "tournament");
      if (record && !record->is_null()) {
        if (auto model = proto::TournamentModel::FromJson(*record, &why)) {
          const Json written = model->ToJson();
          auto again = proto::TournamentModel::FromJson(Json::parse(proto::DumpCompact(written)), &why);
          if (!again || !(*again == *model)) Broken("a tournament record changes on the way back", written.dump() + " " + why);
          if (model->tournamentResult) (void)proto::FindPrize(model->prizeTable, model->tournamentResult->rank);
          (void)proto::FindPrize(model->prizeTable, model->rank);
        }
      }
      break;
    }
    case 4: {  // a tournament leaderboard page and its row count
      const Json* list = Member(*answer, "leaderboard");
      if (list && list->is_array()) {
        if (auto rows = proto::TournamentRankModel::ListFromJson(*list, &why)) RowsRoundTrip(*rows, "tournament rows change");
      }
      if (const Json* max = Member(*answer, "rankMax")) (void)proto::TreeNumber(*max);
      break;
    }
    case 5: {  // the editor's LoadStage: the record of one level
      const Json* record = Member(*answer, "stageData");
      if (record && !record->is_null()) {
        if (auto level = LevelModel::FromJson(*record, &why); level && level->IsPlayable(&why)) PlayLevel(*level, {});
      }
      break;
    }
    default: {  // the editor's LoadAllStages: every record before it may be written to a file
      const Json* list = Member(*answer, "stageData");
      if (list && list->is_array()) {
        for (size_t i = 0; i < list->size() && i < 16; ++i) CheckFetchedLevel((*list)[i]);
      }
      break;
    }
  }
  eng::logsink::Clear();
}

void StageLevels(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (Pick(data[0], 2)) {
    case 0: {
      // A level file, read by the stage game from its resource folder.
      static const ScratchFolder scratch("voltara-fuzz-levels");
      static const std::filesystem::path root = [] {
        std::filesystem::create_directories(std::filesystem::path(scratch.Path()) / "Levels");
        return std::filesystem::path(scratch.Path());
      }();
      {
        std::ofstream out(root / "Levels" / "level_1.txt", std::ios::binary | std::ios::trunc);
        out << text;
      }
      const std::vector<std::string> roots = eng::Res().Roots();
      eng::Res().SetRoots({root.string()});
      LevelManager reader;  // the service's reader, not made the app's instance
      std::optional<LevelModel> level = reader.GetLevelData(1);
      eng::Res().SetRoots(roots);
      if (level) PlayLevel(*level, text);
      break;
    }
    default: {
      // A stage record the editor saves: what the server stores, the game can read and play.
      static const gs::ServerConfig config;
      static const gs::LevelCheck check(config);
      std::string why;
      std::optional<Json> record = proto::ParseOutsideJson(text, &why);
      if (!record) break;
      int level = 1;
      if (record->is_object()) {
        if (auto it = record->find("level"); it != record->end() && it->is_number_integer()) {
          const std::int64_t n = it->get<std::int64_t>();
          if (n >= 1 && n <= config.levelMax) level = static_cast<int>(n);
        }
      }
      std::optional<Json> stored = check.Normalize(*record, level, &why);
      if (!stored) {
        if (why.empty()) Broken("a stage refused without a reason", text);
        break;
      }
      std::optional<LevelModel> model = LevelModel::FromJson(Json::parse(proto::DumpCompact(*stored)), &why);
      if (!model) Broken("a stored stage does not read in the game", stored->dump() + " " + why);
      if (!model->IsPlayable(&why)) Broken("a stored stage cannot be played", stored->dump() + " " + why);
      CheckFetchedLevel(*stored);
      PlayLevel(*model, text);
      break;
    }
  }
  eng::logsink::Clear();
}

}  // namespace fuzz
