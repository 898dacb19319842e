/*
 * Turns a saved game into JSON text and back. Writing has two forms, a JSON tree and a faster
 * hand-written text, which must produce the same members in the same order. Reading goes from
 * Parse, which handles raw text and logs failures, to FromJson, which checks types first, then
 * single values, then the cells. A record is taken whole or refused whole: the first failed check
 * yields nullopt and a reason.
 */
#include "play_field/PlayModel.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

#include "engine/log.h"
#include "protocol/RecordRead.h"
#include "player/Define.h"
#include "protocol/JsonInput.h"

namespace {

using RecordRead::Fail;

bool NotNegative(int v, const char* key, std::string* why) {
  return v >= 0 || Fail(why, std::string("\"") + key + "\" is negative");
}

}  // namespace

nlohmann::ordered_json PlayModel::ToJson() const {
  // The ordered type keeps members in the order they are assigned, so this order is part of the
  // text. A member added here also has to be added at the same place in ToJsonText and read in
  // FromJson.
  nlohmann::ordered_json j;
  j["isLive"] = isLive;
  // Created explicitly so that an empty board still writes "cells":[]; without the member,
  // FromJson would refuse the record.
  j["cells"] = nlohmann::ordered_json::array();
  for (const CellModel& c : cells) j["cells"].push_back(c.ToJson());
  j["nextBlock"] = nextBlock;
  j["score"] = score;
  j["maxNumber"] = maxNumber;
  j["speed"] = speed;
  j["selectedLane"] = selectedLane;
  j["isPreviewEnabled"] = isPreviewEnabled;
  j["continueCount"] = continueCount;
  return j;
}

std::string PlayModel::ToJsonText() const {
  // Written by hand into a buffer sized for the longest text: the record is saved after every
  // block, and building the JSON tree first cost several times the store's own write. Same text
  // as ToJson().dump() (a test holds it).
  // Bounds with room to spare: the members' names and marks take 129 characters, a cell's 68
  // (with its comma and "TargetBlock"), an int at most 11 ("-2147483648").
  constexpr size_t kIntChars = 11;
  constexpr size_t kRecordChars = 140 + 6 * kIntChars;
  constexpr size_t kCellChars = 72 + 3 * kIntChars;
  // Room is reserved once: 206 characters for the record and 105 per cell, so a full board of 30
  // cells takes 3356.
  std::string out(kRecordChars + cells.size() * kCellChars, '\0');
  char* p = out.data();
  // Neither this helper nor `number` looks at the end of the buffer, so a new member or a longer
  // cell type name needs the bounds above raised first.
  auto add = [&p](std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    p += text.size();
  };
  // std::to_chars writes no terminating zero and returns the position after the last digit, where
  // the next piece starts.
  auto number = [&p](int v) { p = std::to_chars(p, p + kIntChars, v).ptr; };
  auto flag = [&add](bool b) { add(b ? std::string_view("true") : std::string_view("false")); };
  add("{\"isLive\":");
  flag(isLive);
  add(",\"cells\":[");
  for (size_t i = 0; i < cells.size(); ++i) {
    const CellModel& c = cells[i];
    // The comma goes in front of each cell but the first, so no trailing comma has to be removed.
    add(i ? ",{\"x\":" : "{\"x\":");
    number(c.x);
    add(",\"y\":");
    number(c.y);
    add(",\"blockNumber\":");
    number(c.blockNumber);
    add(",\"hasCoin\":");
    flag(c.hasCoin);
    add(",\"cellType\":\"");
    // The name is copied without JSON escaping, so cell type names must stay free of quotes,
    // backslashes and control characters.
    add(CellTypeNameView(c.cellType));
    add("\"}");
  }
  add("],\"nextBlock\":");
  number(nextBlock);
  add(",\"score\":");
  number(score);
  add(",\"maxNumber\":");
  number(maxNumber);
  add(",\"speed\":");
  number(speed);
  add(",\"selectedLane\":");
  number(selectedLane);
  add(",\"isPreviewEnabled\":");
  flag(isPreviewEnabled);
  add(",\"continueCount\":");
  number(continueCount);
  add("}");
  // Cuts off the unused part of the estimate; the text ends where the write position stopped.
  out.resize(static_cast<size_t>(p - out.data()));
  return out;
}

