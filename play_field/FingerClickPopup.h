#pragma once
// The first game's hint: a finger taps the board and a line says what a tap does. It takes no taps
// itself, so the first lane release reaches the board and closes it (the game scene does that);
// the back key closes it too.
#include "shell/LumPopup.h"

class FingerClickPopup : public LumPopup {
 public:
  FingerClickPopup();

  void OnBackButtonPressed() override { Close(); }

  eng::Node* imgFinger = nullptr;
  eng::Node* txtHint = nullptr;
};
