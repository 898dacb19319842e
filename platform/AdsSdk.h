#pragma once
// The ad-mediation service, rewarded videos only. Calls return at once; what happens afterwards
// arrives through the listener on a later frame, on the main thread (never inside the call).
//
// Two stand-ins:
//   ScriptedAdsSdk  the console and tests: the outcome of every show is set by a mode,
//                   "reward" | "close-early" | "not-ready" | "fail-to-show", and loads can be
//                   made to fail.
//   WindowAdsSdk    the window: "reward" plays a full-screen stand-in video (VideoAdOverlay) that
//                   the player watches to its end or closes early; the other modes act as scripted.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/node.h"

struct AdsSdkListener {
  std::function<void(bool initialized)> onSdkInitialized;
  std::function<void(const std::string& adUnitId, const std::string& networkName)> onRewardedAdLoaded;
  std::function<void(const std::string& adUnitId, int errorCode)> onRewardedAdLoadFailed;
  std::function<void(const std::string& adUnitId)> onRewardedAdReceivedReward;
  std::function<void(const std::string& adUnitId)> onRewardedAdHidden;
  std::function<void(const std::string& adUnitId, int errorCode)> onRewardedAdFailedToDisplay;
  std::function<void(const std::string& adUnitId)> onRewardedAdClicked;
};

class AdsSdk {
 public:
  virtual ~AdsSdk() = default;

  // Events go to this listener from now on; ClearListener drops them.
  void SetListener(AdsSdkListener listener) { listener_ = std::move(listener); }
  void ClearListener() { listener_ = {}; }

  virtual void SetTestDeviceAdvertisingIds(std::vector<std::string> ids) = 0;
  virtual void SetSdkKey(const std::string& key) = 0;
  virtual void SetHasUserConsent(bool consent) = 0;
  virtual void Initialize() = 0;  // onSdkInitialized follows
  virtual bool IsInitialized() const = 0;
  virtual void SetMuted(bool muted) = 0;
  virtual void LoadRewardedAd(const std::string& adUnitId) = 0;  // onRewardedAdLoaded or ...LoadFailed
  virtual bool IsRewardedAdReady(const std::string& adUnitId) const = 0;
  // Reward (when earned) comes before Hidden; a failure sends FailedToDisplay instead.
  virtual void ShowRewardedAd(const std::string& adUnitId, const std::string& placement) = 0;
  virtual void ShowMediationDebugger() = 0;
  // The device back key while a video is on screen belongs to the video (the game below must not
  // see it): true when a video took the key. On a video that plays, back closes it early.
  virtual bool HandleBackKey() { return false; }
  // The platform's advertising identifier, answered later.
  virtual void RequestAdvertisingId(std::function<void(const std::string&)> done) = 0;

 protected:
  const AdsSdkListener& Listener() const { return listener_; }

 private:
  AdsSdkListener listener_;
};

class ScriptedAdsSdk : public AdsSdk {
 public:
  enum class Mode { Reward, CloseEarly, NotReady, FailToShow };
  static std::optional<Mode> ParseMode(const std::string& text);
  static const char* ModeName(Mode mode);

  static constexpr const char* kNetworkName = "StandIn";
  static constexpr int kNoFillError = 204;
  static constexpr int kDisplayError = -23;

  ScriptedAdsSdk();
  ~ScriptedAdsSdk() override;

  // What the next shows do. "not-ready" makes a loaded video report not ready while it is set.
  void SetMode(Mode mode) { mode_ = mode; }
  Mode GetMode() const { return mode_; }
  // The next `count` load requests fail with `errorCode`.
  void FailNextLoads(int count, int errorCode = kNoFillError) {
    failLoads_ = count;
    failCode_ = errorCode;
  }
  // The player taps the video's link (while a video plays, or at any time in tests).
  void SimulateClick();

  // What the game asked for, for tests and the console.
  struct Record {
    std::string sdkKey;
    bool consent = false;
    bool muted = false;
    std::vector<std::string> testDevices;
    std::vector<double> loadTimes;      // engine real time of each load request
    std::vector<std::string> shows;     // placement of each show
    int debuggerShown = 0;
  };
  const Record& Calls() const { return record_; }

  void SetTestDeviceAdvertisingIds(std::vector<std::string> ids) override { record_.testDevices = std::move(ids); }
  void SetSdkKey(const std::string& key) override { record_.sdkKey = key; }
  void SetHasUserConsent(bool consent) override { record_.consent = consent; }
  void Initialize() override;
  bool IsInitialized() const override { return initialized_; }
  void SetMuted(bool muted) override { record_.muted = muted; }
  void LoadRewardedAd(const std::string& adUnitId) override;
  bool IsRewardedAdReady(const std::string& adUnitId) const override;
  void ShowRewardedAd(const std::string& adUnitId, const std::string& placement) override;
  void ShowMediationDebugger() override;
  void RequestAdvertisingId(std::function<void(const std::string&)> done) override;
  // A scripted video is on screen until its outcome has been sent: it takes the key and keeps
  // its scripted outcome.
  bool HandleBackKey() override { return !showingUnit_.empty(); }

 protected:
  // Plays a show whose outcome is a paid reward; the scripted one reports it on the next frames.
  virtual void PlayRewardedShow(const std::string& adUnitId, const std::string& placement);
  // Runs fn on a later frame (real time), unless this object is gone by then.
  void Later(std::function<void()> fn, float seconds = 0.0f);
  // Senders used by the stand-ins.
  void SendReward(const std::string& adUnitId);
  void SendHidden(const std::string& adUnitId);
  void SendFailedToDisplay(const std::string& adUnitId, int errorCode);
  void SendClicked(const std::string& adUnitId);

  std::string showingUnit_;  // the unit of the video on screen, empty when none

 private:
  Mode mode_ = Mode::Reward;
  int failLoads_ = 0;
  int failCode_ = kNoFillError;
  bool initialized_ = false;
  bool loaded_ = false;
  Record record_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class VideoAdOverlay;

class WindowAdsSdk : public ScriptedAdsSdk {
 public:
  ~WindowAdsSdk() override;
  // The overlay on screen, null when none.
  VideoAdOverlay* Overlay() const { return overlay_.Get(); }
  // Back on the stand-in video is its close button: before the end it closes early (no reward).
  bool HandleBackKey() override;

 protected:
  void PlayRewardedShow(const std::string& adUnitId, const std::string& placement) override;

 private:
  eng::NodeRef<VideoAdOverlay> overlay_;
};
