/*
 * Runs rewarded videos through whichever AdsSdk was chosen beforehand and turns its events into
 * the caller's continuations, analytics and the next load. The static setters store their choice
 * in Pending, which OnServiceCreated reads before it subscribes to the SDK and initializes it. The
 * initialization event starts the first load; from then on hidden, failed-to-display and
 * load-failed events start the following ones. ShowRewardVideo keeps one pair of continuations,
 * which the later events call.
 */
#include "services/AdsManager.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>

#include "engine/device_info.h"
#include "engine/kv_store.h"
#include "engine/log.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "services/Analytics.h"
#include "shell/MusicManager.h"

eng::Event AdsManager::OnRewardAdLoaded;

namespace {
constexpr int64_t kTicksPerDay = 864000000000LL;

struct PendingChoice {
  bool headless = true;
  ScriptedAdsSdk::Mode mode = ScriptedAdsSdk::Mode::Reward;
  std::unique_ptr<AdsSdk> sdk;
  bool loadsFail = false;
};
// A function-local static is built on first use, so the setters work however early they are
// called.
PendingChoice& Pending() {
  static PendingChoice choice;
  return choice;
}

const std::map<std::string, std::string>& RewardParams() {
  static const std::map<std::string, std::string> params{{"af_adrev_ad_type", "Reward"}};
  return params;
}

// The retention event for a whole number of days since install, or null.
const char* RetentionEvent(int64_t days) {
  switch (days) {
    case 1: return "StrictRetentionDay1";
    case 2: return "StrictRetentionDay2";
    case 3: return "StrictRetentionDay3";
    case 7: return "StrictRetentionDay7";
    default: return nullptr;
  }
}
}  // namespace

// Returns a reference so that assigning to it replaces the clock for later reads.
std::function<int64_t()>& AdsManager::UtcNowTicks() {
  static std::function<int64_t()> clock = [] { return Ticks::UtcNow(); };
  return clock;
}

// Resets the load failure flag, so SetLoadsFail has to come after this call to have an effect. An
// SDK handed over by UseSdk is left in place and still takes precedence.
void AdsManager::UseStandIn(bool headless, const std::string& mode) {
  Pending().headless = headless;
  Pending().loadsFail = false;
  if (!SetMode(mode)) eng::LogError("Unknown ads mode \"" + mode + "\"; rewarded videos pay (reward)");
}

void AdsManager::UseSdk(std::unique_ptr<AdsSdk> sdk) { Pending().sdk = std::move(sdk); }

bool AdsManager::SetMode(const std::string& mode) {
  std::optional<ScriptedAdsSdk::Mode> parsed = ScriptedAdsSdk::ParseMode(mode);
  if (!parsed) return false;
  Pending().mode = *parsed;
  if (HasInstance()) {
    if (ScriptedAdsSdk* standIn = Instance()->StandIn()) standIn->SetMode(*parsed);
  }
  return true;
}

void AdsManager::SetLoadsFail(bool fail) {
  Pending().loadsFail = fail;
  if (HasInstance()) {
    // INT_MAX makes loads fail practically without end, and 0 lifts that again.
    if (ScriptedAdsSdk* standIn = Instance()->StandIn()) standIn->FailNextLoads(fail ? INT_MAX : 0);
  }
}