// Failures of either stage end in one log line with the reason, and the caller just sees nullopt.
std::optional<PlayModel> PlayModel::Parse(const std::string& text) {
  std::string why;
  std::optional<PlayModel> model;
  if (std::optional<nlohmann::ordered_json> j = proto::ParseOutsideJson(text, &why)) {
    model = FromJson(*j, &why);
  } else if (why == "not valid JSON") {
    // Only the parser's general message is reworded; its other reasons reach the log unchanged.
    why = "not JSON";
  }
  if (!model) eng::LogError("PlayModel: the saved game is unreadable (" + why + ")");
  return model;
}

std::optional<PlayModel> PlayModel::FromJson(const nlohmann::ordered_json& j, std::string* why) {
  if (!j.is_object()) {
    Fail(why, "not an object");
    return std::nullopt;
  }
  // Filled locally and returned only after the last check, so a caller never sees a half-read
  // game.
  PlayModel m;
  if (!RecordRead::Bool(j, "isLive", m.isLive, why)) return std::nullopt;
  auto cells = j.find("cells");
  if (cells == j.end() || !cells->is_array()) {
    Fail(why, "\"cells\" is missing or not an array");
    return std::nullopt;
  }
  if (!RecordRead::Int(j, "nextBlock", m.nextBlock, why) || !RecordRead::Int(j, "score", m.score, why) ||
      !RecordRead::Int(j, "maxNumber", m.maxNumber, why) || !RecordRead::Int(j, "speed", m.speed, why) ||
      !RecordRead::Int(j, "selectedLane", m.selectedLane, why) ||
      !RecordRead::Bool(j, "isPreviewEnabled", m.isPreviewEnabled, why) ||
      !RecordRead::Int(j, "continueCount", m.continueCount, why))
    return std::nullopt;

  // Values below 2 pass here as they are, since they stand for no block; from 2 up the number must
  // be a power of two, so 8 passes and 6 is refused. maxNumber below gets no such exception.
  if (m.nextBlock >= 2 && !IsBlockNumber(m.nextBlock)) {
    Fail(why, "nextBlock " + std::to_string(m.nextBlock) + " is not a power of two");
    return std::nullopt;
  }
  if (!IsBlockNumber(m.maxNumber)) {
    Fail(why, "maxNumber " + std::to_string(m.maxNumber) + " is not a power of two >= 2");
    return std::nullopt;
  }
  if (m.selectedLane < 0 || m.selectedLane >= Define::BOARD_X) {
    Fail(why, "selectedLane " + std::to_string(m.selectedLane) + " is off the board");
    return std::nullopt;
  }
  if (!NotNegative(m.score, "score", why) || !NotNegative(m.speed, "speed", why) ||
      !NotNegative(m.continueCount, "continueCount", why))
    return std::nullopt;

  std::vector<bool> taken(Define::BOARD_X * Define::BOARD_Y, false);
  for (const auto& cj : *cells) {
    std::string cellWhy;
    std::optional<CellModel> c = CellModel::FromJson(cj, &cellWhy);
    if (!c) {
      Fail(why, "cell: " + cellWhy);
      return std::nullopt;
    }
    std::string where = "(" + std::to_string(c->x) + ", " + std::to_string(c->y) + ")";
    // Must come before the index is computed: on a board five wide, an x of 7 in row 0 would
    // otherwise land on the flag of cell (2, 1).
    if (c->x < 0 || c->x >= Define::BOARD_X || c->y < 0 || c->y >= Define::BOARD_Y) {
      Fail(why, "cell " + where + " is off the board");
      return std::nullopt;
    }
    if (!IsBlockNumber(c->blockNumber)) {
      Fail(why, "cell " + where + " holds " + std::to_string(c->blockNumber) + ", not a power of two >= 2");
      return std::nullopt;
    }
    // Cells are numbered row by row, so with five columns (2, 3) becomes 3 * 5 + 2 = 17.
    size_t index = static_cast<size_t>(c->y * Define::BOARD_X + c->x);
    // Two blocks on one cell refuse the whole record; neither the first nor the last one wins.
    if (taken[index]) {
      Fail(why, "cell " + where + " appears twice");
      return std::nullopt;
    }
    taken[index] = true;
    m.cells.push_back(*c);
  }
  return m;
}
