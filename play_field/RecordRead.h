#pragma once
// Strict readers for the JSON records of the board (saved games, level cells): each member must be
// present with its JSON type; a failure says why in `why` (when given) and returns false.
#include <limits>
#include <string>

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

}  // namespace RecordRead
