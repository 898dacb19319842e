/*
 * Scores possible shots and plays rounds with the best one. ChooseLane tries each open lane on a
 * copied board through Try, then answers it with the best second shot, so the round itself changes
 * only when Play calls Fire. Evaluate grades positions that neither win nor lose, while fixed
 * large values stand for wins and losses. Play repeats choose and fire until the round ends or the
 * landing limit is reached, then fills a Report whose margin comes from Margin.
 */
#include "stage/StageSolver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

using Sim = StageSimulation;
// An immediate win scores 1e9. A win one landing later scores half that and is weighted by 0.65,
// about 3.25e8, so the bot takes the earlier one.
constexpr double kWin = 1e9;
constexpr double kLoss = -1e9;

// How good a board is for the mission, beyond what the win check says.
double Evaluate(const LevelModel& level, const Sim::Board& b, int score, int made) {
  double value = 0;
  // Room: empty reachable cells, and no tall lanes.
  value += 40.0 * b.EmptyReachable();
  int tallest = 0;
  for (int lane = 0; lane < Sim::kLanes; ++lane) {
    const int landing = b.LandingCell(lane);
    // Five cells make a row, so landing cell 22 is row 4 and costs 60, and row 5 costs 120. A full
    // lane counts as row 6 and costs 180.
    const int row = landing < 0 ? Sim::kRows : landing / Sim::kLanes;
    tallest = std::max(tallest, row);
    if (row >= 4) value -= 60.0 * (row - 3);
  }
  value -= 15.0 * tallest;
  // Neighbours one doubling apart merge soon; a small block boxed in by large ones does not.
  for (int i = 0; i < Sim::kCells; ++i) {
    const int n = b.number[static_cast<size_t>(i)];
    if (n == 0) continue;
    const int x = i % Sim::kLanes, y = i / Sim::kLanes;
    // Looking only right and up visits each neighbouring pair once. A 4 beside an 8 adds 6; a 16
    // on top of a 4 takes 8 off.
    if (x + 1 < Sim::kLanes) {
      const int r = b.number[static_cast<size_t>(i + 1)];
      if (r == 2 * n || 2 * r == n) value += 6;
    }
    if (y + 1 < Sim::kRows) {
      const int u = b.number[static_cast<size_t>(i + Sim::kLanes)];
      if (u != 0 && u > n) value -= 8;  // a larger block over a smaller one buries it
    }
  }
  // As a double it keeps n / target fractional, and the floor of 1 prevents a division by zero.
  const double target = std::max(1, level.targetNumber);
  switch (level.mission) {
    case MissionType::Score:
      value += 3.0 * score;
      break;
    case MissionType::MakeNumber:
      value += 5000.0 * made;
      for (int i = 0; i < Sim::kCells; ++i) {
        const int n = b.number[static_cast<size_t>(i)];
        if (n == 0) continue;
        // The square favours one large block over several small ones: for target 64, one 32 earns
        // 100 but two 16s earn only 50. A block equal to the target falls to the else branch,
        // since its making is credited through `made`.
        if (n < target) value += 400.0 * (n / target) * (n / target);
        else value -= 30;  // past the target: only in the way
      }
      break;
    case MissionType::RemoveTarget:
      for (int i = 0; i < Sim::kCells; ++i) {
        if (!b.targetBlock[static_cast<size_t>(i)]) continue;
        value -= 3000;
        // Blocks stacked over a target keep it out of reach.
        for (int y = i / Sim::kLanes + 1; y < Sim::kRows; ++y) {
          if (b.number[static_cast<size_t>(y * Sim::kLanes + i % Sim::kLanes)] != 0) value -= 120;
        }
      }
      break;
    case MissionType::KeepNumber: {
      int keep = 0;
      for (int i = 0; i < Sim::kCells; ++i) {
        const int n = b.number[static_cast<size_t>(i)];
        if (n == level.targetNumber) ++keep;
        else if (n != 0 && n < target) value += 300.0 * (n / target) * (n / target);
      }
      // Copies beyond the required count earn nothing: three standing where two are asked still
      // give 6000.
      value += 3000.0 * std::min(keep, level.targetCount);
      break;
    }
    case MissionType::FillCell:
      for (int i = 0; i < Sim::kCells; ++i) {
        if (!b.targetCell[static_cast<size_t>(i)]) continue;
        const int n = b.number[static_cast<size_t>(i)];
        // Credit is linear here: a 16 on a cell that wants 64 earns 200.
        if (n == level.targetNumber) value += 3000;
        else if (n > level.targetNumber) value -= 1500;  // covered for good by a larger block
        else if (n != 0) value += 800.0 * (n / target);
        // Blocks above a target cell that is not covered yet must go first.
        if (n != level.targetNumber) {
          for (int y = i / Sim::kLanes + 1; y < Sim::kRows; ++y) {
            if (b.number[static_cast<size_t>(y * Sim::kLanes + i % Sim::kLanes)] != 0) value -= 150;
          }
        }
      }
      break;
    case MissionType::Undefined: break;
  }
  return value;
}

