#pragma once
// The solver bot: picks the lane for the falling block by looking two landings ahead (the next
// number as the queue fixes it, otherwise every entry of the block range in turn) and scoring the
// boards by mission progress and room left. It plays a whole round of the rules simulation and
// reports how it went.
#include <cstdint>
#include <string>

#include "stage/StageSimulation.h"

class StageSolver {
 public:
  struct Report {
    bool won = false;
    int landings = 0;
    float seconds = 0;      // game time used
    int score = 0;
    int progress = 0;       // the mission counter at the end
    float margin = 0;       // 0 … 1: how much room the win left (see Margin)
    std::string Describe() const;
  };

  // What the bot looks at: the board, the falling number, the next number when the level's queue
  // already decides it (else 0), the score and make-number count so far, and whether a tutorial
  // runs (no victory is judged then).
  struct Position {
    const LevelModel* level = nullptr;
    StageSimulation::Board board;
    int current = 0;
    int queuedNext = 0;
    int score = 0;
    int made = 0;
    bool tutorial = false;
  };

  // The lane (0 … 4) the bot fires the current block into.
  static int ChooseLane(const Position& position);
  static int ChooseLane(const StageSimulation& round);

  // Plays the round to its end (at most `maxLandings`).
  static Report Play(const LevelModel& level, uint64_t seed, float pace = 0.0f, int maxLandings = 2000);

  // How close the bot came to losing, 0 … 1: the smallest share of the board's reachable cells
  // that stood empty after a landing, and in a score mission at most the share of the clock left.
  static float Margin(const StageSimulation& round);
};
