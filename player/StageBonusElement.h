#pragma once
// One milestone row of the stage reward track: the stage, its basic reward (slots 0 and 1) and
// its premium reward (slots 2 and 3). A row unlocks when the player's `Stage` reaches its stage;
// each side is then claimed once with its button, which pays the side's entries, raises OnRewarded
// for each and stores the claim.
#include <array>
#include <vector>

#include "engine/event_of.h"
#include "engine/node.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "player/RewardModel.h"

class StageBonusElement : public eng::Node {
 public:
  static constexpr eng::Vec2 kSize{640, 190};

  // Raised once per paid entry of a claim (also for an empty one), with the entry's kind.
  static eng::EventOf<RewardType> OnRewarded;
  // The world position of the claim button last pressed: where the reward flights start.
  static eng::Vec2 lastClaimPosition;

  StageBonusElement();

  int stage = 0;
  std::vector<RewardModel> rewards;
  eng::ui::Text* txtStage = nullptr;
  std::array<eng::Node*, 4> items{};
  std::array<eng::ui::Image*, 4> imgItems{};
  std::array<eng::ui::Text*, 4> txtItems{};
  eng::Node* noItems = nullptr;
  std::array<eng::Node*, 4> locks{};
  std::array<eng::Node*, 4> checkMarks{};
  eng::ui::Button* btnBasic = nullptr;
  eng::ui::Button* btnPremium = nullptr;
  eng::Node* lockBack = nullptr;
  eng::Node* lockLine = nullptr;

  // Shows the row for `stage` with its four entries; true when the row is unlocked.
  bool SetData(int stage, const std::vector<RewardModel>& rewards);
  void OnClickClaimBasic();
  void OnClickClaimPremium();

 private:
  // Pays entries `first` and `first + 1`, stores the claim under `key` and shows its marks.
  void Claim(int first, eng::ui::Button* button, const char* keyPrefix);
  void AddSlot(int slot, float x);
};
