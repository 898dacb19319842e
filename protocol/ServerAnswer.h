#pragma once
// Reading and writing the answer envelope: a JSON object with "result" (a ServerResultModel)
// and, on success, the endpoint's data keys beside it.
#include <optional>
#include <string>
#include <string_view>

#include "protocol/JsonFields.h"
#include "protocol/ServerResultModel.h"

namespace proto {

class ServerAnswer {
 public:
  // The success test: an answer is present and non-empty, parses as a JSON object, has "result",
  // that value is not null and reads as a ServerResultModel with IsOk. Returns the whole answer
  // object on success. On failure returns nothing, sets `why`, and fills `result` whenever a
  // result block could be read (so a refusal's message can be logged).
  static std::optional<Json> Read(const std::optional<std::string>& text, ServerResultModel* result = nullptr,
                                  std::string* why = nullptr);

  // {"result":{"status":0,"message":""}} followed by the data keys of `data` (an object or null).
  static Json Ok(const Json& data = Json());
  // {"result":{"status":status,"message":message}}.
  static Json Refusal(int status, std::string message);
};

}  // namespace proto
