#pragma once
// Timed sequences as C++20 coroutines. A Task is started on a node (Node::StartTask) and belongs
// to it: when the node is destroyed its tasks are destroyed too, so a sequence never touches a dead
// object. Inside a task:
//   co_await Wait(0.2f);          // game-time seconds (scaled by the time scale)
//   co_await WaitRealtime(1.0f);  // real seconds
//   co_await NextFrame();         // the next frame's task phase
//   co_await EndOfFrame();        // after this frame has been drawn
//   co_await WaitUntil([&] { return done; });
//   co_await OtherTask();         // runs the child to its end
//   co_await tween;               // a std::shared_ptr<Tween> until it completes or is killed
// GCC 12 destroys a temporary lambda twice when it is written inside a co_await expression and
// captures something with a destructor (a shared_ptr, a NodeRef). Capture raw pointers or plain
// values there, or build the awaiter in a named variable first:
//   auto ready = eng::WaitUntil([load] { return load->isDone; });
//   co_await ready;
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace eng {

using TaskHandle = uint64_t;

class [[nodiscard]] Task {
 public:
  struct promise_type {
    std::coroutine_handle<> continuation;
    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
        auto next = h.promise().continuation;
        return next ? next : std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };

  Task() = default;
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() {
    if (handle_) handle_.destroy();
  }

  bool Valid() const { return bool(handle_); }
  bool Done() const { return !handle_ || handle_.done(); }

  // Awaiting a task runs it as a child of the awaiting task.
  bool await_ready() const noexcept { return Done(); }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
    handle_.promise().continuation = parent;
    return handle_;
  }
  void await_resume() const noexcept {}

  std::coroutine_handle<promise_type> Handle() const { return handle_; }

 private:
  explicit Task(std::coroutine_handle<promise_type> h) : handle_(h) {}
  std::coroutine_handle<promise_type> handle_;
};

// What a suspended task waits for; filled in by the awaiters below.
enum class WaitKind { None, GameTime, RealTime, NextFrame, EndOfFrame, Until };

namespace detail {
// Registers the wait of the task that is running now (the scheduler resumes `h` when it is due).
void SuspendCurrent(std::coroutine_handle<> h, WaitKind kind, double seconds, std::function<bool()> pred);
}  // namespace detail

struct WaitAwaiter {
  WaitKind kind;
  double seconds = 0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const { detail::SuspendCurrent(h, kind, seconds, {}); }
  void await_resume() const noexcept {}
};

struct UntilAwaiter {
  std::function<bool()> pred;
  bool await_ready() const { return pred(); }
  void await_suspend(std::coroutine_handle<> h) { detail::SuspendCurrent(h, WaitKind::Until, 0, std::move(pred)); }
  void await_resume() const noexcept {}
};

inline WaitAwaiter Wait(double seconds) { return {WaitKind::GameTime, seconds}; }
inline WaitAwaiter WaitRealtime(double seconds) { return {WaitKind::RealTime, seconds}; }
inline WaitAwaiter NextFrame() { return {WaitKind::NextFrame, 0}; }
inline WaitAwaiter EndOfFrame() { return {WaitKind::EndOfFrame, 0}; }
inline UntilAwaiter WaitUntil(std::function<bool()> pred) { return {std::move(pred)}; }
inline UntilAwaiter WaitWhile(std::function<bool()> pred) {
  return {[p = std::move(pred)] { return !p(); }};
}

class Node;

// Runs the tasks of every node. One per engine.
class TaskScheduler {
 public:
  TaskScheduler();
  ~TaskScheduler();
  TaskHandle Start(Node* owner, Task task);
  void Stop(TaskHandle handle);
  void StopOwnedBy(const Node* owner);
  bool IsRunning(TaskHandle handle) const;
  size_t Count() const;
  // The engine tells the scheduler the clock at the start of each frame.
  void SetClock(double gameTime, double realTime, uint64_t frame);
  // Resumes the tasks whose wait is over (game/real time, next frame, predicates).
  void RunDue();
  // Resumes the tasks waiting for the end of the frame.
  void RunEndOfFrame();
  void Clear();

  struct Runner;

 private:
  void Resume(Runner& runner);
  void Compact();
  std::vector<std::unique_ptr<Runner>> runners_;
  TaskHandle nextId_ = 1;
  bool dirty_ = false;
  size_t endOfFrameWaits_ = 0;  // waits for the end of the frame since the last RunEndOfFrame (stopped ones too)
  double gameTime_ = 0, realTime_ = 0;
  uint64_t frame_ = 0;
  friend void detail::SuspendCurrent(std::coroutine_handle<>, WaitKind, double, std::function<bool()>);
};

}  // namespace eng
