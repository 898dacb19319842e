#pragma once
// The start of an endless game: two options bought for 100 coins or a video each (a first block
// of 512, the next-block preview; the preview is free in the first two games) and the start.
#include <functional>

#include "engine/event.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "shell/LumPopup.h"

class StartPopup : public LumPopup {
 public:
  StartPopup();

  static constexpr int kOptionPrice = 100;

  // Raised when a coin purchase changed the balance (the game scene animates its counter).
  static eng::Event onCoinValueChanged;

  void OnClickBuy512Coin();
  void OnClickBuy512Ads();
  void OnClickBuyPreviewCoin();
  void OnClickBuyPreviewAds();
  void OnClickStart();
  void OnClickClose();
  void OnBackButtonPressed() override;

  eng::ui::Button* btnStart = nullptr;
  eng::ui::Button* coin512 = nullptr;
  eng::ui::Button* ads512 = nullptr;
  eng::Node* check512 = nullptr;
  eng::ui::Button* coinPreview = nullptr;
  eng::ui::Button* adsPreview = nullptr;
  eng::Node* checkPreview = nullptr;
  bool isStart512Enabled = false;
  bool isPreviewEnabled = false;
  std::function<void(bool start512, bool preview)> onStart;

 protected:
  void OnCreated() override;

 private:
  void Take512();
  void TakePreview();
  void ShowTaken(eng::ui::Button* coin, eng::ui::Button* ads, eng::Node* check);
  void OpenShop();
};
