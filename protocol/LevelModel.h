#pragma once
// The record of one stage level: which board artwork, how hard it looks, the mission, the block
// numbers that fall and what the board holds at the start. It is the text of the level files, of
// the editor's save and load and of the server's stage store, so all three share these rules:
//   - the writer emits the members in record order and omits every member at its default
//     (integers 0, false, the zero enumeration member); the three lists are always written;
//   - the reader starts from a new record and sets only the members present (null counts as
//     absent); a present list replaces the record's list; unknown members are ignored;
//   - enumerations are stored by member name ("Score", "Fixed").
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/CellModel.h"

enum class MissionType { Undefined = 0, Score = 1, MakeNumber = 2, RemoveTarget = 3, KeepNumber = 4, FillCell = 5 };

// "Undefined", "Score", "MakeNumber", "RemoveTarget", "KeepNumber", "FillCell".
std::string MissionTypeName(MissionType type);
std::optional<MissionType> ParseMissionType(std::string_view name);

struct LevelModel {
  // Shaped boards are 1 … kMapCount; 0 is the full board.
  static constexpr int kMapCount = 64;

  int level = 0;         // the level's own number (decides the built-in tutorials)
  int map = 0;           // board artwork: 0 full board, 1 … 64 shaped boards
  int hard = 0;          // difficulty tier 0, 1 or 2 (tints the background)
  MissionType mission = MissionType::Undefined;
  int targetNumber = 0;  // Score: score to reach; MakeNumber/KeepNumber/FillCell: the number
  int targetCount = 0;   // Score: seconds; MakeNumber: times; RemoveTarget/FillCell: targets; Keep: blocks
  std::vector<int> blockRange;   // numbers drawn uniformly once nextNumbers is used up
  std::vector<int> nextNumbers;  // scripted first numbers of the round, taken from the front
  std::vector<CellModel> cells;  // starting cells that are not plain empty cells

  bool operator==(const LevelModel&) const = default;

  nlohmann::ordered_json ToJson() const;
  // The compact JSON text (no spaces, no line break), as level files hold it.
  std::string ToText() const;

  // A present member of the wrong JSON type, an int32 out of range or an unknown enumeration
  // name gives no value and the reason in `why`.
  static std::optional<LevelModel> FromJson(const nlohmann::ordered_json& j, std::string* why = nullptr);
  // Outside text through the size- and depth-checked reader, then FromJson.
  static std::optional<LevelModel> FromText(std::string_view text, std::string* why = nullptr);

  // Whether a round can be played from this record without reading outside the board or the
  // map list: every cell on the 5 × 6 board, every block number 0 or a power of two (a target
  // block must have one, a blocked cell none), map 0 … 64, a non-empty block range of powers of
  // two and a queue of powers of two. The first fault is described in `why`.
  bool IsPlayable(std::string* why = nullptr) const;
};
