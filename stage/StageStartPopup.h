#pragma once
// The start of a stage: the level's title, its mission (the panel of its kind with the same texts
// as in the game), the numbers the blocks are drawn from, and the next-block preview for 100
// coins or a video (free on levels 1 to 9; on level 10 a tutorial gives it for free).
#include <functional>

#include "engine/event.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "protocol/LevelModel.h"
#include "shell/LumPopup.h"

class StageStartPopup : public LumPopup {
 public:
  StageStartPopup();

  static constexpr int kPreviewPrice = 100;

  // Raised when the popup spent coins (the stage scene animates its counter).
  static eng::Event onCoinValueChanged;

  void SetData(const LevelModel& levelData);
  void OnClickStart();
  void OnClickBuyPreviewCoin();
  void OnClickBuyPreviewAds();
  void PreviewOn();
  void OnClickClose();
  void OnBackButtonPressed() override;

  std::function<void(bool preview)> onStart;
  bool isPreviewEnabled = false;
  bool isPreviewTutorial = false;
  eng::NodeRef<LumPopup> previewTutorial;

  eng::ui::Text* txtStage = nullptr;
  eng::ui::Button* btnStart = nullptr;
  eng::ui::Button* coinPreview = nullptr;
  eng::ui::Button* adsPreview = nullptr;
  eng::Node* checkPreview = nullptr;
  eng::ui::Text* txtPreviewPrice = nullptr;
  eng::Node* blockRangeParent = nullptr;
  eng::Node* missionScore = nullptr;
  eng::ui::Text* txtMissionScoreDesc = nullptr;
  eng::ui::Text* txtMissionTimer = nullptr;
  // MakeNumber … FillCell (index = mission - 2).
  eng::Node* missionPanels[4] = {};
  eng::ui::Text* txtMissionDesc[4] = {};
  eng::ui::Text* txtMissionCount[4] = {};
  eng::ui::Image* imgMissionNumber[4] = {};

 protected:
  void OnCreated() override;
};
