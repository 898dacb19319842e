/*
 * Turns level records into JSON and back, and judges whether a record can be played. Text goes
 * through the size and depth gate first, and the parsed document then goes to FromJson, which
 * checks member types and mission names. Board rules are not checked while reading: IsPlayable
 * does that as a separate call, so a record that was read successfully may still be unplayable.
 * Mission names use one table in both directions.
 */
#include "protocol/LevelModel.h"

#include <array>

#include "protocol/JsonInput.h"
#include "protocol/RecordRead.h"

namespace {

using RecordRead::Fail;

// The enumeration value is the index into this table, so the order must match MissionType:
// RemoveTarget is 3 and picks the fourth entry. A mission added without an entry here would be
// written as "Undefined".
constexpr std::array<std::string_view, 6> kMissionNames = {"Undefined",    "Score",      "MakeNumber",
                                                           "RemoveTarget", "KeepNumber", "FillCell"};

bool ListOfBlockNumbers(const std::vector<int>& list, const char* name, std::string* why) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (!IsBlockNumber(list[i]))
      return Fail(why, std::string(name) + " entry " + std::to_string(i) + " (" + std::to_string(list[i]) +
                           ") is not a block number");
  }
  return true;
}

}  // namespace

std::string MissionTypeName(MissionType type) {
  // A negative value becomes a huge size_t, so the single comparison below covers both ends of the
  // table.
  auto i = static_cast<size_t>(type);
  return i < kMissionNames.size() ? std::string(kMissionNames[i]) : std::string("Undefined");
}

std::optional<MissionType> ParseMissionType(std::string_view name) {
  for (size_t i = 0; i < kMissionNames.size(); ++i) {
    if (kMissionNames[i] == name) return static_cast<MissionType>(i);
  }
  return std::nullopt;
}

nlohmann::ordered_json LevelModel::ToJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  if (level != 0) j["level"] = level;
  if (map != 0) j["map"] = map;
  if (hard != 0) j["hard"] = hard;
  if (mission != MissionType::Undefined) j["mission"] = MissionTypeName(mission);
  if (targetNumber != 0) j["targetNumber"] = targetNumber;
  if (targetCount != 0) j["targetCount"] = targetCount;
  j["blockRange"] = blockRange;
  j["nextNumbers"] = nextNumbers;
  j["cells"] = nlohmann::ordered_json::array();
  for (const CellModel& c : cells) j["cells"].push_back(c.ToLevelJson());
  return j;
}

std::string LevelModel::ToText() const { return ToJson().dump(); }

std::optional<LevelModel> LevelModel::FromJson(const nlohmann::ordered_json& j, std::string* why) {
  if (!j.is_object()) {
    Fail(why, "a level is not a JSON object");
    return std::nullopt;
  }
  // Filled locally and returned only when everything was read, so a refusal never hands out a
  // half-filled record.
  LevelModel m;
  // The chain stops at the first failure, so the reason names the first bad member in this order,
  // not in the order of the text.
  if (!RecordRead::OptionalInt(j, "level", m.level, why) || !RecordRead::OptionalInt(j, "map", m.map, why) ||
      !RecordRead::OptionalInt(j, "hard", m.hard, why) ||
      !RecordRead::OptionalInt(j, "targetNumber", m.targetNumber, why) ||
      !RecordRead::OptionalInt(j, "targetCount", m.targetCount, why) ||
      !RecordRead::OptionalIntList(j, "blockRange", m.blockRange, why) ||
      !RecordRead::OptionalIntList(j, "nextNumbers", m.nextNumbers, why))
    return std::nullopt;
  if (RecordRead::Present(j, "mission")) {
    const nlohmann::ordered_json& mission = j.at("mission");
    if (!mission.is_string()) {
      Fail(why, "\"mission\" is not a string");
      return std::nullopt;
    }
    // The match is exact, including case. "Undefined" is accepted here although ToJson omits it.
    auto parsed = ParseMissionType(mission.get<std::string>());
    if (!parsed) {
      Fail(why, "unknown mission " + RecordRead::Quoted(mission.get<std::string>()));
      return std::nullopt;
    }
    m.mission = *parsed;
  }
  if (RecordRead::Present(j, "cells")) {
    const nlohmann::ordered_json& cells = j.at("cells");
    if (!cells.is_array()) {
      Fail(why, "\"cells\" is not a list");
      return std::nullopt;
    }
    m.cells.reserve(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
      // The cell's own reason is collected separately so that its index, counted from 0, can be
      // put in front of it.
      std::string cellWhy;
      std::optional<CellModel> c = CellModel::FromLevelJson(cells[i], &cellWhy);
      if (!c) {
        Fail(why, "cell " + std::to_string(i) + ": " + cellWhy);
        return std::nullopt;
      }
      m.cells.push_back(*c);
    }
  }
  return m;
}

std::optional<LevelModel> LevelModel::FromText(std::string_view text, std::string* why) {
  std::optional<nlohmann::ordered_json> doc = proto::ParseOutsideJson(text, why);
  if (!doc) return std::nullopt;
  return FromJson(*doc, why);
}

bool LevelModel::IsPlayable(std::string* why) const {
  if (map < 0 || map > kMapCount) return Fail(why, "map " + std::to_string(map) + " is not 0 … 64");
  // nextNumbers may be empty but blockRange may not, because numbers are drawn from it once the
  // scripted ones run out.
  if (blockRange.empty()) return Fail(why, "blockRange is empty");
  if (!ListOfBlockNumbers(blockRange, "blockRange", why) || !ListOfBlockNumbers(nextNumbers, "nextNumbers", why))
    return false;
  for (size_t i = 0; i < cells.size(); ++i) {
    const CellModel& c = cells[i];
    // Names the cell by list index and position, so a bad entry can be found in the level text.
    const std::string at = "cell " + std::to_string(i) + " (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")";
    // Columns run from 0 to 4 and rows from 0 to 5, so (4, 5) is the last valid cell and (5, 0) is
    // refused.
    if (c.x < 0 || c.x > 4 || c.y < 0 || c.y > 5) return Fail(why, at + " is off the 5 x 6 board");
    // Zero means no block and skips this test; the two cell type rules below decide whether zero
    // is allowed.
    if (c.blockNumber != 0 && !IsBlockNumber(c.blockNumber))
      return Fail(why, at + " holds " + std::to_string(c.blockNumber) + ", not a block number");
    if (c.cellType == CellType::TargetBlock && c.blockNumber == 0) return Fail(why, at + " is a target block without a block");
    if (c.cellType == CellType::Fixed && c.blockNumber != 0) return Fail(why, at + " is blocked but holds a block");
  }
  return true;
}
