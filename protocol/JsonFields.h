#pragma once
// Field readers and writers for the wire records. Two writing styles exist: the plain style writes
// every member; the shared settings omit members equal to their default (0, false, empty text)
// and nulls. Both readers start from the record's defaults and set only the members present: an
// absent member or a JSON null keeps the default, a list present replaces the list, unknown
// members are ignored, and a member of the wrong type (or an integer out of range) refuses the
// whole record with a reason.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace proto {

using Json = nlohmann::ordered_json;

enum class JsonStyle { Plain, Shared };

// Compact text of a JSON value; invalid UTF-8 in strings is replaced rather than thrown on.
std::string DumpCompact(const Json& value);

// Readers: true when the member is absent, null or read into `out`; false (with `why` set to
// "KEY: expected …") when it has another type or does not fit.
bool ReadMember(const Json& obj, const char* key, std::int32_t& out, std::string* why);
bool ReadMember(const Json& obj, const char* key, std::int64_t& out, std::string* why);
bool ReadMember(const Json& obj, const char* key, bool& out, std::string* why);
bool ReadMember(const Json& obj, const char* key, std::string& out, std::string* why);
bool ReadMember(const Json& obj, const char* key, std::vector<std::int32_t>& out, std::string* why);
bool ReadMember(const Json& obj, const char* key, std::chrono::sys_seconds& out, std::string* why);

// A list of records read with T::FromJson; `what` names the list in the refusal ("leaderboard:
// expected a list"). One bad row refuses the whole list.
template <typename T>
std::optional<std::vector<T>> ReadRecordList(const Json& j, const char* what, std::string* why) {
  if (!j.is_array()) {
    if (why) *why = std::string(what) + ": expected a list";
    return std::nullopt;
  }
  std::vector<T> rows;
  rows.reserve(j.size());
  for (const Json& e : j) {
    auto row = T::FromJson(e, why);
    if (!row) return std::nullopt;
    rows.push_back(std::move(*row));
  }
  return rows;
}

// A whole integer value (no fraction) that fits in 32 or 64 bits.
std::optional<std::int32_t> AsInt32(const Json& value);
std::optional<std::int64_t> AsInt64(const Json& value);

// A number read from an answer tree the way the game reads ranks and top scores: as a 32-bit
// float, truncated toward zero. No value for non-numbers and for values outside 32 bits.
std::optional<std::int32_t> TreeNumber(const Json& value);

// Writers: the plain style always writes; the shared style skips the type's default.
void WriteMember(Json& obj, const char* key, std::int32_t value, JsonStyle style);
void WriteMember(Json& obj, const char* key, std::int64_t value, JsonStyle style);
void WriteMember(Json& obj, const char* key, bool value, JsonStyle style);
void WriteMember(Json& obj, const char* key, const std::string& value, JsonStyle style);

// ISO 8601 date-times in UTC: written as "2026-12-21T00:00:00Z"; read with an optional fraction
// and an optional "Z" or "±HH:MM" offset (no zone counts as UTC). A time outside the years 0000
// to 9999 in UTC (an offset can carry it there) is not read.
std::string FormatUtc(std::chrono::sys_seconds t);
std::optional<std::chrono::sys_seconds> ParseUtc(std::string_view text);

}  // namespace proto
