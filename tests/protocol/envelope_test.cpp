/*
 * Checks the layers of a request body and the helpers under them. FormBody turns a JSON object
 * into text, encodes it as Base64, form-encodes that and puts "params=" in front. Decode undoes
 * the layers in reverse and names the one that failed. The Base64 and check value helpers are
 * tested on their own first, so a failure there points below the envelope.
 */
#include <gtest/gtest.h>

#include <string>

#include "protocol/Base64.h"
#include "protocol/CheckValue.h"
#include "protocol/RequestEnvelope.h"

namespace {

using proto::Json;
using proto::RequestEnvelope;

TEST(Base64, RoundTripsAndRefusesNonCanonicalText) {
  // The lengths leave remainders of 0, 1 and 2 when divided by three, which covers each padding
  // form. The explicit length 3 keeps the zero byte, where a plain C string would end.
  for (std::string bytes : {std::string(), std::string("f"), std::string("fo"), std::string("foo"),
                            std::string("\xff\x00\xfe", 3), std::string("{\"a\":1}")}) {
    auto back = proto::Base64Decode(proto::Base64Encode(bytes));
    ASSERT_TRUE(back.has_value()) << bytes;
    EXPECT_EQ(*back, bytes);
  }
  EXPECT_EQ(proto::Base64Encode("foob"), "Zm9vYg==");
  // Covers wrong length, a space, text after the padding, padding in the middle and a foreign
  // character. In "Zm9vYh==" the last letter h stands for 100001, and its low four bits belong to
  // no byte. Only g, 100000, leaves them zero, so each byte string has a single accepted spelling.
  for (const char* bad : {"Zm9vYg=", "Zm9v Yg==", "Zm9vYg==Zm9v", "Zm=vYg==", "Zm9vYh==", "Zm9-", "====", "Z==="}) {
    EXPECT_FALSE(proto::Base64Decode(bad).has_value()) << bad;
  }
}

TEST(CheckValue, IsTheReversedMd5OfTheExactText) {
  EXPECT_EQ(proto::Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // The same digest read backwards, character by character: it ends in 7f72 and the check value
  // starts with 27f7.
  EXPECT_EQ(proto::CheckValue("abc"), "27f71e82d7f3696d0bf42dc389051009");
  // One character more changes everything; the empty list has its own value.
  EXPECT_NE(proto::CheckValue("[4,16,8]"), proto::CheckValue("[4,16,8 ]"));
  EXPECT_EQ(proto::CheckValue("[]").size(), 32u);
}

TEST(RequestEnvelope, SingleIntegerObjectRoundTripsThroughTheForm) {
  Json params = Json::object();
  params["score"] = 1234;
  const std::string body = RequestEnvelope::FormBody(params);
  // Searching backwards from position 0 can match only there, so this is a prefix test. The prefix
  // is 7 characters long, hence substr(7) below.
  ASSERT_EQ(body.rfind("params=", 0), 0u);
  EXPECT_EQ(body.find('&'), std::string::npos);
  auto value = RequestEnvelope::FormDecode(body.substr(7));
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(proto::Base64Decode(*value).value_or(""), "{\"score\":1234}");
  auto decoded = RequestEnvelope::Decode(body);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, params);
}

TEST(RequestEnvelope, KeepsFieldOrderAndUnicodeAndEscapesBase64Characters) {
  Json params = Json::object();
  params["zeta"] = "이름 ü";
  params["alpha"] = -5;
  params["list"] = "[4,16,8]";
  const std::string body = RequestEnvelope::FormBody(params);
  // "+", "/" and "=" of Base64 never appear raw in the form body.
  for (char c : body.substr(7)) EXPECT_TRUE(c != '+' && c != '/' && c != '=') << body;
  auto decoded = RequestEnvelope::Decode(body);
  ASSERT_TRUE(decoded.has_value());
  // Comparing the dumped text covers field order as well as values. Alphabetical order would put
  // "alpha" first.
  EXPECT_EQ(decoded->dump(), params.dump());
  EXPECT_EQ(decoded->begin().key(), "zeta");
}

TEST(RequestEnvelope, RefusesEveryBrokenLayer) {
  // Wraps raw text in sound Base64 and form layers, so that only the innermost layer is at fault.
  // Broken JSON could not be built as a Json value for FormBody.
  auto paramsOf = [](const std::string& raw) { return "params=" + RequestEnvelope::FormEncode(proto::Base64Encode(raw)); };
  struct Case {
    std::string body;
    std::string why;
  } cases[] = {
      {"", "no params field"},
      {"other=1", "no params field"},
      {"params=%zz", "bad form encoding"},
      {"params=abc%", "bad form encoding"},
      {paramsOf("{}") + "&" + paramsOf("{}"), "params given twice"},
      {"params=not*base64", "params is not Base64"},
      {paramsOf("{\"a\":"), "params not valid JSON"},
      {paramsOf("[1,2]"), "params is not a JSON object"},
      {paramsOf("17"), "params is not a JSON object"},
      {paramsOf("{\"name\":\"\xff\xfe\"}"), "params not valid JSON"},
      {paramsOf(std::string(100, '[') + std::string(100, ']')), "params nested deeper than 64"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(RequestEnvelope::Decode(c.body, &why).has_value()) << c.body;
    // The reason is compared as a whole, so rewording a message in Decode means changing the table
    // too.
    EXPECT_EQ(why, c.why) << c.body;
  }
  proto::JsonLimits small;
  small.maxBytes = 16;
  std::string why;
  // The JSON text alone is 24 bytes, over the limit of 16.
  EXPECT_FALSE(RequestEnvelope::Decode(paramsOf("{\"a\":\"0123456789abcdef\"}"), &why, small).has_value());
  EXPECT_NE(why.find("too large"), std::string::npos) << why;
}

}  // namespace
