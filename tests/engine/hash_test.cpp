/*
 * Checks Base64 in both directions and the MD5 and SHA-256 hex digests against known values.
 * Decoding returns an optional, so malformed text is told apart from an empty result. Generated
 * inputs add the full byte range and a size of several megabytes.
 */
#include "engine/hash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HashBase64, Rfc4648VectorsBothWays) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(eng::Base64Encode(c.bytes), c.text);
    EXPECT_EQ(eng::Base64Decode(c.text), std::string(c.bytes)) << c.text;
  }
  // Every byte value, with the alphabet's two last characters, survives a round trip.
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(eng::Base64Decode(eng::Base64Encode(all)), all);
  // The bits 11111011 11111111 split into 62, 63 and a zero-padded 60, giving +, / and 8, then one
  // = for the missing third byte.
  EXPECT_EQ(eng::Base64Encode("\xfb\xff"), "+/8=");
  EXPECT_EQ(eng::Base64Encode("{\"userId\":\"abc\"}"), "eyJ1c2VySWQiOiJhYmMifQ==");
}

TEST(HashBase64, MalformedTextHasNoValue) {
  for (const char* text : {"Zg", "Zg=", "Zm9v=", "Z===", "====", "Zg==Zg==", "Zm9v\n", " Zm9v", "Zm*v", "Zm=v"})
    EXPECT_FALSE(eng::Base64Decode(text).has_value()) << text;
}

TEST(HashBase64, LargeInputCrossesTheInternalSlices) {
  std::string bytes(4 * 1024 * 1024 + 1, '\0');
  // The i / 977 term shifts the pattern, which would otherwise repeat after 256 bytes, so a lost
  // or swapped slice changes the data.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + i / 977);
  const std::string text = eng::Base64Encode(bytes);
  // 4194305 bytes make 1398102 groups, the last one holding two bytes, so 5592408 characters.
  EXPECT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
  EXPECT_EQ(eng::Base64Decode(text), bytes);
}

TEST(HashMd5, Rfc1321Vectors) {
  const struct {
    const char* bytes;
    const char* hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(eng::Md5Hex(c.bytes), c.hex) << c.bytes;
  EXPECT_EQ(eng::Md5Hex(std::string("a\0b", 3)), eng::Md5Hex(std::string("a\0b", 3)));
  // The explicit length keeps the zero byte; a digest that stopped there would equal that of "a".
  EXPECT_NE(eng::Md5Hex(std::string("a\0b", 3)), eng::Md5Hex("a"));
}

}  // namespace

TEST(HashSha256, Fips180Vectors) {
  EXPECT_EQ(eng::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(eng::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 bytes plus at least 9 of padding and length exceed one 64-byte block, so a second
  // block is hashed.
  EXPECT_EQ(eng::Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}
