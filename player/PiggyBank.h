#pragma once
// The piggy coin offer of the game's bottom bar. When a block carrying a piggy coin is merged or
// destroyed the scene calls OnDiscoverPiggyCoin(): the pig's bubble offers 50 … 200 coins for 30
// seconds of play; a tap on the pig while the offer runs raises onShowAds and the scene runs the
// video (or, for the very first offer, pays at once). After every offer no new piggy coin may be
// placed for PIGGY_BANK_COIN_INTERVAL seconds.
//
// States: idle → announced (1 s before the clock starts, or the tutorial popup is open) →
// running (the clock counts while the game plays) → idle (paid, lapsed or stopped).
#include <string>

#include "engine/animator.h"
#include "engine/event.h"
#include "engine/node.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

class PiggyBank : public eng::Node {
 public:
  PiggyBank();

  static constexpr float kOfferSeconds = 30.0f;
  static constexpr float kStartDelay = 1.0f;
  // Animation states.
  static constexpr const char* kPigCoinIn = "Pig Coin In";
  static constexpr const char* kCoinActionStart = "Coin Action Start";
  static constexpr const char* kCoinActionEnd = "Coin Action End";

  // The player tapped the pig during an offer: the scene runs the video flow.
  static eng::Event onShowAds;
  // One second after the first discovery ever: the scene opens the piggy tutorial popup.
  static eng::Event onShowTutorial;
  // An offer ended (paid or lapsed): the scene may place a piggy coin again.
  static eng::Event onSaveCoin;

  eng::Animator* animPiggyBank = nullptr;   // the pig
  eng::Animator* animPiggyAds = nullptr;    // the offer bubble
  eng::ui::Text* txtPiggyAdsCoin = nullptr;
  eng::ui::Text* txtPiggyAdsTimer = nullptr;
  eng::Node* piggyAdsFinger = nullptr;
  eng::Node* piggyAdsIcon = nullptr;
  eng::ui::Button* btnPiggyBank = nullptr;  // the pig itself
  eng::Node* objPiggyAds = nullptr;         // the bubble (shown by "Coin Action Start")

  float piggyBankIntervalLeft = 0;
  bool isPiggyAdsTutorial = false;
  int piggyAdsCoin = 0;
  float piggyTimer = 0;
  bool isPiggyTimerActive = false;
  bool isTimerPaused = false;

  void OnDiscoverPiggyCoin();
  void OnClickPiggyBank();
  void OnRewarded();
  void StartTimer();
  void StopTimer();
  void SetFingerVisible(bool visible);
  void SetPauseTimer(bool paused) { isTimerPaused = paused; }
  // What the scene does when the tutorial popup closes: the offer becomes the tutorial offer (no
  // video icon) and its clock starts one second later.
  void BeginTutorialOffer();

  // "12.<size=18>3</size>" for 12.37 s: whole seconds and the tenths digit, both truncated.
  static std::string FormatTimer(float seconds);

 protected:
  void Update(float dt) override;

 private:
  void EndOffer();
  eng::TaskHandle startTask_ = 0;  // the delayed start of an announced offer (clock or tutorial)
  bool tutorialPending_ = false;   // that delayed call opens the tutorial popup
  // The clock's last text and the tenths it was made for: a frame within the same tenth builds
  // no new text.
  std::string timerText_;
  long timerTenths_ = -1;
};
