/*
 * Holds the one set of deployment settings that callers read through Settings(), and replaces
 * values in it from a JSON file. A load works on a copy of the current settings, overwrites the
 * members that the file gives as strings and stores the copy only at the end, so a file that
 * cannot be opened or parsed changes nothing.
 */
#include "player/Define.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/log.h"
#include "engine/number_format.h"
#include "protocol/JsonInput.h"

namespace {
DeploymentSettings& Current() {
  static DeploymentSettings settings;
  return settings;
}

// Copies one string member when present; a member of another type is logged and skipped.
void ReadString(const nlohmann::ordered_json& doc, const char* name, std::string& out, const std::string& path) {
  // Leaving a member out keeps the value already in out, while a present but empty string replaces
  // it.
  auto it = doc.find(name);
  if (it == doc.end()) return;
  if (!it->is_string()) {
    eng::LogError("Settings " + path + ": \"" + name + "\" is not a string; keeping the default");
    return;
  }
  out = it->get<std::string>();
}
}  // namespace

namespace Define {

bool LoadSettings(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    eng::LogError("Settings " + path + " cannot be read; using the built-in settings");
    return false;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string why;
  std::optional<nlohmann::ordered_json> parsed = proto::ParseOutsideJson(buffer.str(), &why);
  // Valid JSON of another kind, such as an array, is refused here too; why may then be empty, and
  // the log leaves out the brackets.
  if (!parsed || !parsed->is_object()) {
    eng::LogError("Settings " + path + " is not a JSON object" + (why.empty() ? "" : " (" + why + ")") +
                  "; using the built-in settings");
    return false;
  }
  const nlohmann::ordered_json& doc = *parsed;
  // Starting from the current values and not from a fresh struct lets loads stack: a member
  // missing from a second file keeps what the first one set.
  DeploymentSettings s = Current();
  ReadString(doc, "serverBaseUrl", s.serverBaseUrl, path);
  ReadString(doc, "logServerUrl", s.logServerUrl, path);
  ReadString(doc, "supportEmail", s.supportEmail, path);
  ReadString(doc, "appDownloadLink", s.appDownloadLink, path);
  ReadString(doc, "storePageLink", s.storePageLink, path);
  ReadString(doc, "adSdkKey", s.adSdkKey, path);
  ReadString(doc, "rewardedAdUnitId", s.rewardedAdUnitId, path);
  ReadString(doc, "leaderboardId", s.leaderboardId, path);
  ReadString(doc, "couponCode1", s.couponCode1, path);
  ReadString(doc, "couponCode2", s.couponCode2, path);
  ReadString(doc, "playGamesAccount", s.playGamesAccount, path);
  ReadString(doc, "playGamesSignIn", s.playGamesSignIn, path);
  Current() = std::move(s);
  return true;
}

const DeploymentSettings& Settings() { return Current(); }

void SetSettings(const DeploymentSettings& settings) { Current() = settings; }

std::string FormatNumber(long long value) { return eng::FormatN0(value, false); }

}  // namespace Define
