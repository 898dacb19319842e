/*
 * Plays rewarded videos without an ad network: each request updates a few flags and queues its
 * answer through Later, so the listener hears of it on a later frame. A load sets loaded_, a show
 * spends it and fills showingUnit_, and SendHidden or SendFailedToDisplay empties showingUnit_
 * again so that the next loaded video can be ready. The mode in force at the moment of the show
 * picks the outcome. WindowAdsSdk replaces the rewarded path with an overlay whose callbacks drive
 * the same senders.
 */
#include "platform/AdsSdk.h"

#include "engine/device_info.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "platform/OwnedLater.h"
#include "platform/VideoAdOverlay.h"

// Reverses ModeName, so both must keep the same spellings. The match is exact: "Reward" with a
// capital gives nullopt, and the caller decides what to do with an unknown mode.
std::optional<ScriptedAdsSdk::Mode> ScriptedAdsSdk::ParseMode(const std::string& text) {
  if (text == "reward") return Mode::Reward;
  if (text == "close-early") return Mode::CloseEarly;
  if (text == "not-ready") return Mode::NotReady;
  if (text == "fail-to-show") return Mode::FailToShow;
  return std::nullopt;
}

const char* ScriptedAdsSdk::ModeName(Mode mode) {
  switch (mode) {
    case Mode::Reward: return "reward";
    case Mode::CloseEarly: return "close-early";
    case Mode::NotReady: return "not-ready";
    case Mode::FailToShow: return "fail-to-show";
  }
  return "reward";
}

ScriptedAdsSdk::ScriptedAdsSdk() = default;

// Callbacks still queued hold a bare `this`; the shared flag tells them that the object is gone.
ScriptedAdsSdk::~ScriptedAdsSdk() { *alive_ = false; }

void ScriptedAdsSdk::Later(std::function<void()> fn, float seconds) {
  OwnedLater::Run(alive_, seconds, std::move(fn));
}

void ScriptedAdsSdk::Initialize() {
  Later([this] {
    initialized_ = true;
    if (Listener().onSdkInitialized) Listener().onSdkInitialized(true);
  });
}

void ScriptedAdsSdk::LoadRewardedAd(const std::string& adUnitId) {
  record_.loadTimes.push_back(eng::Engine::Get().RealTime());
  // The outcome is decided when the callback runs, so FailNextLoads also reaches a load already
  // under way. After FailNextLoads(2) the next two callbacks report failure and the third sets
  // loaded_.
  Later([this, adUnitId] {
    if (failLoads_ > 0) {
      --failLoads_;
      if (Listener().onRewardedAdLoadFailed) Listener().onRewardedAdLoadFailed(adUnitId, failCode_);
      return;
    }
    loaded_ = true;
    if (Listener().onRewardedAdLoaded) Listener().onRewardedAdLoaded(adUnitId, kNetworkName);
  });
}

// The unit id plays no part: one loaded video serves whichever unit asks. While a video is on
// screen the answer is false, even if another load has finished meanwhile.
bool ScriptedAdsSdk::IsRewardedAdReady(const std::string& /*adUnitId*/) const {
  return loaded_ && showingUnit_.empty() && mode_ != Mode::NotReady;
}

void ScriptedAdsSdk::ShowRewardedAd(const std::string& adUnitId, const std::string& placement) {
  // Recorded before the readiness check, so refused shows are counted too.
  record_.shows.push_back(placement);
  if (!IsRewardedAdReady(adUnitId)) {
    Later([this, adUnitId] { SendFailedToDisplay(adUnitId, kDisplayError); });
    return;
  }
  loaded_ = false;  // a video plays once
  // Set at once rather than when the outcome arrives: from here a second show is refused, until a
  // sender clears it.
  showingUnit_ = adUnitId;
  switch (mode_) {
    case Mode::Reward: PlayRewardedShow(adUnitId, placement); break;
    case Mode::CloseEarly: Later([this, adUnitId] { SendHidden(adUnitId); }); break;
    case Mode::FailToShow: Later([this, adUnitId] { SendFailedToDisplay(adUnitId, kDisplayError); }); break;
    case Mode::NotReady: break;  // not reached: a video is never ready in this mode
  }
}

