#pragma once
// A hint of the built-in tutorials: a speech card and a pointing finger over the game, which
// leaves the board free to touch (the scene closes the hint when the block is fired). Its "OK"
// closes it too. `list` is 1 … 5 (the tutorial lists), `step` the hint of that list; the preview
// tutorials point at the next-block offer of the start popup (10) or of the game (11).
#include <memory>
#include <string>

#include "shell/LumPopup.h"

class StageTutorialOverlay : public LumPopup {
 public:
  StageTutorialOverlay(int list, int step);
  static std::unique_ptr<StageTutorialOverlay> BuildTemplate(int list, int step) {
    return std::make_unique<StageTutorialOverlay>(list, step);
  }
  // The text term of a hint: "Tutorial_Stage{list}_{step}".
  static std::string Term(int list, int step);
  void OnClickOk() { Close(); }
  void OnBackButtonPressed() override { Close(); }
  int List() const { return list_; }
  int Step() const { return step_; }

 private:
  int list_, step_;
};
