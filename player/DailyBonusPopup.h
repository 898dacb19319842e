#pragma once
// The daily bonus: up to three rewarded videos a calendar day, each paying more than the last.
// The count of today's videos and the day it belongs to live in the player data; a stored day
// before today starts a new day when the popup opens. A countdown shows the time to the next
// local midnight; once it passes, the button greys until the popup is opened again.
#include <cstdint>
#include <memory>

#include "engine/task.h"
#include "engine/ui/button.h"
#include "engine/ui/fill_bar.h"
#include "engine/ui/text.h"
#include "play_field/Inventory.h"
#include "shell/LumPopup.h"

class DailyBonusPopup : public LumPopup {
 public:
  static constexpr int kVideosPerDay = 3;
  static constexpr const char* kPlacement = "DailyBonus";

  struct Reward {
    int coin = 0, hammer = 0, rocketH = 0, rocketV = 0;
  };
  // The reward of the n-th video of a day (1 ... 3); nothing for another n.
  static Reward RewardOf(int n);

  // The title's badge: true while videos remain today (also when the stored day is past).
  static bool IsCollectable();
  // Starts a new day when the stored one is earlier than today: day = today, count = 0.
  static void RollOverDay();

  DailyBonusPopup();
  static std::unique_ptr<DailyBonusPopup> BuildTemplate();

  Inventory* inventory = nullptr;
  eng::ui::Text* txtWatchCount = nullptr;
  eng::ui::Text* txtTimer = nullptr;
  eng::ui::FillBar* imgProgress = nullptr;
  eng::ui::Button* btnWatch = nullptr;
  eng::Node* outline = nullptr;
  int64_t endTime = 0;  // the next local midnight, as local wall-clock ticks

  void OnClickWatch();
  void OnClickClose();
  void OnBackButtonPressed() override { OnClickClose(); }

 protected:
  void OnCreated() override;
  void Start() override;

 private:
  void DisableWatch();
  bool ShowTimer();  // false once the day is over
  void OnReward();
  eng::Task coCountdown();
  bool dayOver_ = false;
};