void AdsManager::OnServiceCreated() {
  started_ = true;
  if (Pending().sdk) {
    sdk_ = std::move(Pending().sdk);
  } else {
    std::unique_ptr<ScriptedAdsSdk> standIn =
        Pending().headless ? std::make_unique<ScriptedAdsSdk>() : std::make_unique<WindowAdsSdk>();
    standIn->SetMode(Pending().mode);
    if (Pending().loadsFail) standIn->FailNextLoads(INT_MAX);
    sdk_ = std::move(standIn);
  }
  const DeploymentSettings& settings = Define::Settings();
  adUnitId_ = settings.rewardedAdUnitId;
  // Subscribed before Initialize, so the initialization event that starts the first load is not
  // missed. OnEnable skips subscribing until started_ is set, which leaves the first subscription
  // to this line.
  if (ActiveInHierarchy()) SubscribeSdk();

  // 1. Start the mediation SDK (the key is a deployment setting and never logged).
  sdk_->SetTestDeviceAdvertisingIds({});
  sdk_->SetSdkKey(settings.adSdkKey);
  sdk_->SetHasUserConsent(true);
  sdk_->Initialize();

  // 2.-3. Launch time, advertising id and screen density.
  launchTime = UtcNowTicks()();
  sdk_->RequestAdvertisingId([](const std::string& id) {
    eng::LogError("Advertising ID : " + id);
    eng::LogError("Screen ScreenDensity : " + std::to_string(static_cast<int>(std::lround(eng::Device().screenDpi))));
  });

  // 4. Retention of the first week.
  SendRetentionEvents();
}

// Compares calendar days in UTC, not spans of 24 hours: both dates are cut to midnight, so an
// install at 23:50 and a launch at 00:10 count as one day apart. The first run just stores the
// date and sends nothing.
void AdsManager::SendRetentionEvents() {
  const int64_t today = launchTime - launchTime % kTicksPerDay;  // UTC date, cut to midnight
  eng::KvStore& prefs = eng::Prefs();
  if (!prefs.HasKey(Define::FIRST_INSTALL)) {
    prefs.SetString(Define::FIRST_INSTALL, std::to_string(today));
    return;
  }
  const std::string stored = prefs.GetString(Define::FIRST_INSTALL);
  // strtoll reports overflow through errno but never resets it, so an old value would look like a
  // failure.
  errno = 0;
  char* end = nullptr;
  long long installed = std::strtoll(stored.c_str(), &end, 10);
  // Ticks count up from year 1: a negative count is damage (and would overflow the day count).
  if (stored.empty() || errno != 0 || *end != '\0' || installed < 0) {
    eng::LogError("FirstInstall does not parse: \"" + stored + "\"");
    return;
  }
  // Days without an event, such as 0, 4 or a negative count after the clock was set back, give
  // null. A day on which the app is not started is not made up for later.
  const char* event = RetentionEvent((today - installed) / kTicksPerDay);
  // The event name doubles as the stored key, so further launches on the same day do not send it
  // again.
  if (event && !prefs.HasKey(event)) {
    Analytics::LogEvent(event);
    prefs.SetInt(event, 1);
  }
}

void AdsManager::OnEnable() {
  if (started_) SubscribeSdk();
}

// Until OnEnable subscribes again, SDK events do not reach this service, so a video's reward or
// close would not be passed on.
void AdsManager::OnDisable() {
  if (sdk_) sdk_->ClearListener();
}

// The handlers capture this and drop the ad unit id, as the service uses a single unit.
void AdsManager::SubscribeSdk() {
  if (!sdk_) return;
  AdsSdkListener listener;
  listener.onSdkInitialized = [this](bool initialized) { OnSdkInitialized(initialized); };
  listener.onRewardedAdLoaded = [this](const std::string&, const std::string& network) { OnRewardedAdLoaded(network); };
  listener.onRewardedAdLoadFailed = [this](const std::string&, int code) { OnRewardedAdLoadFailed(code); };
  listener.onRewardedAdReceivedReward = [this](const std::string&) { OnRewardedAdReceivedReward(); };
  listener.onRewardedAdHidden = [this](const std::string&) { OnRewardedAdHidden(); };
  listener.onRewardedAdFailedToDisplay = [this](const std::string&, int code) { OnRewardedAdFailedToDisplay(code); };
  listener.onRewardedAdClicked = [this](const std::string&) { OnRewardedAdClicked(); };
  sdk_->SetListener(std::move(listener));
}

bool AdsManager::IsInitialized() const { return sdk_ && sdk_->IsInitialized(); }

