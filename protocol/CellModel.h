#pragma once
// One cell of a board record: shared by the stage level files and the saved endless game. The
// saved game writes every member (ToJson/FromJson); the level files use the shared settings of
// LevelModel, where defaults are omitted and absent members keep them (ToLevelJson/FromLevelJson).
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// What a cell is (stored by member name).
enum class CellType { None = 0, Fixed = 1, TargetCell = 2, TargetBlock = 3 };

// "None", "Fixed", "TargetCell", "TargetBlock".
std::string CellTypeName(CellType type);
std::string_view CellTypeNameView(CellType type);
std::optional<CellType> ParseCellType(std::string_view name);

// True for 2, 4, 8 … 2^30.
bool IsBlockNumber(long long n);

struct CellModel {
  int x = 0;            // lane, 0 (left) … 4
  int y = 0;            // row, 0 (bottom) … 5
  int blockNumber = 0;  // the block standing in the cell, 0 for none
  bool hasCoin = false; // the block carries a piggy coin (saved endless game only)
  CellType cellType = CellType::None;

  bool operator==(const CellModel&) const = default;

  // Every member, in record order: {"x":…,"y":…,"blockNumber":…,"hasCoin":…,"cellType":"None"}.
  nlohmann::ordered_json ToJson() const;
  // Reads a cell written by ToJson: every member present with its JSON type. No value (and the
  // reason in `why`) otherwise.
  static std::optional<CellModel> FromJson(const nlohmann::ordered_json& j, std::string* why = nullptr);

  // The members that differ from their defaults, in record order; {} for a plain empty cell at
  // (0, 0).
  nlohmann::ordered_json ToLevelJson() const;
  // Starts from a new cell and sets the members present (null counts as absent); unknown members
  // are ignored. A present member of the wrong JSON type, an integer outside int32 or an unknown
  // cellType name gives no value and the reason in `why`.
  static std::optional<CellModel> FromLevelJson(const nlohmann::ordered_json& j, std::string* why = nullptr);
};
