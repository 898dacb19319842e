/*
 * Stateless text helpers: Base64 and MD5 are passed to the engine, while UTF-8 repair and English
 * ordinals are worked out here.
 */
#include "shell/LumMisc.h"

#include "engine/hash.h"

std::string LumMisc::EncodeBase64(std::string_view text) { return eng::Base64Encode(text); }

std::string LumMisc::ByteToString(const std::vector<uint8_t>& bytes) {
  return ByteToString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Copies valid UTF-8 unchanged and puts U+FFFD in place of malformed parts, so the result is
// always valid UTF-8.
std::string LumMisc::ByteToString(std::string_view bytes) {
  static constexpr const char* kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
      out += static_cast<char>(b0);
      ++i;
      continue;
    }
    // Length and the allowed range of the second byte (no overlongs, no surrogates, <= U+10FFFF).
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    }
    // A stray continuation byte, C0, C1 or anything from F5 up cannot start a character, so it is
    // replaced alone.
    if (len == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t good = 1;  // bytes of a valid prefix
    while (good < len && i + good < n) {
      const auto b = static_cast<unsigned char>(bytes[i + good]);
      // Only the second byte has a narrowed range; later ones take any continuation byte.
      const unsigned char min = good == 1 ? lo : 0x80, max = good == 1 ? hi : 0xBF;
      if (b < min || b > max) break;
      ++good;
    }
    if (good == len) {
      out.append(bytes.substr(i, len));
    } else {
      out += kReplacement;  // one replacement per maximal invalid prefix
    }
    // Skips just the valid prefix, so the byte that broke the sequence is read again as a possible
    // start: E2 82 41 gives one replacement, then "A".
    i += good;
  }
  return out;
}

std::string LumMisc::ToOrdinal(int num) {
  // Negative numbers get no suffix.
  if (num < 0) return std::to_string(num);
  const std::string s = std::to_string(num);
  // The last two digits are tested before the last one: 112 gives "112th", while 122 goes on to
  // "122nd".
  switch (num % 100) {
    case 11:
    case 12:
    case 13:
      return s + "th";
    default:
      break;
  }
  switch (num % 10) {
    case 1: return s + "st";
    case 2: return s + "nd";
    case 3: return s + "rd";
    default: return s + "th";
  }
}

std::string LumMisc::Md5Sum(std::string_view text) { return eng::Md5Hex(text); }
