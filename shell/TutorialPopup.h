#pragma once
// How to play, in four illustrated pages: dropping a block, merging, the items and the dead line.
// "btnPrev"/"btnNext" turn the pages, "btnRetry" (last page) starts over with a fresh copy,
// "btnClose" closes. The back key does nothing.
#include <memory>
#include <vector>

#include "shell/LumPopup.h"

class TutorialPopup : public LumPopup {
 public:
  TutorialPopup();
  // The POPUP_TUTORIAL layout.
  static std::unique_ptr<TutorialPopup> BuildTemplate();

  // Opens a fresh copy of POPUP_TUTORIAL under the same parent, hands it this popup's onClose and
  // closes this one, so the caller's close action runs once, when the last copy closes.
  void OnClickRetry();
  void OnClickClose() { Close(); }
  void OnClickNext() { ShowPage(page_ + 1); }
  void OnClickPrev() { ShowPage(page_ - 1); }
  void OnBackButtonPressed() override {}

  void ShowPage(int page);
  int Page() const { return page_; }
  int PageCount() const { return static_cast<int>(pages_.size()); }

 private:
  std::vector<eng::Node*> pages_;
  std::vector<eng::Node*> dots_;
  eng::Node* btnPrev_ = nullptr;
  eng::Node* btnNext_ = nullptr;
  eng::Node* btnRetry_ = nullptr;
  int page_ = 0;
};
