#pragma once
// The new best score celebration: 50 coins for a claim or 150 for a video, or no reward at all
// when it was already offered in this scene visit.
#include "engine/node.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "shell/LumPopup.h"

class TopScorePopup : public LumPopup {
 public:
  TopScorePopup();

  static constexpr int kReward = 50;
  static constexpr int kTripleReward = 150;

  void SetCoinIcon(eng::Node* icon) { iconCoin = eng::NodeRef<eng::Node>(icon); }
  void SetAsNonReward() { isNonReward = true; }

  void OnClickClaim();
  void OnClickTripleClaim();
  void OnClickClose();
  void OnBackButtonPressed() override {}  // the player must choose

  eng::ui::Text* txtScore = nullptr;
  eng::ui::Text* txtRewardCoin = nullptr;
  eng::NodeRef<eng::Node> iconCoin;  // where the coins fly, set by the opener
  eng::ui::Button* btnClose = nullptr;
  eng::ui::Button* btnClaim = nullptr;
  eng::ui::Button* btnTripleClaim = nullptr;
  bool isNonReward = false;

 protected:
  void OnCreated() override;
  void Start() override;

 private:
  void Claim(int coins);
  // Runs onClose after `delay` (once) and closes the popup after `closeDelay`.
  void FinishLater(float delay, float closeDelay);
  bool claimed_ = false;
};
