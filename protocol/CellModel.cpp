/*
 * Converts a cell to and from two JSON forms, a full one that needs each member and a sparse one
 * that leaves out defaults. Both readers fill a fresh CellModel and return it only when every
 * check passed, so a caller never receives a half-read cell.
 */
#include "protocol/CellModel.h"

#include <array>

#include "protocol/RecordRead.h"

namespace {

using RecordRead::Bool;
using RecordRead::Fail;
using RecordRead::Int;

// Indexed by the enum's numeric value, so the order must match CellType. The names are also the
// stored form; renaming one makes existing records unreadable.
constexpr std::array<std::string_view, 4> kCellTypeNames = {"None", "Fixed", "TargetCell", "TargetBlock"};

}  // namespace

std::string CellTypeName(CellType type) { return std::string(CellTypeNameView(type)); }

std::string_view CellTypeNameView(CellType type) {
  auto i = static_cast<size_t>(type);
  // A value outside the enum is written as "None".
  return i < kCellTypeNames.size() ? kCellTypeNames[i] : kCellTypeNames[0];
}

// The match is exact, including case.
std::optional<CellType> ParseCellType(std::string_view name) {
  for (size_t i = 0; i < kCellTypeNames.size(); ++i) {
    if (kCellTypeNames[i] == name) return static_cast<CellType>(i);
  }
  return std::nullopt;
}

// A power of two has a single bit set: 8 & 7 is 0, while 6 & 5 is 4. The lower bound excludes 0,
// negative numbers and 1.
bool IsBlockNumber(long long n) { return n >= 2 && n <= (1LL << 30) && (n & (n - 1)) == 0; }

nlohmann::ordered_json CellModel::ToJson() const {
  nlohmann::ordered_json j;
  j["x"] = x;
  j["y"] = y;
  j["blockNumber"] = blockNumber;
  j["hasCoin"] = hasCoin;
  j["cellType"] = CellTypeName(cellType);
  return j;
}

std::optional<CellModel> CellModel::FromJson(const nlohmann::ordered_json& j, std::string* why) {
  if (!j.is_object()) {
    Fail(why, "a cell is not an object");
    return std::nullopt;
  }
  CellModel c;
  if (!Int(j, "x", c.x, why) || !Int(j, "y", c.y, why) || !Int(j, "blockNumber", c.blockNumber, why))
    return std::nullopt;
  if (!Bool(j, "hasCoin", c.hasCoin, why)) return std::nullopt;
  auto type = j.find("cellType");
  if (type == j.end() || !type->is_string()) {
    Fail(why, "\"cellType\" is missing or not a string");
    return std::nullopt;
  }
  auto parsed = ParseCellType(type->get<std::string>());
  if (!parsed) {
    Fail(why, "unknown cellType \"" + type->get<std::string>() + "\"");
    return std::nullopt;
  }
  c.cellType = *parsed;
  return c;
}

nlohmann::ordered_json CellModel::ToLevelJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  // The skipped values must equal the member defaults in CellModel, because FromLevelJson restores
  // an omitted member from them.
  if (x != 0) j["x"] = x;
  if (y != 0) j["y"] = y;
  if (blockNumber != 0) j["blockNumber"] = blockNumber;
  if (hasCoin) j["hasCoin"] = true;
  if (cellType != CellType::None) j["cellType"] = CellTypeName(cellType);
  return j;
}

std::optional<CellModel> CellModel::FromLevelJson(const nlohmann::ordered_json& j, std::string* why) {
  if (!j.is_object()) {
    Fail(why, "a cell is not an object");
    return std::nullopt;
  }
  CellModel c;
  if (!RecordRead::OptionalInt(j, "x", c.x, why) || !RecordRead::OptionalInt(j, "y", c.y, why) ||
      !RecordRead::OptionalInt(j, "blockNumber", c.blockNumber, why) ||
      !RecordRead::OptionalBool(j, "hasCoin", c.hasCoin, why))
    return std::nullopt;
  // An absent type keeps CellType::None, whereas FromJson refuses the record.
  if (RecordRead::Present(j, "cellType")) {
    const nlohmann::ordered_json& type = j.at("cellType");
    if (!type.is_string()) {
      Fail(why, "\"cellType\" is not a string");
      return std::nullopt;
    }
    auto parsed = ParseCellType(type.get<std::string>());
    if (!parsed) {
      Fail(why, "unknown cellType " + RecordRead::Quoted(type.get<std::string>()));
      return std::nullopt;
    }
    c.cellType = *parsed;
  }
  return c;
}
