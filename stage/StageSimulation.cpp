/*
 * Plays a stage by its rules alone, without nodes or animation, so that a level can be run from a
 * seed. The constructor copies the level's cells to a board and draws the first number. Each Fire
 * lands the current number through Land, which merges and settles until nothing matches, and
 * AfterLanding then books score, time and outcome and draws the next number. Once the outcome is
 * decided, further shots are refused. The same level, seed, pace and lanes give the same round.
 */
#include "stage/StageSimulation.h"

#include <algorithm>
#include <cstdlib>

#include "player/Saturating.h"

namespace {

constexpr int kL = StageSimulation::kLanes;
constexpr int kR = StageSimulation::kRows;

// The number doubles for each equal neighbour up to three: a 4 with two equal neighbours becomes 4
// * 4 = 16.
int Factor(int neighbours) { return neighbours <= 0 ? 1 : neighbours == 1 ? 2 : neighbours == 2 ? 4 : 8; }

// The merged number, capped at the largest block as the board caps it (a level may start with it).
constexpr long long kMaxNumber = 1 << 30;
// The product is formed in 64 bits because the largest block, 2^30, times 8 would overflow an int
// before the cap could apply.
int Merged(int number, int neighbours) {
  return static_cast<int>(std::min<long long>(static_cast<long long>(number) * Factor(neighbours), kMaxNumber));
}

// Neighbours in the scan's order: left, right, below, above.
int Around(int index, std::array<int, 4>& out) {
  // Cells are numbered row by row from the bottom. With 5 lanes, index 7 is x 2, y 1 and its
  // neighbours are 6, 8, 2 and 12; at an edge fewer entries of `out` are filled.
  const int x = index % kL, y = index / kL;
  int n = 0;
  if (x > 0) out[n++] = index - 1;
  if (x < kL - 1) out[n++] = index + 1;
  if (y > 0) out[n++] = index - kL;
  if (y < kR - 1) out[n++] = index + kL;
  return n;
}

// Compares plain numbers, so an empty cell would match its empty neighbours. Callers must ask
// about occupied cells.
int EqualNeighbours(const StageSimulation::Board& b, int index) {
  std::array<int, 4> around{};
  const int n = Around(index, around);
  int equal = 0;
  for (int i = 0; i < n; ++i) equal += b.number[static_cast<size_t>(around[i])] == b.number[static_cast<size_t>(index)];
  return equal;
}

// Advances the caller's state with each call, so a seed fixes the whole sequence. The unsigned
// arithmetic is meant to wrap.
uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

}  // namespace

// Walks down from the top row and remembers the last free cell before a block or a blocked cell.
// Blocks at y 0 and 1 give y 2; an obstacle in the top row gives -1.
int StageSimulation::Board::LandingCell(int lane) const {
  int result = -1;
  for (int y = kR - 1; y >= 0; --y) {
    const size_t i = static_cast<size_t>(y * kL + lane);
    if (number[i] != 0 || fixed[i]) return result;
    result = static_cast<int>(i);
  }
  return result;
}

int StageSimulation::Board::Blocks() const {
  return static_cast<int>(std::count_if(number.begin(), number.end(), [](int n) { return n != 0; }));
}

// Counts the empty cells above the highest blocked cell of each lane. Blocks do not end the count,
// since merging can clear them, but nothing gets past a blocked cell.
int StageSimulation::Board::EmptyReachable() const {
  int empty = 0;
  for (int lane = 0; lane < kL; ++lane) {
    for (int y = kR - 1; y >= 0; --y) {
      const size_t i = static_cast<size_t>(y * kL + lane);
      if (fixed[i]) break;
      empty += number[i] == 0;
    }
  }
  return empty;
}

