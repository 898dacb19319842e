#pragma once
// The hub screen: the player's progress (stage, coins, best score, rank), the buttons that start
// the three modes and open the reward popups, the sound and vibration switches, the badges of
// rewards waiting, the first-run terms and tutorial, the in-page review panel and the hidden
// administrator spot that unlocks the level editor. Rebuilt every time the player comes back.
#include <functional>
#include <string>

#include "engine/event.h"
#include "engine/node.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"

class TitleScene : public eng::Node {
 public:
  TitleScene();
  ~TitleScene() override;

  // Builds the title layout under `root` and returns its component.
  static TitleScene* Build(eng::Node* root);
  // The title on screen, or null.
  static TitleScene* Current();

  // Whether the bingo lines and the stage reward track have rewards to collect. Filled by the app
  // (the reward popups live in other folders); empty means "nothing waiting".
  static std::function<bool()> bingoCollectable;
  static std::function<bool()> stageBonusCollectable;

  // Taps on the hidden spot that ask the server once.
  static constexpr int kAdminTaps = 100;

  eng::Node* uiParent = nullptr;
  eng::Node* uiPopup = nullptr;
  eng::ui::Text* txtStage = nullptr;
  eng::ui::Text* txtCoin = nullptr;
  eng::ui::Text* txtTopScore = nullptr;
  eng::ui::Text* txtRank = nullptr;
  eng::Node* soundOn = nullptr;
  eng::Node* soundOff = nullptr;
  eng::Node* vibeOn = nullptr;
  eng::Node* vibeOff = nullptr;
  eng::ui::Button* btnEditor = nullptr;
  eng::Node* redBingo = nullptr;
  eng::Node* redPremiumPass = nullptr;
  eng::Node* redDailyBonus = nullptr;
  eng::Node* animReview = nullptr;
  eng::Node* animReviewStar = nullptr;
  eng::Node* reviewFinger = nullptr;
  eng::ui::Button* btnSubmitReview = nullptr;
  int reviewStar = 0;
  int dcnt = 0;

  void OnClickPlay();
  void OnClickTournament();
  void OnClickStage();
  void OnClickShop();
  void OnClickCoupon();
  void OnClickBingo();
  void OnClickStageBonus();
  void OnClickDailyBonus();
  void OnClickSound();
  void OnClickVibe();
  void OnClickRank();
  void OnClickTopScore();
  void OnClickReviewStar(int star);
  void OnClickReview();
  void OnClickOpenReview();
  void OnClickCloseReview();
  void OnClickD();
  void OnClickEditor();
  void OnRankChanged();

  // Set-up of the scene (the layout exists): texts, switches, badges, first-run dialogs.
  void Setup();
  void RefreshCoin();

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update(float dt) override;

 private:
  // Opens the popup of `slot` in uiPopup; false (logged) when it is not there.
  bool OpenPopup(const std::string& slot, std::function<void()> onClose);
  void RunTutorialStep();
  void RefreshSwitches();

  eng::Event::Id rankSubscription_ = 0;
  bool subscribed_ = false;
};
