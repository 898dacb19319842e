#pragma once
// The player's statistics (rank, best score, games played, blocks of 1024 and above ever made),
// with a button that shares a picture of the popup.
#include <vector>

#include "engine/task.h"
#include "engine/ui/text.h"
#include "shell/LumPopup.h"

class RecordPopup : public LumPopup {
 public:
  RecordPopup();

  void OnClickShare();
  void OnClickClose();
  void OnBackButtonPressed() override { OnClickClose(); }

  eng::Node* screenshotArea = nullptr;  // the part captured for sharing
  eng::ui::Text* txtRank = nullptr;
  eng::ui::Text* txtTopScore = nullptr;
  eng::ui::Text* txtPlayCount = nullptr;
  std::vector<eng::ui::Text*> txtBlockCounts;  // label i: blocks of 1024 × 2^i

 protected:
  void OnCreated() override;

 private:
  eng::Task coShare();
};
