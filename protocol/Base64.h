#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding), the encoding of the request field "params".
#include <optional>
#include <string>
#include <string_view>

namespace proto {

std::string Base64Encode(std::string_view bytes);
// No value for anything but canonical padded Base64: no whitespace, no other alphabet, padding
// only at the end and only as much as the length needs.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace proto
