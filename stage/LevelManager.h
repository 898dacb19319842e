#pragma once
// Reads the stage levels from the text resources "Levels/level_{0}". Every call reads and parses
// the file again and hands back a fresh record, so a round may consume its lists freely.
#include <optional>
#include <string>

#include "protocol/LevelModel.h"
#include "shell/LumSingleton.h"

class LevelManager : public LumSingleton<LevelManager> {
 public:
  // The record of `level`; empty when the file is missing, unreadable or describes a board the
  // round cannot play (the app log says which and why).
  std::optional<LevelModel> GetLevelData(int level);

  // "Levels/level_7" for level 7.
  static std::string ResourcePath(int level);
};
