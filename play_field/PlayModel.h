#pragma once
// The saved endless game: the board and the counters of one game, stored as JSON text under
// "GAME_STATUS" after every new block and at death. Every member is always written, in this
// order; reading accepts only a record that could have been written by a game.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/CellModel.h"

struct PlayModel {
  bool isLive = true;              // false once saved by the death sequence
  std::vector<CellModel> cells;    // occupied cells in cell index order
  int nextBlock = 2;               // the falling block's number, else the next number
  int score = 0;
  int maxNumber = 2;
  int speed = 10;
  int selectedLane = 2;
  bool isPreviewEnabled = false;
  int continueCount = 0;           // revives used

  bool operator==(const PlayModel&) const = default;

  nlohmann::ordered_json ToJson() const;
  std::string ToJsonText() const;  // compact, as stored
  // Parses a stored record. No value, with a log line saying why, when the text is not JSON, a
  // member is missing or has the wrong type, a block number is not a power of two >= 2, the
  // lane or a cell is off the board, a cell appears twice, or a counter is negative. A next
  // number below 2 is accepted (the restore raises it to 2).
  static std::optional<PlayModel> Parse(const std::string& text);
  static std::optional<PlayModel> FromJson(const nlohmann::ordered_json& j, std::string* why = nullptr);
};
