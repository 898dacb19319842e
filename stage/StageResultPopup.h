#pragma once
// The end of a stage: a won level (next stage, replay) or a final defeat (retry), with the coin
// balance, the shop, the bingo missions and the stage reward track, and the way back to the title.
#include <functional>

#include "engine/ui/text.h"
#include "shell/LumPopup.h"

class StageResultPopup : public LumPopup {
 public:
  StageResultPopup();

  // Whether the bingo missions / the stage reward track have something to collect; unset (the
  // features are not built in) reads as nothing.
  static std::function<bool()> bingoCollectable;
  static std::function<bool()> stageBonusCollectable;

  void SetResult(bool win);
  void OnClickNextStage();
  void OnClickRestart();
  void OnClickShop();
  void OnClickBingo();
  void OnClickStageBonus();
  void OnClickClose();
  void OnBackButtonPressed() override { OnClickClose(); }

  bool isWin = false;
  eng::ui::Text* txtCoin = nullptr;
  eng::Node* iconCoin = nullptr;
  eng::Node* redBingo = nullptr;
  eng::Node* redPremiumPass = nullptr;

 protected:
  void OnCreated() override;
  void Start() override;

 private:
  void RefreshCoin();
  void RefreshMarks();
  eng::ui::Text* txtTitle_ = nullptr;
  eng::ui::Text* txtMessage_ = nullptr;
  eng::Node* btnNext_ = nullptr;
  eng::Node* imgResult_ = nullptr;
  bool leaving_ = false;
};
