#pragma once
// The check value "c" a round result carries: the MD5 of the exact score text, as 32 lower-case
// hex digits, read backwards. The server recomputes it from the "score" it receives.
#include <string>
#include <string_view>

namespace proto {

// 32 lower-case hex digits of the MD5 digest of the bytes; empty if the digest is unavailable.
std::string Md5Hex(std::string_view bytes);
// Md5Hex reversed: CheckValue("abc") == "27f71e82d7f3696d0bf42dc389051009".
std::string CheckValue(std::string_view scoreText);

}  // namespace proto
