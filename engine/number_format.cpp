#include "engine/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

#include "engine/device_info.h"
#include "engine/log.h"

namespace eng {
namespace {

// Inserts the device separator between groups of three digits of a run of digits.
std::string Group(const std::string& digits) {
  const std::string& separator = Device().groupSeparator;
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 * separator.size());
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

// |value| rounded half away from zero to `decimals` (at most 15) places, as the digits before and
// after the point. glibc prints the exact binary value, and 110 places hold every digit of a
// double of 1e-16 or more, so rounding those digits ourselves is exact (printf itself would round
// exact halves to even). Anything smaller rounds to zero at 15 places.
void RoundedDigits(double magnitude, int decimals, std::string& whole, std::string& fraction) {
  if (magnitude < 1e-16) {
    whole = "0";
    fraction.assign(static_cast<size_t>(decimals), '0');
    return;
  }
  constexpr int kExactPlaces = 110;
  char buffer[512];  // at most 309 digits, the point and 110 places
  const int size = std::snprintf(buffer, sizeof(buffer), "%.*f", kExactPlaces, magnitude);
  const std::string text(buffer, static_cast<size_t>(std::clamp(size, 0, static_cast<int>(sizeof(buffer)) - 1)));
  const size_t point = text.find('.');
  whole = text.substr(0, point);
  std::string rest = text.substr(point + 1);
  fraction = rest.substr(0, static_cast<size_t>(decimals));
  if (rest[static_cast<size_t>(decimals)] >= '5') {
    // Carry one into the last kept digit.
    std::string all = whole + fraction;
    int i = static_cast<int>(all.size()) - 1;
    while (i >= 0 && all[static_cast<size_t>(i)] == '9') all[static_cast<size_t>(i--)] = '0';
    if (i < 0)
      all.insert(all.begin(), '1');
    else
      ++all[static_cast<size_t>(i)];
    whole = all.substr(0, all.size() - static_cast<size_t>(decimals));
    fraction = all.substr(all.size() - static_cast<size_t>(decimals));
  }
}

bool ParseCount(std::string_view text, int defaultValue, int& count) {
  if (text.empty()) {
    count = defaultValue;
    return true;
  }
  const auto result = std::from_chars(text.data(), text.data() + text.size(), count);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && count >= 0 && count <= 15;
}

struct Pattern {
  int decimals = 0;
  int minDigits = 0;
  bool group = false;
};

bool ParseFormat(std::string_view format, bool groupSeparators, Pattern& pattern) {
  if (format.empty()) return false;
  const char kind = format.front();
  const std::string_view count = format.substr(1);
  if (kind == 'N' || kind == 'n') {
    pattern.group = groupSeparators;
    return ParseCount(count, 2, pattern.decimals);
  }
  if (kind == 'F' || kind == 'f') return ParseCount(count, 2, pattern.decimals);
  if (kind == 'D' || kind == 'd') return ParseCount(count, 0, pattern.minDigits);
  if (format == "0") return true;
  if (format.substr(0, 2) == "0." && format.size() > 2 && format.size() <= 17 &&
      format.find_first_not_of('0', 2) == std::string_view::npos) {
    pattern.decimals = static_cast<int>(format.size() - 2);
    return true;
  }
  return false;
}

}  // namespace

std::string FormatN0(long long value, bool groupSeparators) {
  // The magnitude as unsigned, so the most negative value has one too.
  const unsigned long long magnitude =
      value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  const std::string digits = std::to_string(magnitude);
  return (value < 0 ? "-" : "") + (groupSeparators ? Group(digits) : digits);
}

std::string FormatNumber(double value, std::string_view format, bool groupSeparators) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  Pattern pattern;
  if (!ParseFormat(format, groupSeparators, pattern)) {
    static std::set<std::string, std::less<>> reported;
    if (reported.emplace(format).second) LogError("FormatNumber: unknown format \"" + std::string(format) + "\"");
    pattern = Pattern{};
  }
  std::string whole, fraction;
  if (value == std::trunc(value) && std::fabs(value) < 9e15) {
    // Whole numbers (every counter on screen) need no rounding: their digits are exact.
    whole = std::to_string(static_cast<long long>(std::fabs(value)));
    fraction.assign(static_cast<size_t>(pattern.decimals), '0');
  } else {
    RoundedDigits(std::fabs(value), pattern.decimals, whole, fraction);
  }
  if (static_cast<int>(whole.size()) < pattern.minDigits)
    whole.insert(0, static_cast<size_t>(pattern.minDigits) - whole.size(), '0');
  const bool zero = whole.find_first_not_of('0') == std::string::npos &&
                    fraction.find_first_not_of('0') == std::string::npos;
  std::string out = (value < 0 && !zero) ? "-" : "";
  out += pattern.group ? Group(whole) : whole;
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

}  // namespace eng
