#include "tools/levelgen/LevelGenerator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>

#include "stage/MapShapes.h"
#include "stage/StageSolver.h"

namespace {

constexpr int kL = 5;
constexpr int kR = 6;
constexpr int kLevelMax = 400;

CellModel Cell(int x, int y, int block, CellType type = CellType::None) { return {x, y, block, false, type}; }

LevelModel Build(int n, MissionType mission, int targetNumber, int targetCount, std::vector<int> range,
                std::vector<int> queue, std::vector<CellModel> cells, int map = 0) {
  LevelModel m;
  m.level = n;
  m.map = map;
  m.mission = mission;
  m.targetNumber = targetNumber;
  m.targetCount = targetCount;
  m.blockRange = std::move(range);
  m.nextNumbers = std::move(queue);
  for (int index : MapShapes::FixedCells(map)) m.cells.push_back(Cell(index % kL, index / kL, 0, CellType::Fixed));
  for (const CellModel& c : cells) m.cells.push_back(c);
  return m;
}

// The tutorial levels, made by hand to fit what their overlays show.
bool Tutorial(int n, LevelModel& out) {
  using MT = MissionType;
  switch (n) {
    case 1:  // five landings in one lane: 2, 2 → 4, 4 → 8, 8 → 16, 16 → 32
      out = Build(1, MT::MakeNumber, 32, 1, {2, 4}, {2, 2, 4, 8, 16}, {});
      return true;
    case 5:  // each of the first two blocks lands on the target block of its number
      out = Build(5, MT::RemoveTarget, 0, 2, {2, 4}, {4, 8, 2, 4},
                 {Cell(1, 0, 4, CellType::TargetBlock), Cell(3, 0, 8, CellType::TargetBlock)});
      return true;
    case 9:  // the first block, an 8, makes a second 16 beside the one standing
      out = Build(9, MT::KeepNumber, 16, 2, {2, 4}, {8, 2, 4}, {Cell(0, 0, 16), Cell(2, 0, 8)});
      return true;
    case 13:  // the first block, a 4, turns the 4 on the first target cell into an 8
      out = Build(13, MT::FillCell, 8, 2, {2, 4}, {4, 2, 2},
                 {Cell(1, 0, 4, CellType::TargetCell), Cell(3, 0, 8, CellType::TargetCell)});
      return true;
    case 17:  // the clock: a first score round with a friendly opening
      out = Build(17, MT::Score, 500, 120, {2, 4, 8}, {2, 2, 4}, {});
      return true;
    default:
      return false;
  }
}

// Mission kinds: each enters at its tutorial (1 make, 5 remove, 9 keep, 13 fill, 17 score);
// after level 17 all five take turns in a shuffled order per group of five levels.
MissionType MissionFor(int n, uint64_t seed) {
  using MT = MissionType;
  static const std::array<MT, 5> kAll = {MT::MakeNumber, MT::RemoveTarget, MT::KeepNumber, MT::FillCell, MT::Score};
  if (n < 17) {
    const int known = n < 5 ? 1 : n < 9 ? 2 : n < 13 ? 3 : 4;
    // The newest kind comes back right after its tutorial, older ones in between.
    if (n == 6 || n == 10 || n == 14) return kAll[static_cast<size_t>(known - 1)];
    return kAll[static_cast<size_t>((n * 3) % known)];
  }
  std::mt19937_64 group(seed * 7919u + static_cast<uint64_t>((n - 18) / 5));
  std::array<MT, 5> order = kAll;
  std::shuffle(order.begin(), order.end(), group);
  return order[static_cast<size_t>((n - 18 + 5) % 5)];
}

// Cells a block can still land in or settle into, and the lowest such row of each lane.
struct Shape {
  std::array<bool, 30> reachable{};
  std::array<int, 5> floor{};  // lowest reachable row of the lane (6 when none)
  int cost = 0;                 // cells out of reach
};

Shape ShapeOf(int map) {
  Shape s;
  for (int x = 0; x < kL; ++x) {
    s.floor[static_cast<size_t>(x)] = 0;
    for (int y = kR - 1; y >= 0; --y) {
      if (MapShapes::IsFixed(map, y * kL + x)) {
        s.floor[static_cast<size_t>(x)] = y + 1;
        break;
      }
    }
    for (int y = s.floor[static_cast<size_t>(x)]; y < kR; ++y) s.reachable[static_cast<size_t>(y * kL + x)] = true;
  }
  s.cost = static_cast<int>(std::count(s.reachable.begin(), s.reachable.end(), false));
  return s;
}

int PickMap(int n, double t, std::mt19937_64& rng) {
  if (n < 8) return 0;
  std::uniform_real_distribution<double> u(0, 1);
  if (u(rng) > 0.35 + 0.55 * t) return 0;
  const int maxCost = 1 + static_cast<int>(std::lround(7 * t));
  const int minCost = std::max(1, maxCost - 3);
  std::vector<int> maps;
  for (int m = 1; m <= MapShapes::kCount; ++m) {
    const int cost = ShapeOf(m).cost;
    if (cost >= minCost && cost <= maxCost) maps.push_back(m);
  }
  if (maps.empty()) return 1;
  return maps[static_cast<size_t>(rng() % maps.size())];
}

std::vector<int> RangeFor(double t, std::mt19937_64& rng) {
  if (t < 0.08) return {2, 4};
  if (t < 0.3) return {2, 4, 8};
  if (t < 0.55) return rng() % 2 ? std::vector<int>{2, 4, 8, 16} : std::vector<int>{2, 2, 4, 8, 16};
  if (t < 0.8) return {2, 4, 8, 16};
  return rng() % 2 ? std::vector<int>{2, 4, 8, 16, 32} : std::vector<int>{4, 8, 16, 32};
}

int Pow2(int e) { return 1 << std::clamp(e, 1, 20); }

// One candidate for level n; `ease` scales the demands (above 1 asks more than the curve).
LevelModel Candidate(int n, double t, double ease, MissionType mission, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  LevelModel m;
  m.level = n;
  m.mission = mission;
  m.map = PickMap(n, t * ease, rng);
  const Shape shape = ShapeOf(m.map);
  m.blockRange = RangeFor(t, rng);
  for (int index : MapShapes::FixedCells(m.map)) m.cells.push_back(Cell(index % kL, index / kL, 0, CellType::Fixed));

  // The board: lane heights of starting blocks, numbers from the range without equal neighbours.
  std::array<int, 30> board{};
  std::array<CellType, 30> type{};
  auto equalNeighbour = [&](int i, int number) {
    const int x = i % kL, y = i / kL;
    return (x > 0 && board[static_cast<size_t>(i - 1)] == number) || (x < kL - 1 && board[static_cast<size_t>(i + 1)] == number) ||
           (y > 0 && board[static_cast<size_t>(i - kL)] == number) || (y < kR - 1 && board[static_cast<size_t>(i + kL)] == number);
  };
  const int clutter = static_cast<int>(std::lround(ease * (1 + 9 * t) * (0.6 + 0.8 * u(rng))));
  std::vector<int> candidates = m.blockRange;
  candidates.push_back(m.blockRange.back() * 2);
  auto place = [&](int x, int number) {
    int y = shape.floor[static_cast<size_t>(x)];
    while (y < kR && board[static_cast<size_t>(y * kL + x)] != 0) ++y;
    if (y >= 3) return -1;  // starting stacks stay below the middle
    const int i = y * kL + x;
    if (equalNeighbour(i, number)) return -1;
    board[static_cast<size_t>(i)] = number;
    return i;
  };

  // Mission set-up first, so targets sit low and clutter piles on them.
  switch (mission) {
    case MissionType::Score:  // the target and the clock come from the bot's play (Make)
      break;
    case MissionType::MakeNumber: {
      const int exponent = 5 + static_cast<int>(std::floor(4.6 * t * ease + u(rng) * 0.9));
      m.targetNumber = Pow2(std::min(exponent, 10));
      const int count = 1 + static_cast<int>(std::floor((2.5 * t + u(rng)) * ease));
      m.targetCount = std::clamp(count - (exponent >= 9 ? 1 : 0), 1, 4);
      break;
    }
    case MissionType::RemoveTarget: {
      const int count = std::clamp(static_cast<int>(std::lround((2 + 5 * t + u(rng)) * ease)), 1, 7);
      int made = 0;
      for (int tries = 0; made < count && tries < 60; ++tries) {
        const int x = static_cast<int>(rng() % kL);
        const int number = candidates[static_cast<size_t>(rng() % candidates.size())];
        const int i = place(x, number);
        if (i < 0) continue;
        type[static_cast<size_t>(i)] = CellType::TargetBlock;
        ++made;
      }
      m.targetCount = made;
      break;
    }
    case MissionType::KeepNumber: {
      m.targetNumber = Pow2(4 + static_cast<int>(std::floor(3.4 * t * ease + u(rng) * 0.8)));
      m.targetCount = std::clamp(2 + static_cast<int>(std::floor((2.2 * t + 0.5 * u(rng)) * ease)), 2, 4);
      break;
    }
    case MissionType::FillCell: {
      m.targetNumber = Pow2(3 + static_cast<int>(std::floor(3.4 * t * ease + u(rng) * 0.8)));
      const int count = std::clamp(static_cast<int>(std::lround((2 + 3 * t) * ease)), 1, 5);
      int made = 0;
      std::array<int, 5> lanes = {0, 1, 2, 3, 4};
      std::shuffle(lanes.begin(), lanes.end(), rng);
      for (int x : lanes) {
        if (made >= count) break;
        const int y = shape.floor[static_cast<size_t>(x)] + (u(rng) < 0.25 * t ? 1 : 0);
        if (y >= 4) continue;
        type[static_cast<size_t>(y * kL + x)] = CellType::TargetCell;
        ++made;
      }
      m.targetCount = made;
      break;
    }
    case MissionType::Undefined: break;
  }

  for (int k = 0, tries = 0; k < clutter && tries < 80; ++tries) {
    const int x = static_cast<int>(rng() % kL);
    int number = m.blockRange[static_cast<size_t>(rng() % m.blockRange.size())];
    // Nothing larger than the target on a target cell: it could never be covered right.
    int y = shape.floor[static_cast<size_t>(x)];
    while (y < kR && board[static_cast<size_t>(y * kL + x)] != 0) ++y;
    if (y < kR && type[static_cast<size_t>(y * kL + x)] == CellType::TargetCell && number >= m.targetNumber) continue;
    if (m.mission == MissionType::KeepNumber && number >= m.targetNumber) continue;
    if (place(x, number) >= 0) ++k;
  }
  for (int i = 0; i < 30; ++i) {
    const size_t s = static_cast<size_t>(i);
    if (board[s] != 0 || type[s] != CellType::None) m.cells.push_back(Cell(i % kL, i / kL, board[s], type[s]));
  }

  // The scripted opening grows with the curve.
  const int queue = static_cast<int>(std::lround(1 + 11 * t * (0.5 + u(rng))));
  for (int k = 0; k < queue; ++k) m.nextNumbers.push_back(m.blockRange[static_cast<size_t>(rng() % m.blockRange.size())]);
  return m;
}

// The score the bot reaches within `seconds` of game time at a player's pace.
int ScoreWithin(const LevelModel& level, uint64_t seed, double seconds) {
  LevelModel untimed = level;
  untimed.targetNumber = std::numeric_limits<int>::max();
  untimed.targetCount = 1000000;
  StageSimulation round(untimed, seed, LevelGenerator::kPlayerPace);
  while (round.GetOutcome() == StageSimulation::Outcome::Playing && round.Seconds() < seconds) {
    round.Fire(StageSolver::ChooseLane(round));
  }
  return round.Score();
}

}  // namespace

