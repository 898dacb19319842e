#include "platform/RemoteConfigSdk.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "engine/log.h"
#include "engine/tween.h"
#include "engine/wall_clock.h"

namespace {
int64_t UnixNow() { return eng::WallClock::NowUnixSeconds(); }

// Whole-number text, with nothing else on the line.
std::optional<int64_t> ParseLong(const std::string& text) {
  if (text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0') return std::nullopt;
  return v;
}
}  // namespace

std::string RemoteValue::StringValue() const {
  if (value_.is_string()) return value_.get<std::string>();
  if (value_.is_null()) return {};
  return value_.dump();
}

int64_t RemoteValue::LongValue() const {
  if (value_.is_number_integer()) return value_.get<int64_t>();
  if (value_.is_number_unsigned()) return static_cast<int64_t>(value_.get<uint64_t>());
  if (value_.is_number_float()) return static_cast<int64_t>(value_.get<double>());
  if (value_.is_boolean()) return value_.get<bool>() ? 1 : 0;
  if (value_.is_string()) return ParseLong(value_.get<std::string>()).value_or(0);
  return 0;
}

double RemoteValue::DoubleValue() const {
  if (value_.is_number()) return value_.get<double>();
  if (value_.is_boolean()) return value_.get<bool>() ? 1.0 : 0.0;
  if (value_.is_string()) {
    const std::string s = value_.get<std::string>();
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    return (end != s.c_str() && *end == '\0') ? d : 0.0;
  }
  return 0.0;
}

bool RemoteValue::BoolValue() const {
  if (value_.is_boolean()) return value_.get<bool>();
  if (value_.is_number()) return value_.get<double>() != 0.0;
  if (value_.is_string()) {
    const std::string s = value_.get<std::string>();
    return s == "true" || s == "True" || s == "TRUE" || s == "1";
  }
  return false;
}

StandInRemoteConfig::StandInRemoteConfig(Script script) : script_(std::move(script)) {}

StandInRemoteConfig::~StandInRemoteConfig() { *alive_ = false; }

std::optional<StandInRemoteConfig::Outcome> StandInRemoteConfig::ParseOutcome(const std::string& text) {
  if (text == "success") return Outcome::Success;
  if (text == "failure") return Outcome::Failure;
  if (text == "throttled") return Outcome::Throttled;
  if (text == "pending") return Outcome::Pending;
  if (text == "canceled") return Outcome::Canceled;
  return std::nullopt;
}

StandInRemoteConfig::Script StandInRemoteConfig::LoadScript(const std::string& path) {
  Script script;  // fails, delivers nothing
  if (path.empty()) return script;
  std::ifstream in(path);
  if (!in) return script;  // no file: as if the service could not be reached
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    eng::LogError("Remote config file " + path + " is not a JSON object; the fetch fails");
    return script;
  }
  if (auto it = doc.find("fetch"); it != doc.end()) {
    std::optional<Outcome> outcome = it->is_string() ? ParseOutcome(it->get<std::string>()) : std::nullopt;
    if (!outcome) {
      eng::LogError("Remote config file " + path + ": \"fetch\" must be success, failure, throttled, pending or canceled");
      return script;
    }
    script.outcome = *outcome;
  } else {
    script.outcome = Outcome::Success;
  }
  if (auto it = doc.find("values"); it != doc.end()) {
    if (!it->is_object()) {
      eng::LogError("Remote config file " + path + ": \"values\" must be an object; none are served");
    } else {
      for (auto& [key, value] : it->items()) script.values[key] = value;
    }
  }
  if (auto it = doc.find("fetchTime"); it != doc.end() && it->is_number_integer()) script.fetchTimeUnix = it->get<int64_t>();
  if (auto it = doc.find("throttledUntil"); it != doc.end() && it->is_number_integer())
    script.throttledUntilUnix = it->get<int64_t>();
  if (auto it = doc.find("delay"); it != doc.end() && it->is_number()) script.delaySeconds = std::max(0.0, it->get<double>());
  return script;
}

void StandInRemoteConfig::Later(std::function<void()> fn) {
  std::weak_ptr<bool> alive = alive_;
  eng::tween::DelayedCall(
      static_cast<float>(script_.delaySeconds),
      [alive, fn = std::move(fn)] {
        if (auto a = alive.lock(); a && *a) fn();
      },
      nullptr, true);
}

void StandInRemoteConfig::SetDefaultsAsync(std::map<std::string, nlohmann::json> defaults, std::function<void()> done) {
  defaults_ = std::move(defaults);
  Later([done = std::move(done)] {
    if (done) done();
  });
}

void StandInRemoteConfig::FetchAsync(std::function<void(CallOutcome)> done) {
  Later([this, done = std::move(done)] {
    RemoteFetchInfo info;
    const int64_t now = UnixNow();
    CallOutcome call = CallOutcome::Faulted;
    switch (script_.outcome) {
      case Outcome::Success:
        call = CallOutcome::Completed;
        info.lastFetchStatus = LastFetchStatus::Success;
        info.fetchTimeUnix = script_.fetchTimeUnix.value_or(now);
        fetched_ = script_.values;
        hasFetched_ = true;
        break;
      case Outcome::Failure:
        info.lastFetchStatus = LastFetchStatus::Failure;
        info.lastFetchFailureReason = FetchFailureReason::Error;
        break;
      case Outcome::Throttled:
        info.lastFetchStatus = LastFetchStatus::Failure;
        info.lastFetchFailureReason = FetchFailureReason::Throttled;
        info.throttledEndTimeUnix = script_.throttledUntilUnix.value_or(now + 3600);
        break;
      case Outcome::Pending:  // the call gave up (timed out) while the fetch is still under way
        info.lastFetchStatus = LastFetchStatus::Pending;
        break;
      case Outcome::Canceled:
        call = CallOutcome::Canceled;
        info.lastFetchStatus = LastFetchStatus::Failure;
        info.lastFetchFailureReason = FetchFailureReason::Error;
        break;
    }
    if (script_.reportsInfo) info_ = info;
    if (done) done(call);
  });
}

void StandInRemoteConfig::ActivateAsync(std::function<void(bool)> done) {
  Later([this, done = std::move(done)] {
    const bool changed = hasFetched_ && fetched_ != active_;
    if (hasFetched_) active_ = fetched_;
    if (done) done(changed);
  });
}

RemoteValue StandInRemoteConfig::GetValue(const std::string& key) const {
  if (auto it = active_.find(key); it != active_.end()) return RemoteValue(it->second, RemoteValue::Source::Remote);
  if (auto it = defaults_.find(key); it != defaults_.end()) return RemoteValue(it->second, RemoteValue::Source::Default);
  return RemoteValue();
}
