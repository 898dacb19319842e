#pragma once
// A generic message or step popup: a title, a message and numbered buttons whose taps run
// onRunEvent with their number. The back key closes it unless backButtonEnabled is false.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/LumPopup.h"

class SimplePopup : public LumPopup {
 public:
  SimplePopup();

  // Runs with the number of the tapped button; may be empty.
  std::function<void(int)> onRunEvent;
  bool backButtonEnabled = true;

  void RunEvent(int index);
  void OnClickClose();
  void OnBackButtonPressed() override;

  // The layout: title, message, buttons "btnEvent0", "btnEvent1"... (the first is the primary
  // one) calling RunEvent(i), and the round "btnClose" when withCloseButton.
  static std::unique_ptr<SimplePopup> Build(const std::string& title, const std::string& message,
                                            const std::vector<std::string>& buttons, bool withCloseButton = true);
  // Builds one under `parent` (a popup layer) and reports it like LumPopup::Create does.
  static SimplePopup* Show(eng::Node* parent, const std::string& title, const std::string& message,
                           const std::vector<std::string>& buttons, bool withCloseButton = true);
};