uint64_t LevelGenerator::CheckSeed(int level, int draw) {
  return 0x5EED0000ULL + static_cast<uint64_t>(level) * 131u + static_cast<uint64_t>(draw);
}

GeneratedLevel LevelGenerator::Make(int n, int ease) const {
  const double t = std::clamp((n - 1) / double(kLevelMax - 1), 0.0, 1.0);
  std::mt19937_64 rng(seed_ * 1000003u + static_cast<uint64_t>(n));
  GeneratedLevel out;
  LevelModel fixed;
  const bool tutorial = Tutorial(n, fixed);
  const MissionType mission = tutorial ? fixed.mission : MissionFor(n, seed_);
  // The first candidates ask more than the curve (more so later on); each retry asks less.
  double demand = (1.0 + 0.45 * t) * std::pow(0.9, std::clamp(ease, 0, 20));
  for (int attempt = 1; attempt <= 40; ++attempt, demand *= 0.93) {
    LevelModel m = tutorial ? fixed : Candidate(n, t, demand, mission, rng);
    if (m.mission == MissionType::Score && !tutorial) {
      // The clock: a round of 60 s early to 160 s late. The target is what a player at a
      // player's pace scores in a share of it that grows along the curve (and with the demand).
      const double limit = 60 + 100 * t;
      const double share = std::min(0.92, (0.62 + 0.25 * t) * demand);
      int worst = std::numeric_limits<int>::max();
      for (int d = 0; d < kCheckSeeds; ++d) worst = std::min(worst, ScoreWithin(m, CheckSeed(n, d), limit * share));
      m.targetNumber = std::max(200, worst / 50 * 50);
      m.targetCount = static_cast<int>(limit);
    }
    float margin = 1;
    float seconds = 0;
    int landings = 0;
    bool won = true;
    for (int d = 0; d < kCheckSeeds && won; ++d) {
      StageSolver::Report r = StageSolver::Play(m, CheckSeed(n, d), kCheckPace);
      won = r.won;
      margin = std::min(margin, r.margin);
      seconds += r.seconds;
      landings += r.landings;
    }
    out.attempts = attempt;
    if (!won && !tutorial) continue;
    out.level = m;
    out.margin = won ? margin : 0;
    out.seconds = seconds / kCheckSeeds;
    out.landings = landings / kCheckSeeds;
    out.level.hard = out.margin >= 0.5f ? 0 : out.margin >= 0.3f ? 1 : 2;
    return out;
  }
  // Nothing won: the easiest form of the mission on the full board.
  LevelModel m = Build(n, mission, mission == MissionType::Score ? 300 : mission == MissionType::MakeNumber ? 32 : 16,
                      mission == MissionType::Score ? 120 : 1, {2, 4}, {}, {});
  if (mission == MissionType::RemoveTarget) {
    m.targetNumber = 0;
    m.cells.push_back(Cell(2, 0, 4, CellType::TargetBlock));
  }
  if (mission == MissionType::FillCell) {
    m.targetNumber = 8;
    m.cells.push_back(Cell(2, 0, 0, CellType::TargetCell));
  }
  out.level = m;
  out.level.hard = 0;
  return out;
}
