/*
 * Turns a level number into a checked record: the text resource is loaded, parsed, then tested for
 * playability, and a failure at any step is logged and gives nullopt.
 */
#include "stage/LevelManager.h"

#include "engine/log.h"
#include "engine/resources.h"

// The number is not padded: level 7 gives "Levels/level_7".
std::string LevelManager::ResourcePath(int level) { return "Levels/level_" + std::to_string(level); }

std::optional<LevelModel> LevelManager::GetLevelData(int level) {
  const std::string path = ResourcePath(level);
  std::optional<std::string> text = eng::Res().LoadText(path);
  if (!text) {
    eng::LogError("LevelManager: level " + std::to_string(level) + " has no file " + path);
    return std::nullopt;
  }
  std::string why;
  std::optional<LevelModel> model = LevelModel::FromText(*text, &why);
  if (!model) {
    eng::LogError("LevelManager: level " + std::to_string(level) + " cannot be read (" + path + "): " + why);
    return std::nullopt;
  }
  // A record that parses can still be unplayable, so callers never receive one that fails here.
  if (!model->IsPlayable(&why)) {
    eng::LogError("LevelManager: level " + std::to_string(level) + " cannot be played (" + path + "): " + why);
    return std::nullopt;
  }
  return model;
}
