#pragma once
// The countdown before a tournament round: 3, 2, 1 and "GO!" a second apart over the board. The
// back key does nothing; the popup closes itself at the end of its animation, and its close
// action (onClose) starts the round. The round scene plays the four sounds.
#include "shell/LumPopup.h"

class TournamentCountDown : public LumPopup {
 public:
  static constexpr const char* kState = "Tournament Count Down";
  static constexpr float kLength = 3.6f;

  TournamentCountDown();

  void OnBackButtonPressed() override {}
};
