/*
 * Reads the running game as JSON and turns console commands and keys into play. Each entry point
 * asks for the current scene first, and gives an empty answer or does nothing when there is none.
 * Input does not move a block directly: it is raised on the static lane signals of TouchArea, so
 * it takes the same path as a finger and the handlers do the rest.
 */
#include "play_field/GameConsole.h"

#include <cmath>

#include "engine/engine.h"
#include "play_field/BaseGameScene.h"
#include "play_field/SoloGameScene.h"
#include "play_field/TouchArea.h"
#include "player/GameData.h"

namespace {
const char* ModeName(GameMode mode) {
  switch (mode) {
    case GameMode::Solo: return "Solo";
    case GameMode::Tournament: return "Tournament";
    case GameMode::Stage: return "Stage";
  }
  return "Solo";
}

// Makes a pointer whose press and current points are both the centre of the lane's row 0 cell, so
// the release carries no travel.
eng::PointerEvent PointerAt(BaseGameScene* scene, int lane) {
  eng::PointerEvent e;
  const eng::Vec2 local = Board::CellPosition(lane, 0);
  e.position = e.pressPosition = scene->BlockLayerToWorld({local.x, local.y});
  return e;
}
}  // namespace

nlohmann::ordered_json GameStateJson() {
  BaseGameScene* scene = BaseGameScene::Current();
  if (!scene) return nullptr;
  // Null in a scene of another type; maxNumber is then reported as 0.
  auto* solo = dynamic_cast<SoloGameScene*>(scene);
  GameData* data = GameData::Instance();
  nlohmann::ordered_json j;
  j["mode"] = ModeName(data->gameMode);
  j["state"] = GameStateName(scene->GetGameState());
  // A timed round's clock, in hundredths of a second.
  if (std::optional<float> left = scene->RoundTimeLeft()) j["timeLeft"] = std::round(static_cast<double>(*left) * 100.0) / 100.0;
  j["score"] = scene->score;
  j["speed"] = scene->speed;
  j["lane"] = scene->selectedLane;
  j["next"] = scene->nextBlockNumber;
  j["maxNumber"] = solo ? solo->maxNumber : 0;
  j["continueCount"] = scene->continueCount;
  j["frozen"] = scene->isFrozen;
  if (Block* falling = scene->newBlock) {
    j["falling"] = {{"number", falling->Number()},
                    {"x", scene->selectedLane},
                    {"y", std::round(falling->position.y * 10.0f) / 10.0f}};
  } else {
    j["falling"] = nullptr;
  }
  nlohmann::ordered_json board = nlohmann::ordered_json::array();
  for (int y = 0; y < Board::kRows; ++y) {
    nlohmann::ordered_json row = nlohmann::ordered_json::array();
    for (int x = 0; x < Board::kLanes; ++x) {
      const Cell* cell = scene->GetCell(x, y);
      // An empty cell gives 0, and so does a null one, so each row keeps its full number of
      // entries.
      row.push_back(cell && cell->block ? cell->block->Number() : 0);
    }
    board.push_back(row);
  }
  j["board"] = board;
  j["coin"] = data->Coin();
  j["items"] = {{"hammer", data->Hammer()}, {"rocketH", data->RocketH()}, {"rocketV", data->RocketV()}, {"freeze", data->Freeze()}};
  return j;
}

// True means that the signal was raised, not that the game acted on it: unlike GameKey, this does
// not look at the game state.
bool LaneEvent(int lane, const std::string& action) {
  BaseGameScene* scene = BaseGameScene::Current();
  if (!scene || lane < 0 || lane >= Board::kLanes) return false;
  if (action == "begin") {
    TouchArea::OnLaneTouchBegin.Raise(lane);
  } else if (action == "drag") {
    TouchArea::OnLaneDrag.Raise(lane);
  } else if (action == "release") {
    TouchArea::OnLaneFire.Raise(lane, PointerAt(scene, lane));
  } else {
    return false;
  }
  return true;
}

std::optional<eng::Vec2> CellScreenPosition(int x, int y) {
  BaseGameScene* scene = BaseGameScene::Current();
  if (!scene || x < 0 || x >= Board::kLanes || y < 0 || y >= Board::kRows) return std::nullopt;
  const Cell* cell = scene->GetCell(x, y);
  if (!cell) return std::nullopt;
  return scene->BlockLayerToWorld(cell->position);
}

void GameKey(const std::string& key) {
  BaseGameScene* scene = BaseGameScene::Current();
  // Keys steer the falling block only; in an item mode a drop would tap a block.
  if (!scene || scene->GetGameState() != GameState::Playing) return;
  const int lane = scene->selectedLane;
  // A selected lane of -1 passes neither the left nor the drop test, while right takes it to lane
  // 0. In the outermost lanes the outward key does nothing.
  if (key == "left" && lane > 0) TouchArea::OnLaneDrag.Raise(lane - 1);
  if (key == "right" && lane < Board::kLanes - 1) TouchArea::OnLaneDrag.Raise(lane + 1);
  if (key == "drop" && lane >= 0) TouchArea::OnLaneFire.Raise(lane, PointerAt(scene, lane));
}
