/*
 * Converts bytes to Base64 text and back and computes hexadecimal digests, with OpenSSL doing the
 * actual work. Both Base64 directions walk the input slice by slice and append to one output
 * string, which is grown before each OpenSSL call and then trimmed to what was written. The two
 * digest functions differ only in the algorithm and the name used in the log; one helper does
 * their work. Nothing is kept between calls, so they need no set-up or order.
 */
#include "engine/hash.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "engine/log.h"

namespace eng {
namespace {
// EVP_EncodeBlock and EVP_DecodeBlock take int lengths: large inputs go through in slices.
constexpr size_t kEncodeSlice = 3 * 1024 * 1024;
// Slices hold whole groups, 3 bytes when encoding and 4 characters when decoding, so padding can
// only arise in the last slice and no group is split.
constexpr size_t kDecodeSlice = 4 * 1024 * 1024;

bool IsBase64Char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}
}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t at = 0; at < bytes.size(); at += kEncodeSlice) {
    const size_t n = std::min(kEncodeSlice, bytes.size() - at);
    const size_t start = out.size();
    out.resize(start + (n + 2) / 3 * 4 + 1);  // EVP_EncodeBlock writes a terminating NUL
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + start),
                                        reinterpret_cast<const unsigned char*>(bytes.data() + at), static_cast<int>(n));
    out.resize(start + static_cast<size_t>(written));
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  // "QQ==" gives 2 and "QUI=" gives 1. An equals sign anywhere else fails the alphabet check
  // below, so "====" is refused.
  if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  for (size_t i = 0; i < text.size() - padding; ++i)
    if (!IsBase64Char(static_cast<unsigned char>(text[i]))) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t at = 0; at < text.size(); at += kDecodeSlice) {
    const size_t n = std::min(kDecodeSlice, text.size() - at);
    const size_t start = out.size();
    // Four characters make three bytes: "QQ==" yields 3 here and loses 2 at the end. Empty text
    // skips the loop and gives an empty string, not nullopt.
    out.resize(start + n / 4 * 3);
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data() + start),
                                        reinterpret_cast<const unsigned char*>(text.data() + at), static_cast<int>(n));
    if (written < 0) return std::nullopt;
    out.resize(start + static_cast<size_t>(written));
  }
  // EVP_DecodeBlock counts the padding as zero bytes.
  out.resize(out.size() - padding);
  return out;
}

namespace {
// The digest of `bytes` as lower-case hex; empty (logged) when the digest is unavailable.
std::string DigestHex(const EVP_MD* md, const char* what, std::string_view bytes) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!context || !md || EVP_DigestInit_ex(context.get(), md, nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
    LogError(std::string(what) + " is not available");
    return std::string();
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0x3c gives '3', then 'c'.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}
}  // namespace

std::string Md5Hex(std::string_view bytes) { return DigestHex(EVP_md5(), "Md5Hex: MD5", bytes); }

std::string Sha256Hex(std::string_view bytes) { return DigestHex(EVP_sha256(), "Sha256Hex: SHA-256", bytes); }

}  // namespace eng
