#pragma once
// The five-star review prompt shown after games (when ReviewGate says so). Choosing stars lights
// them ("Review Stars N") and shows the submit button; submitting five stars runs the platform's
// review flow and falls back to the store page when the flow fails; fewer stars only close.
// Closing without submitting plays "Popup - Review Close", whose last frame closes the popup.
#include <memory>

#include "engine/animator.h"
#include "engine/ui/button.h"
#include "shell/LumPopup.h"

class ReviewPopup : public LumPopup {
 public:
  static constexpr const char* kCloseState = "Popup - Review Close";
  static constexpr int kStars = 5;

  ReviewPopup();
  // The POPUP_REVIEW layout: title, message, "Stars" ("btnStar1".."btnStar5"), "finger",
  // "btnSubmit", "btnClose".
  static std::unique_ptr<ReviewPopup> BuildTemplate();

  eng::Animator* animPopup = nullptr;
  eng::Animator* animStar = nullptr;
  eng::Node* finger = nullptr;
  eng::ui::Button* btnSubmit = nullptr;
  int star = 0;

  void OnClickStar(int stars);
  void OnClickYes();
  void OnClickClose();
  void OnBackButtonPressed() override { OnClickClose(); }

  // The animation state that lights `stars` stars.
  static std::string StarState(int stars);
};
