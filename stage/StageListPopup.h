#pragma once
// The level map: a scrolling grid of the 400 stage buttons (cleared, next, locked) under the title
// "Stage (N/400)" and one of three tips. It opens scrolled so that the next level is in view, and
// closes with "Popup - Stage Map Close".
#include "engine/animator.h"
#include "engine/ui/text.h"
#include "shell/LumPopup.h"

class StageScroll;

class StageListPopup : public LumPopup {
 public:
  static constexpr const char* kCloseState = "Popup - Stage Map Close";
  static constexpr int kTipCount = 3;

  StageListPopup();

  eng::Animator* anim = nullptr;
  StageScroll* scroll = nullptr;
  eng::ui::Text* txtStage = nullptr;
  eng::ui::Text* txtTip = nullptr;

  // The item index that stands at the start of the view when the list opens.
  static int StartIndexFor(int stage);

  void OnClickClose();
  void OnBackButtonPressed() override { OnClickClose(); }

 protected:
  void OnCreated() override;
  void Start() override;
};
