/*
 * Serves typed configuration values from a script that is usually read from a JSON file. Values
 * move through three maps: SetDefaultsAsync fills the defaults, a successful FetchAsync fills the
 * fetched set, and ActivateAsync copies that set to the active one. GetValue looks in the active
 * map first, then in the defaults, so fetched values stay invisible until activation. Callbacks
 * all go through Later, which waits the script's delay and drops them if the object is gone.
 */
#include "platform/RemoteConfigSdk.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "engine/log.h"
#include "engine/wall_clock.h"
#include "platform/OwnedLater.h"
#include "protocol/JsonInput.h"

namespace {
int64_t UnixNow() { return eng::WallClock::NowUnixSeconds(); }

// Whole-number text, with nothing else on the line; `outOfRange` tells a number too large for 64
// bits from text that is no number.
std::optional<int64_t> ParseLong(const std::string& text, bool* outOfRange = nullptr) {
  if (text.empty()) return std::nullopt;
  // strtoll sets errno on overflow but does not clear it on success, so an older error would
  // otherwise be taken for this call's.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  // The whole text must be used up: "12abc" stops at the "a" and is refused. This comes before the
  // range check, so too many digits followed by letters count as text, not as out of range.
  if (end == text.c_str() || *end != '\0') return std::nullopt;
  if (errno == ERANGE) {
    if (outOfRange) *outOfRange = true;
    return std::nullopt;
  }
  if (errno != 0) return std::nullopt;
  return v;
}

// The whole part of `d` when it fits 64 bits (2^63 itself does not).
std::optional<int64_t> TruncateToLong(double d) {
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;  // NaN too
  // The cast drops the fraction towards zero (2.9 gives 2, -2.9 gives -2). It is undefined for
  // values that do not fit, so the range check must come first.
  return static_cast<int64_t>(d);
}
}  // namespace

// Text comes back without the quotes that dump would add, and null as empty text rather than
// "null". Other kinds give their JSON text, such as 2 or true.
std::string RemoteValue::StringValue() const {
  if (value_.is_string()) return value_.get<std::string>();
  if (value_.is_null()) return {};
  return value_.dump();
}

