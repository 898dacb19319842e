#pragma once
// The "result" block of every server answer: status 0 is success, anything else a refusal code
// chosen by the server, with a human-readable message.
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/JsonFields.h"

namespace proto {

struct ServerResultModel {
  std::int32_t status = 0;
  std::string message;

  bool IsOk() const { return status == 0; }

  // Plain style: {"status":N,"message":"…"}.
  Json ToJson() const;
  // No value (and why) when `j` is not an object or a member has the wrong type.
  static std::optional<ServerResultModel> FromJson(const Json& j, std::string* why = nullptr);
};

}  // namespace proto
