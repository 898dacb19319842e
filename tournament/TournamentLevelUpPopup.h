#pragma once
// Shown after a collected prize raised the tournament level: the level before and the level now,
// each with its mark. Close plays "Popup - Level Up Close"; the back key does nothing.
#include "engine/animator.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "shell/LumPopup.h"

class TournamentLevelUpPopup : public LumPopup {
 public:
  static constexpr const char* kCloseState = "Popup - Level Up Close";

  TournamentLevelUpPopup();

  eng::Animator* anim = nullptr;
  eng::ui::Text* txtLastLevel = nullptr;
  eng::ui::Text* txtLevel = nullptr;
  eng::ui::Image* imgLastLevel = nullptr;
  eng::ui::Image* imgLevel = nullptr;

  void OnClickClose();
  void OnBackButtonPressed() override {}

 protected:
  void OnCreated() override;
};