std::optional<int64_t> RemoteValue::CheckedLongValue() const {
  // Must be tested before the general integer case, which is also true for unsigned numbers and
  // would turn one above INT64_MAX negative.
  if (value_.is_number_unsigned()) {
    const uint64_t u = value_.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (value_.is_number_integer()) return value_.get<int64_t>();
  if (value_.is_number_float()) return TruncateToLong(value_.get<double>());
  if (value_.is_boolean()) return value_.get<bool>() ? 1 : 0;
  if (value_.is_string()) {
    bool outOfRange = false;
    std::optional<int64_t> v = ParseLong(value_.get<std::string>(), &outOfRange);
    // Number text that is too large gives nothing, while text that is no whole number gives 0:
    // "9223372036854775808" gives nothing, "abc" and "2.5" give 0.
    if (outOfRange) return std::nullopt;
    return v.value_or(0);
  }
  return 0;
}

int64_t RemoteValue::LongValue() const { return CheckedLongValue().value_or(0); }

double RemoteValue::DoubleValue() const {
  if (value_.is_number()) return value_.get<double>();
  if (value_.is_boolean()) return value_.get<bool>() ? 1.0 : 0.0;
  if (value_.is_string()) {
    const std::string s = value_.get<std::string>();
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    // As with whole numbers, trailing characters spoil the conversion: "1.5" gives 1.5, "1.5x" and
    // empty text give 0.
    return (end != s.c_str() && *end == '\0') ? d : 0.0;
  }
  return 0.0;
}

bool RemoteValue::BoolValue() const {
  if (value_.is_boolean()) return value_.get<bool>();
  if (value_.is_number()) return value_.get<double>() != 0.0;
  if (value_.is_string()) {
    const std::string s = value_.get<std::string>();
    // Text is matched against these spellings only, so the text "2" is false although the number 2
    // is true.
    return s == "true" || s == "True" || s == "TRUE" || s == "1";
  }
  return false;
}

StandInRemoteConfig::StandInRemoteConfig(Script script) : script_(std::move(script)) {}

// Waiting callbacks hold a pointer to this object; clearing the flag keeps them from running.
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
  std::ifstream in(path, std::ios::binary);
  if (!in) return script;  // no file: as if the service could not be reached
  std::string text;
  const proto::JsonLimits limits;
  // Read at most one byte past the cap, so an endless file is refused without being held whole.
  text.resize(limits.maxBytes + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer puts the stream in a failed state, so the byte count tells how
  // much arrived.
  text.resize(static_cast<size_t>(in.gcount()));
  return ParseScript(text, path);
}

StandInRemoteConfig::Script StandInRemoteConfig::ParseScript(const std::string& text, const std::string& path) {
  Script script;  // fails, delivers nothing
  std::string why;
  std::optional<nlohmann::ordered_json> parsed = proto::ParseOutsideJson(text, &why);
  if (!parsed || !parsed->is_object()) {
    eng::LogError("Remote config file " + path + " is not a JSON object (" + (parsed ? "another JSON value" : why) +
                  "); the fetch fails");
    return script;
  }
  const nlohmann::ordered_json& doc = *parsed;
  if (auto it = doc.find("fetch"); it != doc.end()) {
    std::optional<Outcome> outcome = it->is_string() ? ParseOutcome(it->get<std::string>()) : std::nullopt;
    if (!outcome) {
      eng::LogError("Remote config file " + path + ": \"fetch\" must be success, failure, throttled, pending or canceled");
      // Returns before the values are read, with the script still set to fail. A file without
      // "fetch" counts as success instead.
      return script;
    }
    script.outcome = *outcome;
  } else {
    script.outcome = Outcome::Success;
  }
  if (auto it = doc.find("values"); it != doc.end()) {
    if (!it->is_object()) {
      // Only logged: the fetch outcome read above still stands.
      eng::LogError("Remote config file " + path + ": \"values\" must be an object; none are served");
    } else {
      for (auto& [key, value] : it->items()) script.values[key] = nlohmann::json(value);
    }
  }
  // A time that is not a whole number is ignored without a log line, and FetchAsync then uses its
  // own default.
  if (auto it = doc.find("fetchTime"); it != doc.end() && it->is_number_integer()) script.fetchTimeUnix = it->get<int64_t>();
  if (auto it = doc.find("throttledUntil"); it != doc.end() && it->is_number_integer())
    script.throttledUntilUnix = it->get<int64_t>();
  // The answer's delay is capped at a day, so it always fits the timer's float seconds.
  if (auto it = doc.find("delay"); it != doc.end() && it->is_number())
    script.delaySeconds = std::clamp(it->get<double>(), 0.0, 86400.0);
  return script;
}

void StandInRemoteConfig::Later(std::function<void()> fn) {
  OwnedLater::Run(alive_, static_cast<float>(script_.delaySeconds), std::move(fn));
}

void StandInRemoteConfig::SetDefaultsAsync(std::map<std::string, nlohmann::json> defaults, std::function<void()> done) {
  // Replaces the earlier defaults as a whole, and at once: GetValue sees them before `done` runs.
  defaults_ = std::move(defaults);
  Later([done = std::move(done)] {
    if (done) done();
  });
}

void StandInRemoteConfig::FetchAsync(std::function<void(CallOutcome)> done) {
  Later([this, done = std::move(done)] {
    RemoteFetchInfo info;
    const int64_t now = UnixNow();
    // Failure, throttled and pending keep this value; the fetch information tells them apart. Only
    // a success touches fetched_, so after a failed fetch the values of an earlier one can still
    // be activated.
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
        // Without a scripted time the block lasts an hour from now: 1000 becomes 4600.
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
    // Stored before the callback, so `done` can already read Info().
    if (script_.reportsInfo) info_ = info;
    if (done) done(call);
  });
}

void StandInRemoteConfig::ActivateAsync(std::function<void(bool)> done) {
  Later([this, done = std::move(done)] {
    // Compared before the copy below makes both maps equal. Activating the same values twice
    // answers false the second time, as does a first fetch that delivered no values.
    const bool changed = hasFetched_ && fetched_ != active_;
    // The whole map is replaced, so a key absent from the newer fetch falls back to its default.
    if (hasFetched_) active_ = fetched_;
    if (done) done(changed);
  });
}

RemoteValue StandInRemoteConfig::GetValue(const std::string& key) const {
  if (auto it = active_.find(key); it != active_.end()) return RemoteValue(it->second, RemoteValue::Source::Remote);
  if (auto it = defaults_.find(key); it != defaults_.end()) return RemoteValue(it->second, RemoteValue::Source::Default);
  return RemoteValue();
}
