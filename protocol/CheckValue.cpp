/*
 * Computes an MD5 digest with OpenSSL, spells it as hex and reverses the text. The digest covers
 * the exact characters passed in, so "10" and "10.0" give different check values.
 */
#include "protocol/CheckValue.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace proto {

std::string Md5Hex(std::string_view bytes) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
    // CheckValue passes this empty string on, so callers see a failure as an empty result.
    return {};
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0F]);
  }
  return hex;
}

std::string CheckValue(std::string_view scoreText) {
  std::string hex = Md5Hex(scoreText);
  std::reverse(hex.begin(), hex.end());
  return hex;
}

}  // namespace proto
