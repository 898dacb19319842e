/*
 * Keeps one process-wide state: the two installed services and a capped list of recent calls. Each
 * reporting method adds a JSON record first and then forwards the call if its service is
 * installed, so the list fills even with nothing installed. TakeRecords hands the list over and
 * empties it.
 */
#include "services/Analytics.h"

#include <deque>
#include <filesystem>

namespace {
using ojson = nlohmann::ordered_json;
constexpr size_t kMaxRecords = 10000;

struct State {
  std::shared_ptr<AnalyticsSdk> sdk;
  std::shared_ptr<AttributionSdk> attribution;
  std::deque<ojson> records;
};

State& S() {
  static State state;
  return state;
}

void Record(ojson record) {
  auto& records = S().records;
  // At the cap the oldest record makes room: with 10000 held, the next call drops the first and
  // the size stays 10000.
  if (records.size() >= kMaxRecords) records.pop_front();
  records.push_back(std::move(record));
}
}  // namespace

void Analytics::Install(std::shared_ptr<AnalyticsSdk> sdk, std::shared_ptr<AttributionSdk> attribution) {
  S().sdk = std::move(sdk);
  S().attribution = std::move(attribution);
}

void Analytics::InstallDesktop(const std::string& dataFolder) {
  // One file object is shared by both services, so their lines go through the same writer.
  auto file = std::make_shared<JsonLineFile>((std::filesystem::path(dataFolder) / "analytics.log").string());
  Install(std::make_shared<DesktopAnalyticsSdk>(file), std::make_shared<DesktopAttributionSdk>(file));
}

void Analytics::LogEvent(const std::string& name) {
  Record({{"t", "event"}, {"name", name}});
  if (S().sdk) S().sdk->LogEvent(name);
}

void Analytics::SetUserProperty(const std::string& name, const std::string& value) {
  Record({{"t", "property"}, {"name", name}, {"value", value}});
  if (S().sdk) S().sdk->SetUserProperty(name, value);
}

void Analytics::SetScreen(const std::string& name) {
  Record({{"t", "screen"}, {"name", name}, {"class", name}});
  if (S().sdk) S().sdk->SetCurrentScreen(name, name);
}

void Analytics::Attribution(const std::string& name, const std::map<std::string, std::string>& params) {
  // Starting from an object makes an empty map come out as {} rather than null.
  ojson p = ojson::object();
  for (const auto& [k, v] : params) p[k] = v;
  Record({{"t", "attribution"}, {"name", name}, {"params", p}});
  if (S().attribution) S().attribution->SendEvent(name, params);
}

nlohmann::ordered_json Analytics::TakeRecords() {
  ojson out = ojson::array();
  for (auto& r : S().records) out.push_back(std::move(r));
  S().records.clear();
  return out;
}
