/*
 * Formats whole numbers with FormatN0 and doubles with FormatNumber, and compares the text
 * exactly. Digit groups are split by the separator in eng::Device(), which is global, so the
 * fixture saves it before each test and puts it back afterwards. The tables are written with
 * commas and rely on that being the separator when a test starts.
 */
#include "engine/number_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "engine/device_info.h"
#include "engine/log.h"

namespace {

// Restores the device separator the test changes.
class NumberFormatTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = eng::Device().groupSeparator; }
  void TearDown() override { eng::Device().groupSeparator = saved_; }
  std::string saved_;
};

TEST_F(NumberFormatTest, N0GroupsThreeDigitsWithTheDeviceSeparator) {
  // LLONG_MIN has no positive counterpart in a long long, so its row catches a formatter that gets
  // the digits by negating the value.
  const struct {
    long long value;
    const char* grouped;
    const char* plain;
  } cases[] = {
      {0, "0", "0"},
      {7, "7", "7"},
      {999, "999", "999"},
      {1000, "1,000", "1000"},
      {-1000, "-1,000", "-1000"},
      {123456, "123,456", "123456"},
      {1234567, "1,234,567", "1234567"},
      {-12345, "-12,345", "-12345"},
      {LLONG_MAX, "9,223,372,036,854,775,807", "9223372036854775807"},
      {LLONG_MIN, "-9,223,372,036,854,775,808", "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eng::FormatN0(c.value, true), c.grouped);
    EXPECT_EQ(eng::FormatN0(c.value, false), c.plain);
  }
  eng::Device().groupSeparator = ".";
  EXPECT_EQ(eng::FormatN0(1234567, true), "1.234.567");
  EXPECT_EQ(eng::FormatNumber(1234.5, "N1", true), "1.234.5") << "the decimal point stays '.'";
  eng::Device().groupSeparator = "\xE2\x80\xAF";  // a narrow no-break space
  // The literal is split because a hex escape takes every hex digit after it, and would swallow
  // the zeros.
  EXPECT_EQ(eng::FormatN0(-1000, true), "-1\xE2\x80\xAF" "000");
}

TEST_F(NumberFormatTest, FormatsRoundHalfAwayFromZeroOnTheExactValue) {
  // Grouping shows up with the N formats alone: F0, D2 and "0" print plain digits though their
  // rows pass true. The number after D is a minimum count of digits, without the sign, so -7 with
  // D3 gives -007 and 12345 with D2 is not shortened. D rounds before it pads, which turns 59.6
  // into 60.
  const struct {
    double value;
    const char* format;
    bool group;
    const char* text;
  } cases[] = {
      {1234.5, "N0", true, "1,235"},
      {1234.5, "N0", false, "1235"},
      {2.5, "N0", true, "3"},
      {-2.5, "N0", true, "-3"},
      {0.125, "N2", true, "0.13"},        // an exact half rounds away from zero
      {1.005, "N2", true, "1.00"},        // 1.005 is just below 1.005 as a double
      {0.1, "N1", true, "0.1"},
      {999.96, "N1", true, "1,000.0"},    // the carry reaches a new group
      {-999999.5, "N0", true, "-1,000,000"},
      {1234567.891, "N2", true, "1,234,567.89"},
      {1234567.891, "N2", false, "1234567.89"},
      {12.0, "N", true, "12.00"},
      {-0.4, "N0", true, "0"},            // no sign on a zero result
      {-0.0, "N2", true, "0.00"},
      {3.14159, "F3", true, "3.142"},
      {31415.9, "F0", true, "31416"},
      {7, "D", true, "7"},
      {7, "D2", true, "07"},
      {-7, "D3", true, "-007"},
      {12345, "D2", true, "12345"},
      {59.6, "D2", true, "60"},
      {1234567, "0", true, "1234567"},
      {2.5, "0", true, "3"},
      {2.345, "0.00", true, "2.35"},      // 2.345 is just above 2.345 as a double
      {1e20, "N0", true, "100,000,000,000,000,000,000"},
      {1e-20, "N2", true, "0.00"},
      {0.5e-15, "N15", true, "0.000000000000001"},
      {std::nan(""), "N0", true, "NaN"},
      {std::numeric_limits<double>::infinity(), "N0", true, "Infinity"},
      {-std::numeric_limits<double>::infinity(), "N2", true, "-Infinity"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(eng::FormatNumber(c.value, c.format, c.group), c.text) << c.value << " " << c.format;
}

TEST_F(NumberFormatTest, UnknownFormatIsLoggedOnceAndFormattedPlain) {
  eng::logsink::TakeRecent();
  // N16 is refused while N15 is accepted in the table above, so 15 decimals is the most N takes.
  // The fallback rounds to a whole number and ignores the group flag, giving 1235 and not 1,235.
  for (const char* format : {"X9", "N16", "Nx", "", "0.0#"}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(eng::FormatNumber(1234.6, format, true), "1235");
    EXPECT_EQ(eng::FormatNumber(1234.6, format, true), "1235");
    // Two calls with the same format leave one line, and each further format still gets a line of
    // its own.
    const auto lines = eng::logsink::TakeRecent();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("FormatNumber: unknown format"), std::string::npos);
  }
}

}  // namespace
