#pragma once
// The page that explains the piggy coin offer the first time a piggy coin is discovered. Its close
// button and the back key close it at once.
#include <memory>

#include "shell/LumPopup.h"

class PiggyBankTutorialPopup : public LumPopup {
 public:
  PiggyBankTutorialPopup();
  // The POPUP_PIGGY_BANK_TUTORIAL layout.
  static std::unique_ptr<PiggyBankTutorialPopup> BuildTemplate();

  void OnClickClose() { Close(); }
  void OnBackButtonPressed() override { Close(); }
};
