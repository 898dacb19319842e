#pragma once
// "Quit the game?" Opened by the title screen on the back key. Closing plays "Popup Exit Close",
// whose last frame closes the popup.
#include <memory>

#include "engine/animator.h"
#include "shell/LumPopup.h"

class ExitPopup : public LumPopup {
 public:
  static constexpr const char* kCloseState = "Popup Exit Close";

  ExitPopup();
  // The POPUP_EXIT layout: message, "btnClose" (cancel) and "btnExit".
  static std::unique_ptr<ExitPopup> BuildTemplate();

  eng::Animator* animator = nullptr;

  void OnClickExit();
  void OnClickClose();
  void OnBackButtonPressed() override { OnClickClose(); }
};
