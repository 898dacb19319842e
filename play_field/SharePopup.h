#pragma once
// Celebrates a new highest number of 1024 or more in an endless game: a coin reward (tripled for
// a video) and an invitation to share the game.
#include <vector>

#include "engine/node.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "shell/LumPopup.h"

class SharePopup : public LumPopup {
 public:
  SharePopup();

  // min(10 × log2(n) − 90, 50): 10 for 1024, 20 for 2048 … 50 from 16384 on.
  static int RewardFor(int number);

  void SetCoinObject(eng::ui::Text* coinText, eng::Node* icon);
  void SetMaxNumber(int number);

  void OnClickYes();
  void OnClickTripleCoin();
  void OnClickShare();
  void OnBackButtonPressed() override { OnClickYes(); }

  eng::ui::Text* txtChallenge = nullptr;
  eng::ui::Image* imgBlock = nullptr;
  eng::ui::Text* txtNumber = nullptr;
  eng::Node* iconRewardCoin = nullptr;
  eng::ui::Text* txtRewardCoin = nullptr;
  eng::ui::Text* txtTripleRewardCoin = nullptr;
  std::vector<eng::Node*> particles;
  eng::ui::Button* btnClaim = nullptr;
  eng::ui::Button* btnClaimTriple = nullptr;
  eng::NodeRef<eng::ui::Text> txtCoin;  // the game scene's counter and icon
  eng::NodeRef<eng::Node> iconCoin;
  int rewardCoin = 0;
  bool isClose = false;

 private:
  // The counter, the sound and the ten flights of a paid reward.
  void PayOut(int coins);
  void SetClaimsInteractable(bool on);
};
