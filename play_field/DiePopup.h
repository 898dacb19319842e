#pragma once
// The revive offer after a lost game: continue for coins (100, 200, 500, 1000 by revives used) or,
// for the first three, for a rewarded video; or give up to the result popup. Shared by the game
// scenes, which subscribe to onRevive while enabled.
#include "engine/event.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "shell/LumPopup.h"

class DiePopup : public LumPopup {
 public:
  DiePopup();

  // Raised when the player continues (coins or video).
  static eng::Event onRevive;
  // The coin price of a continue after `continueCount` revives; 0 when none is offered (4+).
  static int PriceFor(int continueCount);

  void SetScore(int score);
  void SetContinueCount(int continueCount);

  void OnClickContinueWithCoin();
  void OnClickContinueWithAds();
  void OnClickShop();
  void OnClickRestart();
  void OnClickClose();
  void OnBackButtonPressed() override { OnClickClose(); }

  eng::ui::Text* txtTopScore = nullptr;  // optional
  eng::ui::Text* txtScore = nullptr;
  eng::ui::Text* txtCoin = nullptr;
  eng::ui::Text* txtContinuePrice = nullptr;
  eng::ui::Button* btnRewardAds = nullptr;  // continue for a video
  int continuePrice = 100;
  int score = 0;
  bool isClosing = false;

  // The price colour when the balance falls short.
  static constexpr eng::Color kShortColor{236, 67, 0, 255};

 protected:
  void OnCreated() override;

 private:
  void RefreshPriceColor();
  void Revive();
};
