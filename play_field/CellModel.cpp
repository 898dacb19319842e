/*
 * Converts a cell to a JSON object and back. ToJson writes five fields, and FromJson requires all
 * five with the right JSON type, stopping at the first that fails and putting the reason in `why`
 * if given. The power-of-two rule for block numbers stands apart in IsBlockNumber.
 */
#include "play_field/CellModel.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

// Indexed by the enum's numeric value, so the order must match CellType. The names are also what
// the JSON stores: changing one makes existing data unreadable.
constexpr std::array<std::string_view, 4> kCellTypeNames = {"None", "Fixed", "TargetCell", "TargetBlock"};

// Returns false so that a check can report and leave in one statement.
bool Fail(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return false;
}

// A JSON integer that fits an int.
bool ReadInt(const nlohmann::ordered_json& j, const char* key, int& out, std::string* why) {
  auto it = j.find(key);
  if (it == j.end()) return Fail(why, std::string("missing \"") + key + "\"");
  if (!it->is_number_integer()) return Fail(why, std::string("\"") + key + "\" is not an integer");
  // An unsigned value too big for long long is clamped first; cast directly, 2^64 - 1 would turn
  // into -1 and pass the range check below.
  long long v = it->is_number_unsigned() ? static_cast<long long>(std::min<unsigned long long>(
                                               it->get<unsigned long long>(), std::numeric_limits<long long>::max()))
                                         : it->get<long long>();
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    return Fail(why, std::string("\"") + key + "\" is out of range");
  out = static_cast<int>(v);
  return true;
}

}  // namespace

// A value outside the table is written as "None".
std::string CellTypeName(CellType type) {
  auto i = static_cast<size_t>(type);
  return i < kCellTypeNames.size() ? std::string(kCellTypeNames[i]) : std::string("None");
}

std::optional<CellType> ParseCellType(std::string_view name) {
  for (size_t i = 0; i < kCellTypeNames.size(); ++i) {
    if (kCellTypeNames[i] == name) return static_cast<CellType>(i);
  }
  return std::nullopt;
}

// A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is 64. The
// range leaves out 1 and ends at 2^30, which still fits an int.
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
  // The chain stops at the first failure, so `why` names that field and is not overwritten.
  if (!ReadInt(j, "x", c.x, why) || !ReadInt(j, "y", c.y, why) || !ReadInt(j, "blockNumber", c.blockNumber, why))
    return std::nullopt;
  auto coin = j.find("hasCoin");
  if (coin == j.end() || !coin->is_boolean()) {
    Fail(why, "\"hasCoin\" is missing or not a boolean");
    return std::nullopt;
  }
  c.hasCoin = coin->get<bool>();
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
