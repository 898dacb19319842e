#pragma once
// The endless result popup: the board picture of the lost game, the score and best score, a coin
// bonus for scores of 1000 and more, a video for 100 coins, sharing, and the ways on (play again,
// home, shop, record).
#include <cstdint>

#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "shell/LumPopup.h"

class FailPopup : public LumPopup {
 public:
  FailPopup();

  // Shows the score, marks a new best and pays the score bonus (once per popup).
  void SetScore(int score);

  void OnClickRewardCoin();
  void OnClickRestart();
  void OnClickClose();
  void OnClickZoom();
  void OnClickZoomClose();
  void OnClickShare();
  void OnClickShop();
  void OnClickRecord();
  void OnClickBingo();
  void OnClickRank();
  // Follows the server's rank while the popup is enabled.
  void OnRankChanged();
  void OnBackButtonPressed() override;

  // The bonus paid for a final score (0 below 1000, else 20 … 50).
  static int RollScoreBonus(int score);

  eng::Node* animZoom = nullptr;  // the zoom panel's animator owner ("Zoom My Screen Open")
  eng::ui::Image* imgScreenshot = nullptr;
  eng::ui::Image* imgScreenshotZoom = nullptr;
  eng::Node* zoomPanel = nullptr;
  eng::Node* iconCoin = nullptr;
  eng::Node* iconRewardCoin = nullptr;
  eng::ui::Button* btnRewardCoin = nullptr;
  eng::Node* bestScore = nullptr;  // the new-best marker
  eng::ui::Text* txtTopScore = nullptr;
  eng::ui::Text* txtScore = nullptr;
  eng::ui::Text* txtCoin = nullptr;
  eng::Node* redBingo = nullptr;  // the bingo missions have a line to collect
  eng::ui::Text* txtRank = nullptr;

 protected:
  void OnCreated() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void LoadScreenshot();
  void RefreshBingo();
  bool scorePaid_ = false;
  uint64_t rankId_ = 0;
};
