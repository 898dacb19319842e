#pragma once
// Reward flights: a coin or an item picture flies from where a reward is earned to the counter
// that receives it, and a spark bursts on the counter when it lands.
//
//   for (int i = 0; i < 10; ++i)
//     EffectManager::ShowCoinFly(uiEffect, iconCoin, from + offset(i), 0.1f * i);
//
// A flight starts after `delay` real seconds (unaffected by the game's time scale), is created
// under `parent` at the world position `startPos`, moves in 1.3 s with an in-back easing to where
// `target` is at that moment (it does not follow a target that moves later), then the spark is made
// under `target` and the picture goes. The flights belong to `parent` and stop with it.
#include <string>

#include "engine/math.h"
#include "engine/node.h"

class EffectManager {
 public:
  static constexpr float kFlightTime = 1.3f;
  // Reference units per world unit: bursts give their random offsets in world units.
  static constexpr float kWorldUnit = 100.0f;

  static void ShowCoinFly(eng::Node* parent, eng::Node* target, eng::Vec2 startPos, float delay);
  static void ShowHammerFly(eng::Node* parent, eng::Node* target, eng::Vec2 startPos, float delay);
  static void ShowRocketHFly(eng::Node* parent, eng::Node* target, eng::Vec2 startPos, float delay);
  static void ShowRocketVFly(eng::Node* parent, eng::Node* target, eng::Vec2 startPos, float delay);
  static void ShowFreezeFly(eng::Node* parent, eng::Node* target, eng::Vec2 startPos, float delay);

  // A burst of `count` coin flights created under `parent`, from random points around `fromWorld`
  // (offsets -spread … spread world units) to `target`, flight i after startDelay + 0.1·i s.
  static void ShowCoinBurst(eng::Node* parent, eng::Node* target, eng::Vec2 fromWorld, int count, float spread,
                            float startDelay = 0.0f);

  // One flight of the picture in template slot `slot`.
  static void ShowFly(const std::string& slot, eng::Node* parent, eng::Node* target, eng::Vec2 startPos, float delay);
};
