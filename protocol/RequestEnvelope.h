#pragma once
// The request envelope of every game-server call and of the play log: the parameter object as
// compact JSON, UTF-8, standard Base64 with padding, sent as the only field "params" of an
// application/x-www-form-urlencoded POST body.
#include <optional>
#include <string>
#include <string_view>

#include "protocol/JsonFields.h"
#include "protocol/JsonInput.h"

namespace proto {

class RequestEnvelope {
 public:
  // The value of the form field "params": Base64 of the compact JSON text.
  static std::string ParamsValue(const Json& params);
  // The whole form body: "params=" followed by the form-encoded ParamsValue.
  static std::string FormBody(const Json& params);

  // Reverses FormBody. Refuses (no value, reason in `why`) bad form encoding, a missing or
  // repeated "params" field, bad Base64, text that is not UTF-8 JSON within `limits`, and a
  // top level that is not an object. Other form fields are ignored.
  static std::optional<Json> Decode(std::string_view body, std::string* why = nullptr, const JsonLimits& limits = {});

  // application/x-www-form-urlencoded: unreserved characters stay, space becomes "+", every other
  // byte becomes "%XX".
  static std::string FormEncode(std::string_view text);
  // No value for a "%" not followed by two hex digits.
  static std::optional<std::string> FormDecode(std::string_view text);
};

}  // namespace proto
