/*
 * Converts bytes to padded Base64 through OpenSSL and decodes it with a strict reader of its own.
 * The decoder works in groups of four characters and gives no value at the first irregularity, so
 * one byte string has exactly one accepted text.
 */
#include "protocol/Base64.h"

#include <openssl/evp.h>

#include <climits>

namespace proto {

std::string Base64Encode(std::string_view bytes) {
  if (bytes.empty()) return {};
  // EVP_EncodeBlock takes and returns int. This limit keeps the 4/3 larger output within INT_MAX;
  // longer input gives an empty string.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX / 4 * 3)) return {};
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  // The NUL that EVP_EncodeBlock appends lands on the string's own terminator, so no extra byte is
  // reserved.
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return out;
}

namespace {

int SextetOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::string> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // An "=" anywhere else falls through to SextetOf and is refused, as in "A===".
      if (c == '=' && last && k >= 4 - padding) {
        v[k] = 0;
        continue;
      }
      v[k] = SextetOf(c);
      if (v[k] < 0) return std::nullopt;
    }
    const unsigned triple = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
    out.push_back(static_cast<char>((triple >> 16) & 0xFF));
    // "TQ==" has two padding characters and yields only the byte "M".
    if (!last || padding < 2) out.push_back(static_cast<char>((triple >> 8) & 0xFF));
    if (!last || padding < 1) out.push_back(static_cast<char>(triple & 0xFF));
    // Canonical form only: the bits that padding drops must be zero.
    if (last && padding == 2 && (v[1] & 0x0F) != 0) return std::nullopt;
    // "TWE=" passes, but "TWF=" has a dropped bit set and is refused.
    if (last && padding == 1 && (v[2] & 0x03) != 0) return std::nullopt;
  }
  return out;
}

}  // namespace proto