// What firing `number` into `lane` of this round's position gives, looking no further.
struct Step {
  bool lost = false;
  bool won = false;
  // The step owns its board, so trials for different lanes cannot affect each other.
  Sim::Board board;
  int score = 0;
  int made = 0;
  float seconds = 0;
};

// Judges a trial board from the totals handed in, because a bare Board has no round to ask. In a
// score mission targetNumber is the score to reach; in the kinds that use targetCount here it is
// how many are needed.
bool WinsWith(const LevelModel& level, const Sim::Board& b, int score, int made) {
  switch (level.mission) {
    case MissionType::Score: return score >= level.targetNumber;
    case MissionType::MakeNumber: return made >= level.targetCount;
    case MissionType::RemoveTarget:
      return std::none_of(b.targetBlock.begin(), b.targetBlock.end(), [](bool t) { return t; });
    case MissionType::KeepNumber:
      return std::count(b.number.begin(), b.number.end(), level.targetNumber) >= level.targetCount;
    case MissionType::FillCell: {
      int covered = 0;
      for (int i = 0; i < Sim::kCells; ++i) covered += b.targetCell[static_cast<size_t>(i)] && b.number[static_cast<size_t>(i)] == level.targetNumber;
      return covered >= level.targetCount;
    }
    case MissionType::Undefined: break;
  }
  return false;
}

// Land changes the board it is given, so it works on the copy in the step. Score and made come
// back as running totals, but seconds covers this landing alone: two merges and one settling take
// 0.47 + 0.4 + 0.25 = 1.12 s.
Step Try(const LevelModel& level, const Sim::Board& from, int score, int made, int lane, int number) {
  Step s;
  s.board = from;
  const int makeNumber = level.mission == MissionType::MakeNumber ? level.targetNumber : 0;
  const Sim::Landing l = Sim::Land(s.board, lane, number, makeNumber);
  s.lost = l.lost;
  s.score = score + l.score;
  s.made = made + l.madeTarget;
  s.seconds = Sim::kLandingSeconds + Sim::kMergeSeconds * l.merges + Sim::kSettleSeconds * l.settles;
  // A lost landing is never a win, even if its merges met the goal.
  s.won = !s.lost && WinsWith(level, s.board, s.score, s.made);
  return s;
}

}  // namespace

int StageSolver::ChooseLane(const StageSimulation& round) {
  Position p;
  // The position borrows the round's level by pointer, so it must not outlive the round.
  p.level = &round.Level();
  p.board = round.GetBoard();
  p.current = round.CurrentNumber();
  p.queuedNext = round.QueuedNext();
  p.score = round.Score();
  p.made = round.MadeCount();
  p.tutorial = round.TutorialRunning();
  return ChooseLane(p);
}

