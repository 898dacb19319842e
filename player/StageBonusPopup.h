#pragma once
// The stage reward track: the 40 milestones (every tenth stage) with their basic and premium
// rewards in a vertical scroll, the player's stock on an inventory bar that counts up as rewards
// fly in, and the red-dot check for the screens that open it. Closing plays
// "Popup - Premiun Pass Close"; its last frame closes the popup and runs the opener's onClose.
#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/text.h"
#include "play_field/Inventory.h"
#include "player/RewardModel.h"
#include "shell/LumPopup.h"

class StageBonusElement;

class StageBonusPopup : public LumPopup {
 public:
  static constexpr const char* kCloseState = "Popup - Premiun Pass Close";
  static constexpr int kMilestoneCount = 40;  // stages 10, 20, … 400
  static constexpr int kMilestoneStep = 10;
  static constexpr float kRowPitch = 200;

  StageBonusPopup();

  // Whether an unlocked milestone has a side still to claim.
  static bool IsCollectable();
  // The four entries of every milestone, in stage order (basic 1, basic 2, premium 1, premium 2).
  static std::vector<std::vector<RewardModel>> BuildRewards();
  // The storage keys of a milestone's claims.
  static std::string BasicKey(int stage);
  static std::string PremiumKey(int stage);

  eng::ui::Text* txtStage = nullptr;
  eng::ui::ScrollView* scroll = nullptr;
  eng::Node* contents = nullptr;
  std::vector<StageBonusElement*> elements;
  int activeIndex = 0;
  Inventory* inventory = nullptr;
  eng::Animator* animator = nullptr;

  void OnRewarded(RewardType reward);
  void OnClickClose();
  void OnBackButtonPressed() override { OnClickClose(); }

 protected:
  void OnCreated() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  uint64_t rewardedId_ = 0;
  bool subscribed_ = false;
};
