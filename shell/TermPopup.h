#pragma once
// Acceptance of the terms of service and the privacy policy. It closes only once both boxes are
// ticked, and closing stores "IS_TERM_ACCEPT" = 1. The back key does nothing.
#include <memory>

#include "shell/LumPopup.h"

class TermPopup : public LumPopup {
 public:
  TermPopup();
  // The POPUP_TERM layout: rows "btnCheck1" and "btnCheck2", each with its check mark.
  static std::unique_ptr<TermPopup> BuildTemplate();

  eng::Node* check1 = nullptr;  // check marks, hidden until ticked
  eng::Node* check2 = nullptr;
  bool isCheck1 = false;
  bool isCheck2 = false;

  void OnClickCheck1();
  void OnClickCheck2();
  void Close() override;
  void OnBackButtonPressed() override {}
};
