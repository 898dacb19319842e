#pragma once
// Paying a reward and showing it: the amount goes into the player data at once, then the matching
// counter of an inventory strip counts up (0.2 s after 1 s) while ten pictures of the kind fly from
// around the screen centre to its icon, one every 0.1 s.
#include "play_field/Inventory.h"
#include "player/RewardModel.h"

class RewardPayout {
 public:
  // Adds `amount` of `kind` to the player's stock (nothing for None or a non-positive amount).
  static void Add(RewardType kind, int amount);
  // The player's stock of `kind` (0 for None).
  static int Stock(RewardType kind);
  // The count-up and the ten flights of `kind` to `inventory`, made under `owner`.
  static void Show(eng::Node* owner, Inventory* inventory, RewardType kind);
  // "Many Coins" one second from now, on `owner`'s clock.
  static void PlayManyCoinsLater(eng::Node* owner);
  // The picture of a reward kind ("Sprites/Icons/coin", ...); empty for None.
  static const char* IconName(RewardType kind);
};
