/*
 * Reads and writes single JSON members with range checks, and converts UTC date-times to and from
 * text. The ReadMember overloads share one contract: a missing or null member succeeds and leaves
 * the target alone, while a wrong one fails, names the key and also leaves the target alone. The
 * WriteMember overloads mirror this by omitting zero, false and empty values in the Shared style.
 */
#include "protocol/JsonFields.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace proto {

// Invalid UTF-8 is replaced rather than reported, since dump would otherwise throw on it.
std::string DumpCompact(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

std::optional<std::int64_t> AsInt64(const Json& value) {
  if (value.is_number_integer()) {
    // The library keeps non-negative parsed integers as unsigned, so values above the int64
    // maximum have to be refused before the cast.
    if (value.is_number_unsigned()) {
      const auto u = value.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
      return static_cast<std::int64_t>(u);
    }
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    // 12.0 is an integer written with a fraction; 12.5 is not an integer.
    const double d = value.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
    // Casting a double outside the int64 range is undefined behaviour. The limit lies slightly
    // inside 2^63, about 9.223e18, so the cast below always fits.
    if (d < -9.2e18 || d > 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::optional<std::int32_t> AsInt32(const Json& value) {
  auto v = AsInt64(value);
  if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*v);
}

// Goes through float and drops the fraction, unlike AsInt32: 12.7 gives 12 and -3.9 gives -3.
// Float precision applies to large values, so 16777217 becomes 16777216.
std::optional<std::int32_t> TreeNumber(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  const float f = value.get<float>();
  // Both bounds are exact floats. The lower one is the next float below -2^31, so -2^31 itself
  // still passes; the upper one is 2^31, the first value too large for int32.
  if (!std::isfinite(f) || f <= -2147483904.0f || f >= 2147483648.0f) return std::nullopt;
  return static_cast<std::int32_t>(f);
}

namespace {

// Treats a non-object, an absent key and null alike. The pointer refers into `obj` and is valid
// only while that value is unchanged.
const Json* Member(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

// Returns false in every case so that a reader can report and fail in one statement; `why` may be
// null.
bool Refuse(std::string* why, const char* key, const char* expected) {
  if (why) *why = std::string(key) + ": expected " + expected;
  return false;
}

}  // namespace

bool ReadMember(const Json& obj, const char* key, std::int32_t& out, std::string* why) {
  const Json* v = Member(obj, key);
  if (!v) return true;
  auto n = AsInt32(*v);
  if (!n) return Refuse(why, key, "a 32-bit integer");
  out = *n;
  return true;
}

bool ReadMember(const Json& obj, const char* key, std::int64_t& out, std::string* why) {
  const Json* v = Member(obj, key);
  if (!v) return true;
  auto n = AsInt64(*v);
  if (!n) return Refuse(why, key, "a 64-bit integer");
  out = *n;
  return true;
}

bool ReadMember(const Json& obj, const char* key, bool& out, std::string* why) {
  const Json* v = Member(obj, key);
  if (!v) return true;
  if (!v->is_boolean()) return Refuse(why, key, "true or false");
  out = v->get<bool>();
  return true;
}

bool ReadMember(const Json& obj, const char* key, std::string& out, std::string* why) {
  const Json* v = Member(obj, key);
  if (!v) return true;
  if (!v->is_string()) return Refuse(why, key, "a string");
  out = v->get<std::string>();
  return true;
}

bool ReadMember(const Json& obj, const char* key, std::vector<std::int32_t>& out, std::string* why) {
  const Json* v = Member(obj, key);
  if (!v) return true;
  if (!v->is_array()) return Refuse(why, key, "a list of 32-bit integers");
  // Collected in a local list, so a bad element halfway through leaves `out` as it was.
  std::vector<std::int32_t> list;
  list.reserve(v->size());
  for (const Json& e : *v) {
    auto n = AsInt32(e);
    if (!n) return Refuse(why, key, "a list of 32-bit integers");
    list.push_back(*n);
  }
  out = std::move(list);
  return true;
}

bool ReadMember(const Json& obj, const char* key, std::chrono::sys_seconds& out, std::string* why) {
  const Json* v = Member(obj, key);
  if (!v) return true;
  if (!v->is_string()) return Refuse(why, key, "an ISO 8601 date-time");
  auto t = ParseUtc(v->get<std::string>());
  if (!t) return Refuse(why, key, "an ISO 8601 date-time");
  out = *t;
  return true;
}

void WriteMember(Json& obj, const char* key, std::int64_t value, JsonStyle style) {
  // The omitted zero reads back correctly only if the receiving member starts at zero, because
  // ReadMember does not touch it.
  if (style == JsonStyle::Shared && value == 0) return;
  obj[key] = value;
}

void WriteMember(Json& obj, const char* key, std::int32_t value, JsonStyle style) {
  WriteMember(obj, key, static_cast<std::int64_t>(value), style);
}

void WriteMember(Json& obj, const char* key, bool value, JsonStyle style) {
  if (style == JsonStyle::Shared && !value) return;
  obj[key] = value;
}

void WriteMember(Json& obj, const char* key, const std::string& value, JsonStyle style) {
  if (style == JsonStyle::Shared && value.empty()) return;
  obj[key] = value;
}

std::string FormatUtc(std::chrono::sys_seconds t) {
  using namespace std::chrono;
  // floor rounds towards the past, which keeps the time of day non-negative before 1970: one
  // second before the epoch becomes 1969-12-31T23:59:59Z.
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> hms{t - day};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

namespace {

bool Digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  // Checked before any character is read, so callers may pass a position near or past the end.
  if (at + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

// Accepts a date and time separated by "T" or a space, then an optional fraction and an optional
// "Z" or signed hh:mm offset. Text without a zone is taken as UTC.
std::optional<std::chrono::sys_seconds> ParseUtc(std::string_view s) {
  using namespace std::chrono;
  int y, mo, d, h, mi, se;
  // The length test must come before the direct index reads such as s[4]; it relies on the
  // left-to-right order of ||.
  if (!Digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
      !Digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != ' ') || !Digits(s, 11, 2, h) || s[13] != ':' ||
      !Digits(s, 14, 2, mi) || s[16] != ':' || !Digits(s, 17, 2, se)) {
    return std::nullopt;
  }
  // A leap second written as :60 is refused.
  if (h > 23 || mi > 59 || se > 59) return std::nullopt;
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // Catches days the month does not have, such as 30 February.
  if (!ymd.ok()) return std::nullopt;
  std::size_t at = 19;
  if (at < s.size() && s[at] == '.') {
    ++at;
    const std::size_t start = at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    // One to nine fraction digits are allowed and then ignored, so 12:00:00.999 reads as 12:00:00.
    if (at == start || at - start > 9) return std::nullopt;
  }
  int offsetMinutes = 0;
  if (at < s.size()) {
    if (s[at] == 'Z' && at + 1 == s.size()) {
      ++at;
    } else if ((s[at] == '+' || s[at] == '-') && at + 6 == s.size() && s[at + 3] == ':') {
      int oh, om;
      if (!Digits(s, at + 1, 2, oh) || !Digits(s, at + 4, 2, om) || oh > 23 || om > 59) return std::nullopt;
      offsetMinutes = (oh * 60 + om) * (s[at] == '-' ? -1 : 1);
      at += 6;
    } else {
      return std::nullopt;
    }
  }
  // The offset is subtracted to reach UTC: 12:00:00+02:30 has offsetMinutes 150 and gives
  // 09:30:00.
  const sys_seconds t = sys_days{ymd} + hours{h} + minutes{mi} + seconds{se} - minutes{offsetMinutes};
  // An offset can carry the time out of the four-digit years FormatUtc writes; such a time would
  // not read back, so it is refused like any other malformed one.
  constexpr sys_days kFirst = year{0} / 1 / 1, kAfterLast = year{10000} / 1 / 1;
  if (t < kFirst || t >= kAfterLast) return std::nullopt;
  return t;
}

}  // namespace proto
