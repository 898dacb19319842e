#pragma once
// The game's one door to the analytics and attribution services. Every call is recorded (for the
// automation console) and handed to the installed services; nothing waits, nothing fails.
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/AnalyticsSdk.h"

class Analytics {
 public:
  // Services to talk to (either may be null: that side is then only recorded).
  static void Install(std::shared_ptr<AnalyticsSdk> sdk, std::shared_ptr<AttributionSdk> attribution);
  // The desktop stand-ins, both writing to <dataFolder>/analytics.log.
  static void InstallDesktop(const std::string& dataFolder);

  static void LogEvent(const std::string& name);
  static void SetUserProperty(const std::string& name, const std::string& value);
  // Screen name and screen class are the same text.
  static void SetScreen(const std::string& name);
  static void Attribution(const std::string& name, const std::map<std::string, std::string>& params);

  // The calls since the last take, oldest first, as JSON objects: {"t":"event","name":...},
  // {"t":"property","name":...,"value":...}, {"t":"screen","name":...,"class":...},
  // {"t":"attribution","name":...,"params":{...}}. At most the latest 10000 are kept.
  static nlohmann::ordered_json TakeRecords();
};
