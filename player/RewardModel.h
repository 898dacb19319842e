#pragma once
// A reward entry of the reward features (bingo lines, the stage reward track): what is paid and
// how much. The values are stored and shown by kind, keep them.
#include <cstdint>

enum class RewardType : int32_t { None = 0, Hammer = 1, RocketH = 2, RocketV = 3, Freeze = 4, Coin = 5 };

struct RewardModel {
  RewardType item = RewardType::None;
  int32_t value = 0;
};
