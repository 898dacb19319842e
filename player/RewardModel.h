#pragma once
// One reward of the bingo lines and the stage reward track: a kind and an amount.
#include <cstdint>

enum class RewardType { None = 0, Hammer = 1, RocketH = 2, RocketV = 3, Freeze = 4, Coin = 5 };

struct RewardModel {
  RewardType item = RewardType::None;
  int32_t value = 0;
};