bool AdsManager::IsRewardVideoLoaded() const { return sdk_ && sdk_->IsRewardedAdReady(adUnitId_); }

void AdsManager::LoadRewardVideo() {
  if (!sdk_ || !eng::Device().reachable) return;  // no network: no request, no retry
  sdk_->LoadRewardedAd(adUnitId_);
}

void AdsManager::ShowMediationDebugger() {
  if (sdk_) sdk_->ShowMediationDebugger();
}

bool AdsManager::HandleBackKey() { return sdk_ && sdk_->HandleBackKey(); }

// The continuations are stored before the loaded check, since both paths need them. Without a
// loaded video onClose runs at once, onSuccess does not, and the music is not paused.
void AdsManager::ShowRewardVideo(std::function<void()> onSuccess, std::function<void()> onClose,
                                 const std::string& placementName) {
  onRewardAdsRewarded = std::move(onSuccess);
  onRewardAdsClosed = std::move(onClose);
  if (IsRewardVideoLoaded()) {
    MusicManager::Instance()->Pause();
    sdk_->ShowRewardedAd(adUnitId_, placementName);
    return;
  }
  // Copied first: the continuation may start another show and replace it.
  if (auto close = onRewardAdsClosed) close();
  eng::LogError("Reward Video is not loaded.");
}

void AdsManager::OnSdkInitialized(bool initialized) {
  eng::LogError(std::string("OnAdsSdkInitializedEvent : ") + (initialized ? "true" : "false"));
  sdk_->SetMuted(true);
  LoadRewardVideo();
}

void AdsManager::OnRewardedAdLoaded(const std::string& networkName) {
  eng::LogError("OnRewardedAdLoadedEvent " + networkName);
  // A success ends the row of failures, so the next failed load waits 2 seconds again.
  rewardedAdsRetryCount = 0;
  OnRewardAdLoaded.Raise();
}

void AdsManager::OnRewardedAdLoadFailed(int errorCode) {
  eng::LogError("OnRewardedAdLoadFailedEvent :: " + std::to_string(errorCode));
  // With a count of 0 the delay is 2^1 = 2 seconds, with 2 it is 2^3 = 8; from 59 on it stays at
  // 2^60.
  const int n = rewardedAdsRetryCount;
  rewardedAdsRetryCount = n + 1;
  // 2, 4, 8 ... seconds, without an upper bound (the exponent is capped only to stay a number).
  const float delay = static_cast<float>(std::ldexp(1.0, std::min(n + 1, 60)));
  Invoke(delay, [this] { LoadRewardVideo(); }, true);
}

void AdsManager::OnRewardedAdReceivedReward() {
  eng::LogError("OnRewardedAdReceivedRewardEvent");
  // Copied because the caller's code may start another show, which would replace the function
  // while it runs. Close is left to the hidden event.
  if (auto success = onRewardAdsRewarded) success();
  Analytics::Attribution("af_ad_view", RewardParams());
  Analytics::Attribution("af_rv_complete", RewardParams());
  Analytics::LogEvent("RVComplete");
}

void AdsManager::OnRewardedAdHidden() {
  eng::LogError("OnRewardedAdHiddenEvent");
  if (auto close = onRewardAdsClosed) close();
  LoadRewardVideo();
  ResumeMusic();
}

// Ends a show that ShowRewardVideo had already begun: the music was paused, so it has to resume
// here, and the caller gets onClose without a reward from this event.
void AdsManager::OnRewardedAdFailedToDisplay(int errorCode) {
  eng::LogError("OnRewardedAdFailedToDisplayEvent " + std::to_string(errorCode));
  if (auto close = onRewardAdsClosed) close();
  ResumeMusic();
  LoadRewardVideo();
}

void AdsManager::OnRewardedAdClicked() {
  eng::LogError("OnRewardedAdClickedEvent");
  Analytics::Attribution("af_ad_click", RewardParams());
}

void AdsManager::ResumeMusic() { MusicManager::Instance()->Resume(); }