int StageSolver::ChooseLane(const Position& p) {
  const LevelModel& level = *p.level;
  const Sim::Board& board = p.board;
  // Numbers that may come next, with their weight.
  std::vector<int> nexts;
  // Weight comes from repetition: with a range of 2, 2, 4 the 2 counts for two thirds of the
  // average.
  if (p.queuedNext != 0) nexts.push_back(p.queuedNext);
  else nexts = level.blockRange;
  // Fewer landings matter in a score mission: each one costs clock.
  const bool timed = level.mission == MissionType::Score;

  int best = -1;
  // Starting below kLoss lets a losing lane still be picked when no open lane does better.
  double bestValue = -std::numeric_limits<double>::infinity();
  for (int lane = 0; lane < Sim::kLanes; ++lane) {
    if (board.LandingCell(lane) < 0) continue;
    const Step first = Try(level, board, p.score, p.made, lane, p.current);
    double value;
    if (first.lost) {
      value = kLoss;
    } else if (first.won && !p.tutorial) {
      // The room left decides between several lanes that win at once.
      value = kWin + first.board.EmptyReachable();
    } else {
      const double now = Evaluate(level, first.board, first.score, first.made);
      double ahead = 0;
      for (int next : nexts) {
        // If the first shot leaves no lane open, this value stands and the number counts as a
        // loss.
        double bestNext = kLoss;
        for (int lane2 = 0; lane2 < Sim::kLanes; ++lane2) {
          if (first.board.LandingCell(lane2) < 0) continue;
          const Step second = Try(level, first.board, first.score, first.made, lane2, next);
          double v = second.lost ? kLoss
                     : second.won ? kWin / 2
                                  : Evaluate(level, second.board, second.score, second.made);
          if (timed && !second.lost) v -= 50.0 * second.seconds;
          bestNext = std::max(bestNext, v);
        }
        ahead += bestNext;
      }
      // An empty range gives ahead = 0 instead of a division by zero. With best replies of 300 and
      // 100 the average is 200, and a `now` of 100 makes the lane worth 35 + 130 = 165.
      ahead /= static_cast<double>(std::max<size_t>(1, nexts.size()));
      value = 0.35 * now + 0.65 * ahead;
    }
    // The strict comparison keeps the lowest lane index on a tie.
    if (value > bestValue) {
      bestValue = value;
      best = lane;
    }
  }
  // With every lane full nothing was tried, so the middle lane is returned as a valid index.
  return best < 0 ? 2 : best;
}

// Takes the tighter of the two limits: 0.4 of room with 15 s left of 60 gives 0.25. In a score
// mission targetCount is the clock in seconds, and the check above zero protects the division.
float StageSolver::Margin(const StageSimulation& round) {
  const LevelModel& level = round.Level();
  float margin = round.MinRoom();
  if (level.mission == MissionType::Score && level.targetCount > 0) {
    margin = std::min(margin, round.TimeLeft() / static_cast<float>(level.targetCount));
  }
  return margin;
}

StageSolver::Report StageSolver::Play(const LevelModel& level, uint64_t seed, float pace, int maxLandings) {
  StageSimulation round(level, seed, pace);
  while (round.GetOutcome() == StageSimulation::Outcome::Playing && round.Landings() < maxLandings) {
    round.Fire(ChooseLane(round));
  }
  Report r;
  // A round stopped by maxLandings is still Playing, so it is reported as not won and gets margin
  // 0.
  r.won = round.GetOutcome() == StageSimulation::Outcome::Won;
  r.landings = round.Landings();
  r.seconds = round.Seconds();
  r.score = round.Score();
  r.progress = round.Progress();
  r.margin = r.won ? Margin(round) : 0.0f;
  return r;
}

std::string StageSolver::Report::Describe() const {
  char line[160];
  std::snprintf(line, sizeof line, "%s landings=%d time=%.1fs score=%d progress=%d margin=%.2f", won ? "won" : "lost",
                landings, static_cast<double>(seconds), score, progress, static_cast<double>(margin));
  return line;
}
