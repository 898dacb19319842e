/*
 * Keeps a list of coroutines and resumes each one when the wait it registered is over. Start runs
 * a task at once up to its first wait; the awaiter then calls SuspendCurrent, which finds the
 * running task through two file-wide pointers and writes the wait into its record. SetClock has to
 * come before RunDue, because due times are compared with the clock it stores. A task that ends is
 * first marked dead, and Compact drops its record at the end of a pass.
 */
#include "engine/task.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/node.h"

namespace eng {

// One started task. root owns the outermost coroutine, while resumePoint is the one that suspended
// last, so the two differ while a task awaits a child task.
struct TaskScheduler::Runner {
  TaskHandle id = 0;
  Node* owner = nullptr;
  Task root;
  WaitKind kind = WaitKind::None;
  double wakeAt = 0;
  uint64_t queuedFrame = 0;
  std::function<bool()> pred;
  std::coroutine_handle<> resumePoint;
  bool running = false;
  bool dead = false;
};

namespace {
TaskScheduler::Runner* g_current = nullptr;
TaskScheduler* g_currentScheduler = nullptr;
}  // namespace

namespace detail {
void SuspendCurrent(std::coroutine_handle<> h, WaitKind kind, double seconds, std::function<bool()> pred) {
  TaskScheduler::Runner* r = g_current;
  if (!r || !g_currentScheduler) {
    LogError("A task waited outside of a running task; it will never resume");
    return;
  }
  r->kind = kind;
  r->resumePoint = h;
  r->pred = std::move(pred);
  // RunDue asks for a later frame than this one: a timed wait made in frame 5 resumes in frame 6
  // at the earliest, even for Wait(0).
  r->queuedFrame = g_currentScheduler->frame_;
  if (kind == WaitKind::EndOfFrame) ++g_currentScheduler->endOfFrameWaits_;
  if (kind == WaitKind::GameTime) r->wakeAt = g_currentScheduler->gameTime_ + seconds;
  if (kind == WaitKind::RealTime) r->wakeAt = g_currentScheduler->realTime_ + seconds;
}
}  // namespace detail

TaskScheduler::TaskScheduler() = default;
TaskScheduler::~TaskScheduler() { Clear(); }

void TaskScheduler::SetClock(double gameTime, double realTime, uint64_t frame) {
  gameTime_ = gameTime;
  realTime_ = realTime;
  frame_ = frame;
}

TaskHandle TaskScheduler::Start(Node* owner, Task task) {
  if (!task.Valid()) return 0;
  auto runner = std::make_unique<Runner>();
  // Ids begin at 1, which leaves 0 free to mean that no task is running.
  runner->id = nextId_++;
  runner->owner = owner;
  if (owner) owner->ownedTimedWork_ = true;
  runner->root = std::move(task);
  runner->resumePoint = runner->root.Handle();
  // The record lives on the heap, so this pointer holds even when the task starts others and
  // runners_ grows.
  Runner* raw = runner.get();
  runners_.push_back(std::move(runner));
  Resume(*raw);
  return raw->dead ? 0 : raw->id;
}

void TaskScheduler::Resume(Runner& r) {
  // A task may start another from its own body, so calls nest. Without putting the outer pair
  // back, the outer task's next wait would be written into the inner task's record.
  Runner* prevRunner = g_current;
  TaskScheduler* prevScheduler = g_currentScheduler;
  g_current = &r;
  g_currentScheduler = this;
  r.running = true;
  // Cleared before resuming, so that a kind still None afterwards means the coroutine registered
  // no new wait.
  r.kind = WaitKind::None;
  auto h = r.resumePoint;
  r.resumePoint = {};
  h.resume();
  r.running = false;
  g_current = prevRunner;
  g_currentScheduler = prevScheduler;
  // A coroutine that finished, or stopped without registering a wait, has nothing left to bring it
  // back.
  if (r.root.Done() || r.kind == WaitKind::None) {
    r.dead = true;
    dirty_ = true;
  }
  if (r.dead) {
    // Frames are destroyed here, outside of the coroutine that asked for it.
    r.root = Task();
    r.pred = nullptr;
  }
}

void TaskScheduler::Stop(TaskHandle handle) {
  for (auto& r : runners_) {
    if (r->id == handle && !r->dead) {
      r->dead = true;
      dirty_ = true;
      // A coroutine cannot be destroyed while it executes; for a running task Resume frees the
      // frame once control returns to it.
      if (!r->running) {
        r->root = Task();
        r->pred = nullptr;
      }
    }
  }
}

void TaskScheduler::StopOwnedBy(const Node* owner) {
  for (auto& r : runners_) {
    if (r->owner == owner && !r->dead) {
      r->dead = true;
      dirty_ = true;
      // The node may be about to go away, so the dead record does not keep its address.
      r->owner = nullptr;
      if (!r->running) {
        r->root = Task();
        r->pred = nullptr;
      }
    }
  }
}

bool TaskScheduler::IsRunning(TaskHandle handle) const {
  for (auto& r : runners_) {
    if (r->id == handle) return !r->dead;
  }
  return false;
}

size_t TaskScheduler::Count() const {
  size_t n = 0;
  for (auto& r : runners_) n += r->dead ? 0 : 1;
  return n;
}

void TaskScheduler::RunDue() {
  // Absorbs rounding in the summed clock: a wake time of 1.0 is due at 0.99999995.
  constexpr double kEpsilon = 1e-7;
  const size_t count = runners_.size();  // tasks started during this phase wait for the next one
  for (size_t i = 0; i < count; ++i) {
    Runner& r = *runners_[i];
    if (r.dead || r.running || !r.resumePoint) continue;
    bool due = false;
    switch (r.kind) {
      case WaitKind::GameTime: due = r.queuedFrame < frame_ && gameTime_ + kEpsilon >= r.wakeAt; break;
      case WaitKind::RealTime: due = r.queuedFrame < frame_ && realTime_ + kEpsilon >= r.wakeAt; break;
      case WaitKind::NextFrame: due = r.queuedFrame < frame_; break;
      case WaitKind::Until: due = r.pred && r.pred(); break;
      default: break;
    }
    if (due) Resume(*runners_[i]);
  }
  Compact();
}

void TaskScheduler::RunEndOfFrame() {
  // Most frames no task waits for the end of one: no need to look through them all.
  if (endOfFrameWaits_ == 0) return;
  endOfFrameWaits_ = 0;  // the tasks that wait again count themselves anew
  const size_t count = runners_.size();
  for (size_t i = 0; i < count; ++i) {
    Runner& r = *runners_[i];
    if (!r.dead && !r.running && r.kind == WaitKind::EndOfFrame && r.resumePoint) Resume(r);
  }
  Compact();
}

void TaskScheduler::Compact() {
  if (!dirty_) return;
  // Never drop a runner whose coroutine is on the stack (a task stopping itself).
  runners_.erase(std::remove_if(runners_.begin(), runners_.end(),
                                [](const std::unique_ptr<Runner>& r) { return r->dead && !r->running; }),
                 runners_.end());
  dirty_ = false;
  for (auto& r : runners_) {
    // A dead record kept because it is still running needs another pass, so the flag goes up
    // again.
    if (r->dead) dirty_ = true;
  }
}

void TaskScheduler::Clear() {
  for (auto& r : runners_) {
    r->dead = true;
    if (!r->running) r->root = Task();
  }
  runners_.erase(std::remove_if(runners_.begin(), runners_.end(),
                                [](const std::unique_ptr<Runner>& r) { return !r->running; }),
                 runners_.end());
}

}  // namespace eng
