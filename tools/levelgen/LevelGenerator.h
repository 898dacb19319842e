#pragma once
// Makes the stage levels from one seed. Level n is built from its place on the curve
// t = (n - 1) / 399: the mission kind (each kind is taught by its tutorial level first, then all
// five take turns), the board shape, the starting blocks, the queue, the block range and the
// mission's target all grow with t. Every level is played by the solver bot on several draws of
// the block range; a level the bot does not win on all of them is made again, easier, until it
// does. The difficulty tier is the bot's measured margin.
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/LevelModel.h"

struct GeneratedLevel {
  LevelModel level;
  float margin = 0;     // the bot's smallest margin over the checked draws
  int attempts = 0;     // how many candidates were made
  float seconds = 0;    // the bot's mean game time
  int landings = 0;     // the bot's mean landings
};

class LevelGenerator {
 public:
  static constexpr int kCheckSeeds = 3;     // draws of the block range each level must be won on
  static constexpr float kCheckPace = 0.5f;  // the bot's thinking time per landing
  static constexpr float kPlayerPace = 1.2f; // a player's, for the score missions' clocks

  explicit LevelGenerator(uint64_t seed) : seed_(seed) {}
  // Level `number`; each step of `ease` starts it asking a tenth less (levels the bot lost
  // through the real scene are eased, see tools/levelgen/eased.txt).
  GeneratedLevel Make(int number, int ease = 0) const;

  // The seeds the bot plays a level with, in the generator and in the checks.
  static uint64_t CheckSeed(int level, int draw);

 private:
  uint64_t seed_;
};
