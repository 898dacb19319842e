#pragma once
// The pause panel of the game scenes: resume, restart, the stage list, leave to the title (or the tournament
// lobby), and a hidden control that opens the ad-mediation debugger after 20 presses. It is part
// of the scene layout: the scene opens it when it pauses and hears its onClose (after the "Popup
// Close" animation) as the pause-close notification.
#include "engine/event.h"
#include "engine/ui/button.h"
#include "shell/LumPopup.h"

class PausePopup : public LumPopup {
 public:
  PausePopup();

  // Raised by the exit button in the tournament mode.
  static eng::Event onTournamentExit;
  // Presses of the hidden control before the debugger opens.
  static constexpr int kDebuggerPresses = 20;

  void OnClickPLay();
  void OnClickClose();
  void OnClickRestart();
  // Opens the stage list (through the bottom bar's stage-list notification the scene hears).
  void OnClickStageList();
  void OnClickExit();
  void OnClickXX();
  void OnBackButtonPressed() override { OnClickClose(); }

  eng::ui::Button* btnRestart = nullptr;
  eng::ui::Button* btnStages = nullptr;
  int mediationDebuggerCount = 0;

 protected:
  void OnCreated() override;
};
