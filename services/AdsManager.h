#pragma once
// The one service that talks to the ad-mediation service. It starts the SDK, keeps one rewarded
// video loaded (reloading after every show, backing off 2, 4, 8 ... seconds after failed loads),
// shows it with the caller's continuations and reports views and completions. It also sends the
// first week's retention events, since it records the install date.
//
// Callers:
//   Indicator::Instance()->Show(true);  ... 1 s later Hide(), then
//   AdsManager::Instance()->ShowRewardVideo(
//       [this] { GrantReward(); Analytics::LogEvent("Reward_ShopCoin"); },  // earned
//       [this] { RestoreButtons(); },                                       // always, afterwards
//       "Shop_Coin");
//
// Which SDK serves it is chosen before the service is created: UseStandIn (the app: the scripted
// stand-in in the console, the full-screen video in a window) or UseSdk (tests).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/event.h"
#include "platform/AdsSdk.h"
#include "shell/LumSingleton.h"

class AdsManager : public LumSingleton<AdsManager> {
 public:
  // Raised each time a rewarded video has finished loading.
  static eng::Event OnRewardAdLoaded;

  // The current caller's continuations (replaced by every ShowRewardVideo).
  std::function<void()> onRewardAdsRewarded;
  std::function<void()> onRewardAdsClosed;
  int rewardedAdsRetryCount = 0;  // failed loads in a row
  int64_t launchTime = 0;         // UTC ticks (100 ns since 0001-01-01) of the service's start

  // Shows a rewarded video for `placementName`. `onSuccess` runs when the reward is earned (before
  // onClose), `onClose` when the video ends or cannot be shown. Either may be empty.
  void ShowRewardVideo(std::function<void()> onSuccess, std::function<void()> onClose,
                       const std::string& placementName);
  // The same with the placement first.
  void ShowRewardVideo(const std::string& placementName, std::function<void()> onSuccess,
                       std::function<void()> onClose) {
    ShowRewardVideo(std::move(onSuccess), std::move(onClose), placementName);
  }
  bool IsRewardVideoLoaded() const;
  // Requests a rewarded video when the device has a network connection; otherwise nothing.
  void LoadRewardVideo();
  void ShowMediationDebugger();
  // The back key while a rewarded video is on screen goes to the video (it is modal): true when
  // the video took it, and the scene must not act on this press.
  bool HandleBackKey();
  // Whether the mediation SDK reported that it is initialized (the start-up waits for it).
  bool IsInitialized() const;

  // --- choosing the SDK (before the service exists) and the console hooks ---
  // The app's stand-in: scripted when headless, the full-screen video in a window; `mode` as
  // SetMode. An unknown mode keeps "reward" (logged).
  static void UseStandIn(bool headless, const std::string& mode);
  // Hands the next service created this SDK (tests).
  static void UseSdk(std::unique_ptr<AdsSdk> sdk);
  // "reward" | "close-early" | "not-ready" | "fail-to-show": what the next shows do. False for
  // anything else. Applies now and to services created later.
  static bool SetMode(const std::string& mode);
  // The SDK in use, and the stand-in when it is one (null otherwise).
  AdsSdk* Sdk() const { return sdk_.get(); }
  ScriptedAdsSdk* StandIn() const { return dynamic_cast<ScriptedAdsSdk*>(sdk_.get()); }

  // The clock of the retention check, UTC ticks (tests move it).
  static std::function<int64_t()>& UtcNowTicks();

 protected:
  void OnServiceCreated() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void SubscribeSdk();
  void SendRetentionEvents();
  void OnSdkInitialized(bool initialized);
  void OnRewardedAdLoaded(const std::string& networkName);
  void OnRewardedAdLoadFailed(int errorCode);
  void OnRewardedAdReceivedReward();
  void OnRewardedAdHidden();
  void OnRewardedAdFailedToDisplay(int errorCode);
  void OnRewardedAdClicked();
  void ResumeMusic();

  std::unique_ptr<AdsSdk> sdk_;
  std::string adUnitId_;
  bool started_ = false;
};
