#include "services/ConfigManager.h"

#include <cstdint>
#include <ctime>
#include <map>

#include "engine/log.h"

namespace {
std::string& PendingFile() {
  static std::string path;
  return path;
}
std::unique_ptr<RemoteConfigSdk>& PendingSdk() {
  static std::unique_ptr<RemoteConfigSdk> sdk;
  return sdk;
}

struct FetchState {
  bool defaultsSet = false;
  bool fetched = false;
  bool activated = false;
  CallOutcome outcome = CallOutcome::Faulted;
};

std::string FormatUtc(int64_t unixSeconds);

void LogCallOutcome(CallOutcome outcome) {
  switch (outcome) {
    case CallOutcome::Canceled: eng::LogError("Fetch canceled."); break;
    case CallOutcome::Faulted: eng::LogError("Fetch encountered an error."); break;
    case CallOutcome::Completed: eng::LogError("Fetch completed successfully!"); break;
  }
}

// The lines for a last fetch that did not succeed.
void LogFetchProblem(const RemoteFetchInfo& info) {
  if (info.lastFetchStatus == LastFetchStatus::Pending) {
    eng::LogError("Latest Fetch call still pending.");
  } else if (info.lastFetchFailureReason == FetchFailureReason::Throttled) {
    eng::LogError("Fetch throttled until " + FormatUtc(info.throttledEndTimeUnix));
  } else {
    eng::LogError("Fetch failed for unknown reason");
  }
}

std::string FormatUtc(int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return buf;
}
}  // namespace

void ConfigManager::UseFile(const std::string& path) { PendingFile() = path; }

void ConfigManager::UseSdk(std::unique_ptr<RemoteConfigSdk> sdk) { PendingSdk() = std::move(sdk); }

void ConfigManager::OnServiceCreated() {
  if (PendingSdk()) {
    sdk_ = std::move(PendingSdk());
  } else {
    sdk_ = std::make_unique<StandInRemoteConfig>(StandInRemoteConfig::LoadScript(PendingFile()));
  }
  // The one fetch of this run; InitAsync waits for it.
  fetchStarted_ = true;
  StartTask(coFetch());
}

eng::Task ConfigManager::InitAsync() {
  // The waiting caller may live on another object: stop waiting if this service goes away.
  // (The reference is reached through a pointer: see coFetch on co_await temporaries.)
  eng::NodeRef<ConfigManager> self(this);
  const eng::NodeRef<ConfigManager>* ref = &self;
  co_await eng::WaitUntil([ref] {
    const ConfigManager* config = ref->Get();
    return !config || config->fetchDone_ || !config->fetchStarted_;
  });
}

eng::Task ConfigManager::coFetch() {
  // 1. Defaults, handed to the service. The callbacks share `state`; the waits see it through a
  // plain pointer, because GCC 12 destroys the temporaries of a co_await expression twice, so
  // nothing with a destructor may be captured there.
  std::map<std::string, nlohmann::json> defaults{
      {KEY_REVIEW_POPUP_ID, 1},
      {KEY_REVIEW_POPUP_LEVEL, 5},
      {KEY_FAST_MERGE_ENABLED, false},
  };
  auto state = std::make_shared<FetchState>();
  const FetchState* flags = state.get();
  sdk_->SetDefaultsAsync(std::move(defaults), [state] { state->defaultsSet = true; });
  co_await eng::WaitUntil([flags] { return flags->defaultsSet; });

  // 2. Fetch.
  sdk_->FetchAsync([state](CallOutcome outcome) {
    state->outcome = outcome;
    state->fetched = true;
  });
  co_await eng::WaitUntil([flags] { return flags->fetched; });

  // 3. How the call ended.
  LogCallOutcome(state->outcome);

  // 4.-5. What the service says about its last fetch.
  const std::optional<RemoteFetchInfo> info = sdk_->Info();
  if (!info) eng::LogError("Remote config has no fetch information");
  if (info && info->lastFetchStatus == LastFetchStatus::Success) {
    sdk_->ActivateAsync([state](bool) { state->activated = true; });
    co_await eng::WaitUntil([flags] { return flags->activated; });
    eng::LogError("Remote data loaded and ready (last fetch time " + FormatUtc(info->fetchTimeUnix) + ").");
  } else if (info) {
    LogFetchProblem(*info);
  }

  // 6. Activated values where the service has them, otherwise the defaults.
  FetchValues();
  fetchDone_ = true;
}

void ConfigManager::ReadInt(const char* key, int& field) {
  const RemoteValue value = sdk_->GetValue(key);
  const std::optional<int64_t> v = value.CheckedLongValue();
  if (!v) {
    eng::LogError(std::string("Remote config value ") + key + " " + value.StringValue().substr(0, 64) +
                  " is outside the 64-bit range; keeping " + std::to_string(field));
    return;
  }
  field = static_cast<int32_t>(*v);  // the 64-bit number narrowed to the field's 32 bits
}

void ConfigManager::FetchValues() {
  if (!sdk_) return;
  // Numbers arrive as 64 bits and are narrowed to the fields' 32 bits.
  ReadInt(KEY_REVIEW_POPUP_ID, REVIEW_POPUP_ID);
  ReadInt(KEY_REVIEW_POPUP_LEVEL, REVIEW_POPUP_LEVEL);
  FAST_MERGE_ENABLED = sdk_->GetValue(KEY_FAST_MERGE_ENABLED).BoolValue();
  eng::LogError("Remote config fetched: REVIEW_POPUP_ID " + std::to_string(REVIEW_POPUP_ID) + ", REVIEW_POPUP_LEVEL " +
                std::to_string(REVIEW_POPUP_LEVEL) + ", FAST_MERGE_ENABLED " + (FAST_MERGE_ENABLED ? "true" : "false"));
}
