#pragma once
// Strict readers for the JSON records of the board (saved games, level cells): each member must be
// present with its JSON type; a failure says why in `why` (when given) and returns false. The
// Optional* readers are for records written with defaults omitted (level files): an absent or
// null member leaves `out` as it is, a present one must still have its JSON type.
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace RecordRead {

inline bool Fail(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return false;
}

// A JSON integer that fits an int.
inline bool Int(const nlohmann::ordered_json& j, const char* key, int& out, std::string* why) {
  auto it = j.find(key);
  if (it == j.end()) return Fail(why, std::string("missing \"") + key + "\"");
  if (!it->is_number_integer()) return Fail(why, std::string("\"") + key + "\" is not an integer");
  if (it->is_number_unsigned() &&
      it->get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<int>::max()))
    return Fail(why, std::string("\"") + key + "\" is out of range");
  long long v = it->get<long long>();
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    return Fail(why, std::string("\"") + key + "\" is out of range");
  out = static_cast<int>(v);
  return true;
}

inline bool Bool(const nlohmann::ordered_json& j, const char* key, bool& out, std::string* why) {
  auto it = j.find(key);
  if (it == j.end()) return Fail(why, std::string("missing \"") + key + "\"");
  if (!it->is_boolean()) return Fail(why, std::string("\"") + key + "\" is not a boolean");
  out = it->get<bool>();
  return true;
}

// A value from outside quoted for a log line, cut short so a huge text cannot flood the log.
inline std::string Quoted(const std::string& text) {
  constexpr size_t kMax = 40;
  return "\"" + (text.size() > kMax ? text.substr(0, kMax) + "…" : text) + "\"";
}

// Whether the member is there with a value (null counts as absent, as the writer omits nulls).
inline bool Present(const nlohmann::ordered_json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && !it->is_null();
}

inline bool OptionalInt(const nlohmann::ordered_json& j, const char* key, int& out, std::string* why) {
  return !Present(j, key) || Int(j, key, out, why);
}

inline bool OptionalBool(const nlohmann::ordered_json& j, const char* key, bool& out, std::string* why) {
  return !Present(j, key) || Bool(j, key, out, why);
}

// A list of int32 numbers; a present list replaces `out` (it is not appended to).
inline bool OptionalIntList(const nlohmann::ordered_json& j, const char* key, std::vector<int>& out,
                            std::string* why) {
  if (!Present(j, key)) return true;
  const nlohmann::ordered_json& list = j.at(key);
  if (!list.is_array()) return Fail(why, std::string("\"") + key + "\" is not a list");
  std::vector<int> read;
  read.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    nlohmann::ordered_json holder = {{"v", list[i]}};
    int v = 0;
    if (!Int(holder, "v", v, why)) return Fail(why, std::string("\"") + key + "\" entry " + std::to_string(i) + " is not an int32");
    read.push_back(v);
  }
  out = std::move(read);
  return true;
}

}  // namespace RecordRead
