#pragma once
// When the review prompt opens (applied after the endless result, the stage result and the
// tournament lobby have shown their own screen): once the player has played more than
// REVIEW_POPUP_LEVEL games, and only once per value of the remote REVIEW_POPUP_ID (raising it
// re-arms the prompt for every player). The id last prompted for is stored under
// "REVIEW_POPUP_ID" (0 when absent).
//
//   if (ReviewGate::ShouldShow()) LumPopup::Create<ReviewPopup>(TemplatePool::POPUP_REVIEW, popups);
class ReviewGate {
 public:
  // Whether the prompt is due now; changes nothing.
  static bool IsDue();
  // When due: stores the current REVIEW_POPUP_ID as prompted and answers true (the caller opens
  // the prompt now). Otherwise false.
  static bool ShouldShow();
};
