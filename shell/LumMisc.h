#pragma once
// Text and hash helpers shared by the screens and the server client.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class LumMisc {
 public:
  // Standard padded Base64 of the text's UTF-8 bytes.
  static std::string EncodeBase64(std::string_view text);
  // The bytes as UTF-8 text; each malformed sequence becomes U+FFFD, so the result is always
  // valid UTF-8 for the text renderer.
  static std::string ByteToString(const std::vector<uint8_t>& bytes);
  static std::string ByteToString(std::string_view bytes);
  // English ordinal: "1st", "2nd", "3rd", "4th", "11th", "121st"; negative numbers print plainly.
  static std::string ToOrdinal(int num);
  // MD5 of the text's UTF-8 bytes as 32 lower-case hex digits.
  static std::string Md5Sum(std::string_view text);
};
