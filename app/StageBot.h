#pragma once
// The solver bot at the controls of the real game: it boots the app headless on the virtual
// clock, opens a level as a stage button does, presses Start and tap-to-play, and for every
// falling block reads the board from the stage scene, lets StageSolver pick the lane and fires
// the block through the same lane input a finger gives. Tutorial hints it closes with the back
// key once their step is done. It stops at the first victory or defeat (no revive) and reports.
#include <cstdint>
#include <string>

#include "stage/StageSolver.h"

class StageBot {
 public:
  // Plays `level` with the game's generator seeded by `seed`, keeping the store and log in
  // `dataDir` (a fresh folder). `maxSeconds` of game time bound a round that neither wins nor
  // loses.
  static StageSolver::Report Play(int level, uint64_t seed, const std::string& dataDir, float maxSeconds = 900);
};
