/*
 * Turns a level record sent as JSON into the form that is stored, or refuses it with one reason.
 * Normalize reads the top-level members into locals, checks them, then reads and checks the cells
 * one at a time while building their output. The result is a new object made from the checked
 * values, so the input is never modified and members not read here do not pass through. The first
 * failed check ends the work, and no partial record is returned.
 */
#include "gameserver/LevelCheck.h"

#include <array>
#include <set>
#include <string_view>
#include <vector>

namespace gs {

using proto::Json;

namespace {

constexpr int kColumns = 5;
constexpr int kRows = 6;
const std::array<std::string_view, 5> kMissions = {"Score", "MakeNumber", "RemoveTarget", "KeepNumber", "FillCell"};
const std::array<std::string_view, 4> kCellTypes = {"None", "Fixed", "TargetCell", "TargetBlock"};

// Numbers start at 2, so 0, 1 and negatives fail before the bit test. A power of two has a single
// bit set: 8 & 7 is 0, while 6 & 5 is 4.
bool IsPowerOfTwo(std::int32_t n) { return n >= 2 && (n & (n - 1)) == 0; }

template <std::size_t N>
bool Known(const std::array<std::string_view, N>& names, const std::string& name) {
  for (auto n : names) {
    if (n == name) return true;
  }
  return false;
}

// Returns false so that a bool check can report and fail in one statement; a null `why` drops the
// reason.
bool Fail(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return false;
}

// An empty list passes here; Normalize adds the stricter rule for blockRange, while nextNumbers
// may stay empty. Exactly 64 entries are still accepted.
bool CheckList(const Json& record, const char* key, std::vector<std::int32_t>& out, std::string* why) {
  if (!proto::ReadMember(record, key, out, why)) return false;
  for (std::int32_t n : out) {
    if (!IsPowerOfTwo(n)) return Fail(why, std::string(key) + ": " + std::to_string(n) + " is not a block number");
  }
  if (out.size() > 64) return Fail(why, std::string(key) + ": too many entries");
  return true;
}

}  // namespace

std::optional<Json> LevelCheck::Normalize(const Json& record, int level, std::string* why) const {
  if (!record.is_object()) {
    Fail(why, "level data: expected an object");
    return std::nullopt;
  }
  std::int32_t ownLevel = 0, map = 0, hard = 0, targetNumber = 0, targetCount = 0;
  std::string mission;
  std::vector<std::int32_t> blockRange, nextNumbers;
  // The || chain stops at the first failing member, so a later read cannot overwrite its reason in
  // `why`.
  if (!proto::ReadMember(record, "level", ownLevel, why) || !proto::ReadMember(record, "map", map, why) ||
      !proto::ReadMember(record, "hard", hard, why) || !proto::ReadMember(record, "mission", mission, why) ||
      !proto::ReadMember(record, "targetNumber", targetNumber, why) ||
      !proto::ReadMember(record, "targetCount", targetCount, why) || !CheckList(record, "blockRange", blockRange, why) ||
      !CheckList(record, "nextNumbers", nextNumbers, why)) {
    return std::nullopt;
  }
  // An own level of 0 counts as not named. For a save as level 7, a record with 0 or 7 passes and
  // one with 8 is refused.
  if (ownLevel != 0 && ownLevel != level) {
    Fail(why, "level data: names level " + std::to_string(ownLevel) + ", saved as " + std::to_string(level));
    return std::nullopt;
  }
  if (map < 0 || map > config_.mapMax) {
    Fail(why, "map: out of range");
    return std::nullopt;
  }
  if (!Known(kMissions, mission)) {
    Fail(why, "mission: unknown mission \"" + mission + "\"");
    return std::nullopt;
  }
  if (blockRange.empty()) {
    Fail(why, "blockRange: a level needs at least one block number to draw");
    return std::nullopt;
  }
  if (targetNumber < 0 || targetCount < 0) {
    Fail(why, "targets: must not be negative");
    return std::nullopt;
  }
  Json cells = Json::array();
  // Absent or null cells give an empty list, not a refusal.
  if (auto it = record.find("cells"); it != record.end() && !it->is_null()) {
    if (!it->is_array()) {
      Fail(why, "cells: expected a list");
      return std::nullopt;
    }
    std::set<int> seen;
    for (const Json& c : *it) {
      if (!c.is_object()) {
        Fail(why, "cells: expected objects");
        return std::nullopt;
      }
      std::int32_t x = 0, y = 0, blockNumber = 0;
      bool hasCoin = false;
      std::string cellType = "None";
      if (!proto::ReadMember(c, "x", x, why) || !proto::ReadMember(c, "y", y, why) ||
          !proto::ReadMember(c, "blockNumber", blockNumber, why) || !proto::ReadMember(c, "hasCoin", hasCoin, why) ||
          !proto::ReadMember(c, "cellType", cellType, why)) {
        return std::nullopt;
      }
      if (x < 0 || x >= kColumns || y < 0 || y >= kRows) {
        Fail(why, "cells: (" + std::to_string(x) + ", " + std::to_string(y) + ") is off the board");
        return std::nullopt;
      }
      // One index per cell: (4, 0) gives 4 and (0, 1) gives 5. The bounds check must come first,
      // since (5, 0) would also give 5. Duplicates being refused, no more than 30 cells can pass.
      if (!seen.insert(y * kColumns + x).second) {
        Fail(why, "cells: (" + std::to_string(x) + ", " + std::to_string(y) + ") given twice");
        return std::nullopt;
      }
      if (blockNumber != 0 && !IsPowerOfTwo(blockNumber)) {
        Fail(why, "cells: " + std::to_string(blockNumber) + " is not a block number");
        return std::nullopt;
      }
      if (!Known(kCellTypes, cellType)) {
        Fail(why, "cells: unknown cell type \"" + cellType + "\"");
        return std::nullopt;
      }
      // Only TargetBlock requires a number and only Fixed forbids one; None and TargetCell accept
      // either.
      if (cellType == "TargetBlock" && blockNumber == 0) {
        Fail(why, "cells: a target block needs a block number");
        return std::nullopt;
      }
      if (cellType == "Fixed" && blockNumber != 0) {
        Fail(why, "cells: a fixed cell holds no block");
        return std::nullopt;
      }
      Json cell = Json::object();
      proto::WriteMember(cell, "x", x, proto::JsonStyle::Shared);
      proto::WriteMember(cell, "y", y, proto::JsonStyle::Shared);
      proto::WriteMember(cell, "blockNumber", blockNumber, proto::JsonStyle::Shared);
      proto::WriteMember(cell, "hasCoin", hasCoin, proto::JsonStyle::Shared);
      if (cellType != "None") cell["cellType"] = cellType;
      cells.push_back(std::move(cell));
    }
  }
  Json out = Json::object();
  // Writes the requested level, so a record that named none still gets its number.
  proto::WriteMember(out, "level", level, proto::JsonStyle::Shared);
  proto::WriteMember(out, "map", map, proto::JsonStyle::Shared);
  proto::WriteMember(out, "hard", hard, proto::JsonStyle::Shared);
  out["mission"] = mission;
  proto::WriteMember(out, "targetNumber", targetNumber, proto::JsonStyle::Shared);
  proto::WriteMember(out, "targetCount", targetCount, proto::JsonStyle::Shared);
  out["blockRange"] = blockRange;
  out["nextNumbers"] = nextNumbers;
  out["cells"] = std::move(cells);
  return out;
}

}  // namespace gs
