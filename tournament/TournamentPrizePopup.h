#pragma once
// The result of the player's previous tournament: the final rank, the prize that rank earns, and
// the first three players. Collect asks the server to hand the prize out; only then are the coins
// and points added and the popup closes with "Popup - Tournament Prize Close". A failed collection
// leaves it open to try again. The back key does nothing.
#include <array>

#include "engine/animator.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "shell/LumPopup.h"

class TournamentPrizePopup : public LumPopup {
 public:
  static constexpr const char* kCloseState = "Popup - Tournament Prize Close";

  TournamentPrizePopup();

  eng::Animator* anim = nullptr;
  eng::ui::Text* txtRank = nullptr;
  eng::Node* prizeCoin = nullptr;
  eng::ui::Text* txtPrizeCoin = nullptr;
  eng::ui::Text* txtPrizeTP = nullptr;
  std::array<eng::ui::Text*, 3> rankerNames{};
  std::array<eng::ui::Image*, 3> rankerAvatars{};
  eng::ui::Button* btnCollect = nullptr;
  int coin = 0;
  int tp = 0;

  void OnClickCollect();
  void OnBackButtonPressed() override {}

 protected:
  void OnCreated() override;
};
