#pragma once
// The plain stage popups (win, help, time-out): a message on a card and one button that closes
// the popup; the scene gives the close callback. The win banner leaves the board visible for the
// ceremony and offers its button once the coins have landed.
#include <memory>
#include <string>

#include "shell/LumPopup.h"

class StageNoticePopup : public LumPopup {
 public:
  enum class Kind { Win, Help, TimeOut };
  explicit StageNoticePopup(Kind kind);

  static std::unique_ptr<StageNoticePopup> BuildTemplate(Kind kind);
  void OnClickOk();
  void OnBackButtonPressed() override;

  // The win banner's button shows this long after the popup opens.
  static constexpr float kWinButtonDelay = 5.6f;

 private:
  Kind kind_;
  bool closing_ = false;
};
