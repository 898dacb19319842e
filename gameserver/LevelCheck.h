#pragma once
// Checks a stage record before it is stored and rewrites it in the level-file form (members in
// record order, defaults omitted, unknown members dropped). A stored level has every cell on the
// 5 × 6 board at most once, block numbers 0 or powers of two, a known mission, at least one
// number to draw, and a map and level number in range.
#include <optional>
#include <string>

#include "gameserver/ServerConfig.h"
#include "protocol/JsonFields.h"

namespace gs {

class LevelCheck {
 public:
  explicit LevelCheck(const ServerConfig& config) : config_(config) {}

  // The normalised record, or no value with the reason in `why`. `level` is the number the
  // request names; the record's own "level" must match it when present.
  std::optional<proto::Json> Normalize(const proto::Json& record, int level, std::string* why) const;

 private:
  const ServerConfig& config_;
};

}  // namespace gs
