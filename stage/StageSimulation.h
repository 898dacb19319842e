#pragma once
// A stage round at the level of its rules: the 5 x 6 board with the map's blocked cells, the
// landing cell of each lane, the merge scan of the game scenes (centre by neighbour count, then
// closeness to the fired lane, then height, then index; the fired block wins ties), compaction
// that never fills a blocked cell, the number queue and range, the five missions, the top-row
// defeat and the score mission's clock. No drawing, no store, no engine: the level generator and
// the solver play thousands of rounds with it, and it copies cheaply for look-ahead.
#include <array>
#include <cstdint>
#include <vector>

#include "protocol/LevelModel.h"

class StageSimulation {
 public:
  static constexpr int kLanes = 5;
  static constexpr int kRows = 6;
  static constexpr int kCells = kLanes * kRows;

  // Game time one landing costs, as the stage scene spends it: the 0.2 s drop, the 0.25 s until
  // the next block appears and a frame; each merge adds 0.2 s and each settling 0.25 s. `pace`
  // is the thinking time of whoever plays, added to every landing.
  static constexpr float kLandingSeconds = 0.47f;
  static constexpr float kMergeSeconds = 0.2f;
  static constexpr float kSettleSeconds = 0.25f;

  enum class Outcome { Playing, Won, Lost };

  // The board alone, with what one landing did to it.
  struct Board {
    std::array<int, kCells> number{};        // 0: empty
    std::array<bool, kCells> targetBlock{};  // the block here is a target block
    std::array<bool, kCells> fixed{};        // blocked cell of the map
    std::array<bool, kCells> targetCell{};

    // The landing cell index of the lane, or -1 when its top row is taken.
    int LandingCell(int lane) const;
    int Blocks() const;
    int EmptyReachable() const;  // empty cells some lane can still land in or settle into
  };
  struct Landing {
    bool lost = false;        // the lane was full, or the fired block ended in the top row
    int merges = 0;
    int settles = 0;          // merges after which something slid down
    int score = 0;            // sum of the merge results
    int madeTarget = 0;       // merge results exactly equal to `makeNumber`
    int targetsRemoved = 0;
  };
  // Fires `number` into `lane` and resolves every merge. `makeNumber` is the number whose exact
  // making counts (0 for none).
  static Landing Land(Board& board, int lane, int number, int makeNumber);

  StageSimulation(const LevelModel& level, uint64_t seed, float pace = 0.0f);

  const LevelModel& Level() const { return *level_; }
  const Board& GetBoard() const { return board_; }
  Outcome GetOutcome() const { return outcome_; }
  int CurrentNumber() const { return current_; }
  // The number after the current one when it is already decided by the queue, else 0.
  int QueuedNext() const;
  int Score() const { return score_; }
  int Landings() const { return landings_; }
  float Seconds() const { return seconds_; }           // game time of the round so far
  float TimeLeft() const { return timeLeft_; }          // score mission clock
  int MadeCount() const { return made_; }
  bool TutorialRunning() const { return tutorial_; }
  // The smallest share of the reachable cells that stood empty after any landing so far: how
  // close the round came to topping out (1 before the first landing).
  float MinRoom() const { return minRoom_; }

  // The mission's progress as the round shows it: score, times made, targets removed, matching
  // blocks standing, target cells covered.
  int Progress() const;
  bool CheckWin() const;

  // Fires the current block into `lane`; false when the round is over already.
  bool Fire(int lane);

 private:
  int NextNumber();
  void AfterLanding(const Landing& landing);

  const LevelModel* level_;
  Board board_;
  std::vector<int> queue_;
  size_t queuePos_ = 0;
  uint64_t rng_;
  float pace_;
  int current_ = 0;
  int score_ = 0;
  int made_ = 0;
  int landings_ = 0;
  float seconds_ = 0;
  float timeLeft_ = 0;
  bool tutorial_ = false;
  int reachable_ = 0;
  float minRoom_ = 1;
  int tutorialLandings_ = 0;  // landings the tutorial lasts (level 1: then the round is judged)
  Outcome outcome_ = Outcome::Playing;
};
