/*
 * Converts the result block to and from JSON, writing both members even at their defaults.
 */
#include "protocol/ServerResultModel.h"

namespace proto {

Json ServerResultModel::ToJson() const {
  Json j = Json::object();
  j["status"] = status;
  j["message"] = message;
  return j;
}

std::optional<ServerResultModel> ServerResultModel::FromJson(const Json& j, std::string* why) {
  if (!j.is_object()) {
    if (why) *why = "result: expected an object";
    return std::nullopt;
  }
  ServerResultModel r;
  // A missing or null status stays 0, which IsOk reports as success.
  if (!ReadMember(j, "status", r.status, why) || !ReadMember(j, "message", r.message, why)) return std::nullopt;
  return r;
}

}  // namespace proto