void ScriptedAdsSdk::PlayRewardedShow(const std::string& adUnitId, const std::string& /*placement*/) {
  // The reward first, the close on the frame after, as a real network reports them.
  Later([this, adUnitId] {
    SendReward(adUnitId);
    // Queued from inside the reward callback, so the close cannot overtake the reward.
    // showingUnit_ is still set while the reward handler runs.
    Later([this, adUnitId] { SendHidden(adUnitId); });
  });
}

void ScriptedAdsSdk::ShowMediationDebugger() {
  ++record_.debuggerShown;
  // The stand-in has no debugging screen; its state goes to the log instead.
  eng::LogInfo(std::string("Ads stand-in: mode ") + ModeName(mode_) + ", initialized " + (initialized_ ? "yes" : "no") +
               ", video " + (IsRewardedAdReady(showingUnit_) ? "ready" : "not ready") + ", loads " +
               std::to_string(record_.loadTimes.size()) + ", shows " + std::to_string(record_.shows.size()));
}

void ScriptedAdsSdk::SimulateClick() { SendClicked(showingUnit_); }

void ScriptedAdsSdk::RequestAdvertisingId(std::function<void(const std::string&)> done) {
  // The device's own id in the UUID form platforms use.
  std::string id = eng::Device().uniqueId;
  // "0123456789abcdef0123456789abcdef" becomes "01234567-89ab-cdef-0123-456789abcdef". An id of
  // another length is passed on unchanged.
  if (id.size() == 32) id = id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-" + id.substr(16, 4) + "-" + id.substr(20);
  Later([done = std::move(done), id] {
    if (done) done(id);
  });
}

void ScriptedAdsSdk::SendReward(const std::string& adUnitId) {
  if (Listener().onRewardedAdReceivedReward) Listener().onRewardedAdReceivedReward(adUnitId);
}

void ScriptedAdsSdk::SendHidden(const std::string& adUnitId) {
  // Cleared before the listener is told, so a handler that shows the next loaded video at once is
  // not refused because of this one.
  showingUnit_.clear();
  if (Listener().onRewardedAdHidden) Listener().onRewardedAdHidden(adUnitId);
}

void ScriptedAdsSdk::SendFailedToDisplay(const std::string& adUnitId, int errorCode) {
  showingUnit_.clear();
  if (Listener().onRewardedAdFailedToDisplay) Listener().onRewardedAdFailedToDisplay(adUnitId, errorCode);
}

void ScriptedAdsSdk::SendClicked(const std::string& adUnitId) {
  if (Listener().onRewardedAdClicked) Listener().onRewardedAdClicked(adUnitId);
}

WindowAdsSdk::~WindowAdsSdk() {
  // The overlay hangs under the engine's persistent root, not under this object, and its callbacks
  // capture `this`, so it must not outlive it.
  if (VideoAdOverlay* overlay = overlay_.Get()) overlay->Destroy();
}

bool WindowAdsSdk::HandleBackKey() {
  // An overlay already marked destroyed no longer gets the click; the base class then still takes
  // the key as long as showingUnit_ is set.
  if (VideoAdOverlay* overlay = overlay_.Get(); overlay && !overlay->IsDestroyed()) {
    overlay->OnClickClose();
    return true;
  }
  return ScriptedAdsSdk::HandleBackKey();
}

void WindowAdsSdk::PlayRewardedShow(const std::string& adUnitId, const std::string& /*placement*/) {
  if (!eng::Engine::Exists()) return;
  auto* overlay = eng::Engine::Get().PersistentRoot()->Add<VideoAdOverlay>();
  overlay->onRewarded = [this, adUnitId] { SendReward(adUnitId); };
  // This is what ends the show: until onClosed runs, showingUnit_ stays set and no other video
  // reports ready.
  overlay->onClosed = [this, adUnitId] { SendHidden(adUnitId); };
  overlay->onClicked = [this, adUnitId] { SendClicked(adUnitId); };
  overlay_ = overlay;
}
