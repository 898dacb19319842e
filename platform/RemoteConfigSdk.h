#pragma once
// The remote-configuration service: typed values by key over defaults, fetched from the operators'
// backend and activated once per app start. Every operation completes asynchronously, on a later
// frame, through its callback (never inside the call).
//
// The desktop stand-in serves values from a JSON file and plays the fetch outcome written there:
//
//   {"fetch": "success",                 // success | failure | throttled | pending | canceled
//    "values": {"REVIEW_POPUP_ID": 2, "FAST_MERGE_ENABLED": true},
//    "fetchTime": 1714564800,            // optional, Unix seconds of the last fetch (default: now)
//    "throttledUntil": 1714568400,       // optional, Unix seconds (default: now + 1 h)
//    "delay": 0.1}                       // optional, real seconds each call takes (default: next frame)
//
// A missing or unreadable file behaves as a failed fetch that delivered nothing.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// One configuration value and where it came from. Conversions follow the usual remote-config
// rules: numbers and numeric text convert to numbers, true/"true"/"1" is true.
class RemoteValue {
 public:
  enum class Source { Static, Default, Remote };

  RemoteValue() = default;
  RemoteValue(nlohmann::json value, Source source) : value_(std::move(value)), source_(source) {}

  Source GetSource() const { return source_; }
  std::string StringValue() const;
  int64_t LongValue() const;  // 0 when it does not convert or lies outside 64 bits
  // The whole-number value, or nothing when it is a number (or number text) outside the 64-bit
  // range, infinite or not a number; other kinds convert as LongValue does.
  std::optional<int64_t> CheckedLongValue() const;
  double DoubleValue() const;
  bool BoolValue() const;

 private:
  nlohmann::json value_;
  Source source_ = Source::Static;
};

// How the last fetch ended, as the service reports it afterwards.
enum class LastFetchStatus { Success, Failure, Pending };
enum class FetchFailureReason { None, Error, Throttled };

struct RemoteFetchInfo {
  LastFetchStatus lastFetchStatus = LastFetchStatus::Pending;
  FetchFailureReason lastFetchFailureReason = FetchFailureReason::None;
  int64_t fetchTimeUnix = 0;       // seconds, UTC
  int64_t throttledEndTimeUnix = 0;
};

// How an asynchronous call itself ended.
enum class CallOutcome { Completed, Faulted, Canceled };

class RemoteConfigSdk {
 public:
  virtual ~RemoteConfigSdk() = default;

  // Values used for keys the service has no activated value for.
  virtual void SetDefaultsAsync(std::map<std::string, nlohmann::json> defaults, std::function<void()> done) = 0;
  // Fetches the remote values (not yet visible until activated).
  virtual void FetchAsync(std::function<void(CallOutcome)> done) = 0;
  // Makes the fetched values the current ones; done(true) when something new was activated.
  virtual void ActivateAsync(std::function<void(bool)> done) = 0;
  // Empty before the first fetch.
  virtual std::optional<RemoteFetchInfo> Info() const = 0;
  // The activated value, else the default, else a static empty value.
  virtual RemoteValue GetValue(const std::string& key) const = 0;
};

// The scripted service behind the desktop app, the console and the tests.
class StandInRemoteConfig : public RemoteConfigSdk {
 public:
  enum class Outcome { Success, Failure, Throttled, Pending, Canceled };

  struct Script {
    Outcome outcome = Outcome::Failure;
    std::map<std::string, nlohmann::json> values;  // delivered by a successful fetch
    std::optional<int64_t> fetchTimeUnix;
    std::optional<int64_t> throttledUntilUnix;
    bool reportsInfo = true;  // false: the service has no fetch information afterwards
    double delaySeconds = 0;  // real seconds per call; 0 = the next frame
  };

  explicit StandInRemoteConfig(Script script);
  ~StandInRemoteConfig() override;
  // Reads the script from a JSON file as described at the top; a missing or bad file yields a
  // script whose fetch fails (logged when the file exists but is unusable).
  static Script LoadScript(const std::string& path);
  // The same for the text of such a file; `origin` names it in the log.
  static Script ParseScript(const std::string& text, const std::string& origin);
  static std::optional<Outcome> ParseOutcome(const std::string& text);

  void SetDefaultsAsync(std::map<std::string, nlohmann::json> defaults, std::function<void()> done) override;
  void FetchAsync(std::function<void(CallOutcome)> done) override;
  void ActivateAsync(std::function<void(bool)> done) override;
  std::optional<RemoteFetchInfo> Info() const override { return info_; }
  RemoteValue GetValue(const std::string& key) const override;

 private:
  // Runs fn on a later frame unless this object is gone by then.
  void Later(std::function<void()> fn);

  Script script_;
  std::map<std::string, nlohmann::json> defaults_;
  std::map<std::string, nlohmann::json> fetched_;
  std::map<std::string, nlohmann::json> active_;
  bool hasFetched_ = false;
  std::optional<RemoteFetchInfo> info_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
