#pragma once
// Tweens: moves, fades, scales, punch-scales, value tweens, delayed calls and sequences, with the
// easings the game uses. A tween belongs to a node (its target, or the owner given) and is killed
// silently when that node dies. Tweens advance once per frame before the tasks, on game time
// unless SetUnscaled(true). `co_await tween` inside a task waits for it to complete or be killed.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/node.h"
#include "engine/task.h"

namespace eng {

enum class Ease { Linear, InBack, OutBack, InOutBack, InCubic, OutCubic, InOutCubic, InQuad, OutQuad, InOutQuad, InSine, OutSine, InOutSine, OutBounce };
float Evaluate(Ease ease, float t);

enum class LoopType { Restart, Yoyo };

class Tween : public std::enable_shared_from_this<Tween> {
 public:
  Tween(float duration, Node* owner);
  virtual ~Tween() = default;

  Tween& SetEase(Ease e) { ease_ = e; return *this; }
  Tween& SetDelay(float d) { delay_ = d; return *this; }
  Tween& SetUnscaled(bool u = true) { unscaled_ = u; return *this; }
  // count -1 loops for ever.
  Tween& SetLoops(int count, LoopType type = LoopType::Restart) { loops_ = count; loopType_ = type; return *this; }
  Tween& OnComplete(std::function<void()> fn) { onComplete_ = std::move(fn); return *this; }
  Tween& OnUpdate(std::function<void()> fn) { onUpdate_ = std::move(fn); return *this; }
  Tween& SetId(std::string id) { id_ = std::move(id); return *this; }

  // Stops the tween; with complete=true it first jumps to its end and runs OnComplete.
  void Kill(bool complete = false);
  bool IsActive() const { return active_; }
  bool IsComplete() const { return completed_; }
  float Duration() const { return duration_; }
  float Delay() const { return delay_; }
  // Whole length with delay and (finite) loops; sequences use it.
  float TotalLength() const;
  const std::string& Id() const { return id_; }
  Node* Owner() const { return owner_.Get(); }
  bool OwnerLost() const { return hadOwner_ && !owner_.Get(); }
  bool Unscaled() const { return unscaled_; }
  // Set when a sequence drives this tween; the manager then leaves it alone.
  bool inSequence = false;

  // Advances by dt; returns false once finished (completed or killed).
  bool Advance(float dt);
  // Places the tween at `elapsed` seconds since its start (sequences drive children this way).
  void GoTo(float elapsed);

 protected:
  virtual void OnBegin() {}                 // capture start values
  virtual void Apply(float easedT) = 0;     // 0..1 eased progress
  float duration_;

 private:
  void Finish();
  Ease ease_ = Ease::OutQuad;
  float delay_ = 0;
  float elapsed_ = 0;
  int loops_ = 1;
  LoopType loopType_ = LoopType::Restart;
  bool unscaled_ = false;
  bool began_ = false;
  bool active_ = true;
  bool completed_ = false;
  bool hadOwner_ = false;
  NodeRef<Node> owner_;
  std::string id_;
  std::function<void()> onComplete_;
  std::function<void()> onUpdate_;
};

using TweenPtr = std::shared_ptr<Tween>;

// A sequence of tweens, intervals and callbacks on one timeline.
class Sequence : public Tween {
 public:
  explicit Sequence(Node* owner = nullptr);
  Sequence& Append(TweenPtr t);
  Sequence& Join(TweenPtr t);  // starts together with the last appended item
  Sequence& Insert(float atTime, TweenPtr t);
  Sequence& AppendInterval(float seconds);
  Sequence& AppendCallback(std::function<void()> fn);
  Sequence& InsertCallback(float atTime, std::function<void()> fn);

 protected:
  void Apply(float easedT) override;

 private:
  struct Item {
    float start;
    TweenPtr tween;
    std::function<void()> callback;
    bool fired = false;
  };
  std::vector<Item> items_;
  float lastStart_ = 0;
  float cursor_ = 0;
};

// Runs every live tween once per frame.
class TweenManager {
 public:
  // Registers a tween so it advances each frame (the factory functions below do this).
  TweenPtr Add(TweenPtr t);
  void Update(float dt, float unscaledDt);
  void KillOwnedBy(const Node* owner, bool complete = false);
  void KillById(const std::string& id, bool complete = false);
  size_t Count() const { return tweens_.size(); }
  void Clear();

 private:
  std::vector<TweenPtr> tweens_;
  std::vector<TweenPtr> adding_;
  bool updating_ = false;
};

// Factories: each starts the tween at once (it first moves on the next frame). A tween appended
// to a sequence is driven by the sequence from then on.
namespace tween {
TweenPtr Move(Node* target, Vec2 to, float duration);            // local position
TweenPtr MoveWorld(Node* target, Vec2 worldTo, float duration);  // world position
TweenPtr Scale(Node* target, Vec2 to, float duration);
TweenPtr Rotate(Node* target, float toDegrees, float duration);
TweenPtr Fade(Node* target, float toAlpha, float duration);      // the node's own opacity
// Shakes the scale by `punch` and settles back, like a struck bell.
TweenPtr PunchScale(Node* target, Vec2 punch, float duration, int vibrato = 10, float elasticity = 1.0f);
TweenPtr Value(float from, float to, float duration, std::function<void(float)> setter, Node* owner = nullptr);
TweenPtr DelayedCall(float delay, std::function<void()> fn, Node* owner = nullptr, bool unscaled = false);
std::shared_ptr<Sequence> MakeSequence(Node* owner = nullptr);
void KillTweensOf(Node* target, bool complete = false);
}  // namespace tween

// Lets a task `co_await` a tween.
inline UntilAwaiter operator co_await(TweenPtr t) {
  return WaitUntil([t] { return !t || !t->IsActive(); });
}

}  // namespace eng