StageSimulation::Landing StageSimulation::Land(Board& b, int lane, int number, int makeNumber) {
  Landing out;
  // A lane out of range is treated like a full one: the round is lost and the board stays
  // unchanged.
  const int cell = lane >= 0 && lane < kL ? b.LandingCell(lane) : -1;
  if (cell < 0) {
    out.lost = true;
    return out;
  }
  b.number[static_cast<size_t>(cell)] = number;
  b.targetBlock[static_cast<size_t>(cell)] = false;
  // These three follow the fired block: `fired` moves with it as it settles, and once it is
  // absorbed, firedRow keeps the row of the block that took it. The loss test at the end needs
  // that row.
  int fired = cell;
  bool firedAlive = true;
  int firedRow = cell / kL;
  // Ties are measured from the lane of the shot through the whole chain, even when the block has
  // moved on.
  const int firstX = lane;

  // Each round empties at least one cell, so the loop must end.
  while (true) {
    // The scan: the cell with most equal neighbours, then nearest the fired lane, then the
    // highest row, then the lowest index; the fired block takes every tie on the count.
    int centre = -1, centreCount = 0;
    for (int i = 0; i < kCells; ++i) {
      if (b.number[static_cast<size_t>(i)] == 0) continue;
      const int count = EqualNeighbours(b, i);
      if (count == 0) continue;
      if (centre < 0) {
        centre = i;
        centreCount = count;
        continue;
      }
      const int dx = std::abs(i % kL - firstX), cdx = std::abs(centre % kL - firstX);
      const bool better = count != centreCount ? count > centreCount
                          : dx != cdx           ? dx < cdx
                          : i / kL != centre / kL ? i / kL > centre / kL
                                                  : false;
      if (better) {
        centre = i;
        centreCount = count;
      }
    }
    if (centre < 0) break;
    if (firedAlive && centre != fired) {
      const int own = EqualNeighbours(b, fired);
      if (own > 0 && own >= centreCount) {
        centre = fired;
        centreCount = own;
      }
    }
    const size_t c = static_cast<size_t>(centre);
    std::array<int, 4> around{};
    const int n = Around(centre, around);
    int absorbed = 0;
    for (int k = 0; k < n; ++k) {
      const size_t a = static_cast<size_t>(around[k]);
      if (b.number[a] != b.number[c]) continue;
      if (b.targetBlock[a]) ++out.targetsRemoved;
      b.number[a] = 0;
      b.targetBlock[a] = false;
      if (firedAlive && around[k] == fired) {
        firedAlive = false;
        firedRow = centre / kL;
      }
      ++absorbed;
    }
    // The centre keeps its old number until its neighbours have been compared with it. An 8 that
    // absorbs two others becomes 32, and 32 is added to the score.
    b.number[c] = Merged(b.number[c], absorbed);
    out.score = Saturating::Add(out.score, b.number[c]);
    if (makeNumber != 0 && b.number[c] == makeNumber) ++out.madeTarget;
    // A target in the centre counts as removed although its cell still holds the merged block.
    if (b.targetBlock[c]) {
      ++out.targetsRemoved;
      b.targetBlock[c] = false;
    }
    ++out.merges;

    // Settling: every block over an empty cell that is not blocked slides down, lane by lane.
    bool moved = false;
    for (int x = 0; x < kL; ++x) {
      // After a move the lane is searched from the bottom again, so a block falls through several
      // empty cells: a block at y 2 over two gaps goes to y 1, then to y 0.
      int y = 0;
      while (y < kR - 1) {
        const size_t low = static_cast<size_t>(y * kL + x), high = low + kL;
        if (b.number[low] == 0 && !b.fixed[low] && b.number[high] != 0) {
          b.number[low] = b.number[high];
          b.targetBlock[low] = b.targetBlock[high];
          b.number[high] = 0;
          b.targetBlock[high] = false;
          if (firedAlive && fired == static_cast<int>(high)) fired = static_cast<int>(low);
          moved = true;
          y = 0;
        } else {
          ++y;
        }
      }
    }
    // Adds one per round however many blocks slid, as they are timed as one movement.
    out.settles += moved;
  }
  const int row = firedAlive ? fired / kL : firedRow;
  // The round is lost if the fired block, or the merge that absorbed it, was in the top row.
  if (row == kR - 1) out.lost = true;
  return out;
}

// The level is kept by address, so it must outlive the simulation; a temporary would leave level_
// dangling.
StageSimulation::StageSimulation(const LevelModel& level, uint64_t seed, float pace)
    : level_(&level), queue_(level.nextNumbers), rng_(seed), pace_(pace) {
  for (const CellModel& c : level.cells) {
    if (c.x < 0 || c.x >= kL || c.y < 0 || c.y >= kR) continue;
    const size_t i = static_cast<size_t>(c.y * kL + c.x);
    if (c.blockNumber > 0) board_.number[i] = c.blockNumber;
    if (c.cellType == CellType::TargetBlock && c.blockNumber > 0) board_.targetBlock[i] = true;
    if (c.cellType == CellType::TargetCell) board_.targetCell[i] = true;
    if (c.cellType == CellType::Fixed) board_.fixed[i] = true;
  }
  // A board with nothing but the blocked cells gives the largest possible room, the base for
  // minRoom_.
  Board open;
  open.fixed = board_.fixed;
  reachable_ = open.EmptyReachable();
  // In a score mission targetCount is the time limit in seconds, and targetNumber is the score to
  // reach.
  timeLeft_ = level.mission == MissionType::Score ? static_cast<float>(level.targetCount) : 0.0f;
  // The number of guided landings in the tutorial levels; while they last, the clock stands still
  // and no win is checked.
  switch (level.level) {
    case 1: tutorialLandings_ = 5; break;
    case 5: tutorialLandings_ = 2; break;
    case 9:
    case 13: tutorialLandings_ = 1; break;
    default: tutorialLandings_ = 0; break;
  }
  tutorial_ = tutorialLandings_ > 0;
  current_ = NextNumber();
  // A 0 means that neither the queue nor the block range offers a number, so the round cannot
  // start.
  if (current_ == 0) outcome_ = Outcome::Lost;
}

