/*
 * Checks the guards ParseOutsideJson applies to text from outside: a size limit, a nesting limit
 * of 64 and the refusal of invalid JSON, with the reason handed back through an optional string.
 */
#include "protocol/JsonInput.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Nested(2, '[', ']') gives "[[]]", so depth is the number of levels open at once.
std::string Nested(int depth, char open, char close) {
  return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonInput, RefusesDeepNestingBeforeParsing) {
  std::string why;
  EXPECT_TRUE(proto::ParseOutsideJson(Nested(64, '[', ']'), &why).has_value());
  EXPECT_FALSE(proto::ParseOutsideJson(Nested(65, '[', ']'), &why).has_value());
  EXPECT_EQ(why, "nested deeper than 64");
  // A million unclosed brackets are refused without recursion or a parse.
  EXPECT_FALSE(proto::ParseOutsideJson(std::string(1000000, '{'), &why).has_value());
}

TEST(JsonInput, BracketsInsideStringsDoNotCount) {
  const std::string text = "{\"a\":\"" + Nested(200, '[', ']') + "\\\"[[[\"}";
  auto doc = proto::ParseOutsideJson(text);
  ASSERT_TRUE(doc.has_value());
  // 400 nested brackets, the escaped quote as one character and three more brackets make 404.
  // Taking the escaped quote for the end of the string would expose those last three.
  EXPECT_EQ((*doc)["a"].get<std::string>().size(), 404u);
}

TEST(JsonInput, RefusesOversizedAndInvalidText) {
  std::string why;
  proto::JsonLimits small;
  small.maxBytes = 8;
  EXPECT_FALSE(proto::ParseOutsideJson("[1,2,3,4,5]", &why, small).has_value());
  EXPECT_EQ(why, "too large: 11 bytes (limit 8)");
  for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "nul"}) {
    EXPECT_FALSE(proto::ParseOutsideJson(bad, &why).has_value()) << bad;
    EXPECT_EQ(why, "not valid JSON") << bad;
  }
}

}  // namespace
