#pragma once
// Base64 (RFC 4648, standard alphabet, padded), MD5 (RFC 1321) and SHA-256, all through OpenSSL.
#include <optional>
#include <string>
#include <string_view>

namespace eng {

std::string Base64Encode(std::string_view bytes);
// No value for anything but canonical padded Base64 (no whitespace, padding only at the end).
std::optional<std::string> Base64Decode(std::string_view text);
// 32 lower-case hex digits; empty (logged) if the digest is unavailable.
std::string Md5Hex(std::string_view bytes);
// 64 lower-case hex digits; empty (logged) if the digest is unavailable.
std::string Sha256Hex(std::string_view bytes);

}  // namespace eng