// The level's fixed queue is used up first and takes nothing from the generator; after that the
// range is drawn from at random.
int StageSimulation::NextNumber() {
  if (queuePos_ < queue_.size()) return queue_[queuePos_++];
  const std::vector<int>& range = level_->blockRange;
  if (range.empty()) return 0;
  return range[static_cast<size_t>(SplitMix(rng_) % range.size())];
}

// Looks ahead without taking the number. It returns 0 once the next one would be random.
int StageSimulation::QueuedNext() const { return queuePos_ < queue_.size() ? queue_[queuePos_] : 0; }

int StageSimulation::Progress() const {
  const LevelModel& l = *level_;
  switch (l.mission) {
    case MissionType::Score: return score_;
    case MissionType::MakeNumber: return made_;
    case MissionType::RemoveTarget: {
      const int left = static_cast<int>(std::count(board_.targetBlock.begin(), board_.targetBlock.end(), true));
      // With a targetCount of 6 and 2 targets left on the board, the progress is 4.
      return l.targetCount - left;
    }
    case MissionType::KeepNumber:
      return static_cast<int>(std::count(board_.number.begin(), board_.number.end(), l.targetNumber));
    case MissionType::FillCell: {
      int covered = 0;
      for (int i = 0; i < kCells; ++i) covered += board_.targetCell[static_cast<size_t>(i)] && board_.number[static_cast<size_t>(i)] == l.targetNumber;
      return covered;
    }
    case MissionType::Undefined: break;
  }
  return 0;
}

bool StageSimulation::CheckWin() const {
  const LevelModel& l = *level_;
  switch (l.mission) {
    case MissionType::Score: return score_ >= l.targetNumber;
    case MissionType::MakeNumber: return made_ >= l.targetCount;
    case MissionType::RemoveTarget:
      return std::none_of(board_.targetBlock.begin(), board_.targetBlock.end(), [](bool t) { return t; });
    // These two count what lies on the board now, so progress can drop again when a later merge
    // uses up a block.
    case MissionType::KeepNumber:
    case MissionType::FillCell: return Progress() >= l.targetCount;
    case MissionType::Undefined: break;
  }
  return false;
}

// Returns whether the shot was played, not whether it succeeded: a shot into a full lane returns
// true and loses the round.
bool StageSimulation::Fire(int lane) {
  if (outcome_ != Outcome::Playing) return false;
  const int makeNumber = level_->mission == MissionType::MakeNumber ? level_->targetNumber : 0;
  const Landing landing = Land(board_, lane, current_, makeNumber);
  AfterLanding(landing);
  return true;
}

void StageSimulation::AfterLanding(const Landing& landing) {
  ++landings_;
  score_ = Saturating::Add(score_, landing.score);
  made_ += landing.madeTarget;
  const float spent = pace_ + kLandingSeconds + kMergeSeconds * landing.merges + kSettleSeconds * landing.settles;
  seconds_ += spent;
  // The clock runs only outside tutorials; it runs out before the landing that would beat it.
  if (level_->mission == MissionType::Score && !tutorial_) {
    // The clock is settled before the win check, so a landing that reaches the score but uses up
    // the time still loses.
    timeLeft_ -= spent;
    if (timeLeft_ <= 0) {
      timeLeft_ = 0;
      outcome_ = Outcome::Lost;
      return;
    }
  }
  if (landing.lost) {
    outcome_ = Outcome::Lost;
    return;
  }
  // Tracks the tightest moment of the round: 12 empty cells of 30 reachable give 0.4. The test
  // avoids dividing by zero when every cell is out of reach.
  if (reachable_ > 0) minRoom_ = std::min(minRoom_, board_.EmptyReachable() / static_cast<float>(reachable_));
  if (tutorial_) {
    if (landings_ < tutorialLandings_) {
      current_ = NextNumber();
      return;
    }
    // From the next landing on, the clock runs and wins are checked.
    tutorial_ = false;
    if (level_->level == 1) {
      // The first tutorial makes no block after its last landing: the round is judged there.
      outcome_ = CheckWin() ? Outcome::Won : Outcome::Lost;
      return;
    }
    current_ = NextNumber();
    return;
  }
  // Checked before the next number is drawn, so winning with the last available number is not
  // turned into a loss.
  if (CheckWin()) {
    outcome_ = Outcome::Won;
    return;
  }
  current_ = NextNumber();
  if (current_ == 0) outcome_ = Outcome::Lost;
}
