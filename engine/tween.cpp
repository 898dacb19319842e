/*
 * Moves values over time along easing curves. TweenManager::Update advances each active tween it
 * drives, Advance adds the frame time, and GoTo turns the elapsed time into eased progress for the
 * virtual Apply. A Sequence is itself a tween whose Apply places its children on its own timeline,
 * so the manager leaves those children alone. The factories at the end build tweens and register
 * them with the engine's manager. Callbacks may add tweens during an update, which is why new ones
 * wait in a second list until the pass is over.
 */
#include "engine/tween.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"

namespace eng {

// Maps linear progress to eased progress. The input is clamped to 0..1 but the result is not:
// InBack at 0.5 gives about -0.088 and OutBack about 1.088, so setters must cope with values
// outside the range.
float Evaluate(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  constexpr float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1.0f;
  constexpr float kPi = 3.14159265358979f;
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InBack: return c3 * t * t * t - c1 * t * t;
    case Ease::OutBack: { float u = t - 1; return 1 + c3 * u * u * u + c1 * u * u; }
    case Ease::InOutBack:
      return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c2 + 1) * 2 * t - c2)) / 2
                      : (std::pow(2 * t - 2, 2.0f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: { float u = 1 - t; return 1 - u * u * u; }
    case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
    case Ease::InSine: return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine: return std::sin(t * kPi / 2);
    case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
    // Four parabolas, each shifted to its own centre and raised to its own floor. At t = 0.5 the
    // second applies: t becomes about -0.045 and the result is 0.7656. At t = 1 the last one gives
    // 1.
    case Ease::OutBounce: {
      constexpr float n1 = 7.5625f, d1 = 2.75f;
      if (t < 1 / d1) return n1 * t * t;
      if (t < 2 / d1) { t -= 1.5f / d1; return n1 * t * t + 0.75f; }
      if (t < 2.5f / d1) { t -= 2.25f / d1; return n1 * t * t + 0.9375f; }
      t -= 2.625f / d1;
      return n1 * t * t + 0.984375f;
    }
  }
  return t;
}

Tween::Tween(float duration, Node* owner) : duration_(std::max(0.0f, duration)) {
  if (owner) {
    owner_ = NodeRef<Node>(owner);
    owner->ownedTimedWork_ = true;
    // Tells a tween whose node died from one that never had a node; both have a null Owner().
    hadOwner_ = true;
  }
}

// An endless tween counts as a single loop, since a sequence needs a finite length. Delay 0.5,
// duration 2 and 3 loops give 6.5; the delay is not repeated per loop.
float Tween::TotalLength() const {
  int loops = loops_ < 0 ? 1 : std::max(1, loops_);
  return delay_ + duration_ * loops;
}

void Tween::Kill(bool complete) {
  if (!active_) return;
  if (complete) {
    // A tween killed before its first step has not read its start values yet, and Apply needs
    // them.
    if (!began_) {
      began_ = true;
      OnBegin();
    }
    Apply(Evaluate(ease_, 1.0f));
    Finish();
    return;
  }
  active_ = false;
}

void Tween::Finish() {
  // Set before the callback runs, so that a Kill from inside it returns at once and cannot
  // complete the tween a second time.
  active_ = false;
  completed_ = true;
  if (onComplete_) {
    auto fn = std::move(onComplete_);
    fn();
  }
}

bool Tween::Advance(float dt) {
  if (!active_) return false;
  // Losing the owner ends the tween without a last Apply and without OnComplete.
  if (OwnerLost()) {
    active_ = false;
    return false;
  }
  GoTo(elapsed_ + dt);
  return active_;
}

void Tween::GoTo(float elapsed) {
  if (!active_) return;
  elapsed_ = elapsed;
  float t = elapsed_ - delay_;
  // Still in the delay. OnBegin has not run, so start values are read when the movement begins and
  // not when the tween was made.
  if (t < 0) return;
  if (!began_) {
    began_ = true;
    OnBegin();
  }
  // Handled apart because the code below divides by the duration.
  if (duration_ <= 0) {
    Apply(1.0f);
    if (onUpdate_) onUpdate_();
    Finish();
    return;
  }
  // Frame deltas summed in float fall a hair short of round durations.
  t += 1e-5f;
  int loop = static_cast<int>(t / duration_);
  // With duration 2 and 3 loops, t = 5 gives loop 2 and progress 0.5, and t = 6 gives loop 3,
  // which is done. A negative count is never done, and 0 counts as 1.
  bool done = loops_ >= 0 && loop >= std::max(1, loops_);
  // Within the first loop the remainder is t itself (fmod is exact), without the library call.
  float local = done ? duration_ : (loop == 0 ? t : std::fmod(t, duration_));
  float progress = local / duration_;
  // Odd loops run backwards: with duration 2, t = 2.5 is loop 1 at progress 0.25, turned into
  // 0.75.
  if (loopType_ == LoopType::Yoyo && (loop % 2 == 1) && !done) progress = 1 - progress;
  // An even number of yoyo loops ends back at the start value.
  if (done && loopType_ == LoopType::Yoyo && (std::max(1, loops_) % 2 == 0)) progress = 0;
  Apply(Evaluate(ease_, progress));
  if (onUpdate_) onUpdate_();
  if (done) Finish();
}

// --- sequence ---

Sequence::Sequence(Node* owner) : Tween(0, owner) { SetEase(Ease::Linear); }

// The length is read now, so set delay, duration and loops on the tween before appending it. After
// lengths 1 and 0.5 the cursor is at 1.5; joining a tween of length 2 then starts it at 1 and
// moves the cursor to 3.
Sequence& Sequence::Append(TweenPtr t) {
  if (!t) return *this;
  t->inSequence = true;
  lastStart_ = cursor_;
  items_.push_back({cursor_, t, nullptr});
  cursor_ += t->TotalLength();
  duration_ = std::max(duration_, cursor_);
  return *this;
}

Sequence& Sequence::Join(TweenPtr t) {
  if (!t) return *this;
  t->inSequence = true;
  items_.push_back({lastStart_, t, nullptr});
  cursor_ = std::max(cursor_, lastStart_ + t->TotalLength());
  duration_ = std::max(duration_, cursor_);
  return *this;
}

// Leaves the cursor and the last start alone, so a later Append or Join is placed as if this item
// were not there.
Sequence& Sequence::Insert(float atTime, TweenPtr t) {
  if (!t) return *this;
  t->inSequence = true;
  items_.push_back({atTime, t, nullptr});
  duration_ = std::max(duration_, atTime + t->TotalLength());
  return *this;
}

// Moves the cursor but not the last start: a Join after an interval still starts with the tween
// before it.
Sequence& Sequence::AppendInterval(float seconds) {
  cursor_ += std::max(0.0f, seconds);
  duration_ = std::max(duration_, cursor_);
  return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> fn) { return InsertCallback(cursor_, std::move(fn)); }

Sequence& Sequence::InsertCallback(float atTime, std::function<void()> fn) {
  items_.push_back({atTime, nullptr, std::move(fn)});
  duration_ = std::max(duration_, atTime);
  return *this;
}

// Visits items in the order they were added, not by start time. A callback fires on the first step
// that reaches its start, even if the step jumps past it, and at most once. A child gets the time
// since its own start and handles its delay itself in GoTo.
void Sequence::Apply(float easedT) {
  float now = easedT * duration_;
  for (auto& item : items_) {
    if (item.callback) {
      if (!item.fired && now >= item.start) {
        item.fired = true;
        item.callback();
      }
      continue;
    }
    if (now >= item.start && item.tween->IsActive()) item.tween->GoTo(now - item.start);
  }
}

// --- manager ---

TweenPtr TweenManager::Add(TweenPtr t) {
  // Growing tweens_ here would let a tween added by a callback advance in the same pass.
  if (updating_) {
    adding_.push_back(t);
  } else {
    tweens_.push_back(t);
  }
  return t;
}

void TweenManager::Update(float dt, float unscaledDt) {
  updating_ = true;
  for (size_t i = 0; i < tweens_.size(); ++i) {
    // This copy keeps the tween alive while its callbacks run, even if they clear the manager.
    TweenPtr t = tweens_[i];
    if (t->inSequence || !t->IsActive()) continue;
    t->Advance(t->Unscaled() ? unscaledDt : dt);
  }
  updating_ = false;
  // A tween taken over by a sequence leaves the list too; the sequence holds its own pointer to
  // it.
  tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(),
                               [](const TweenPtr& t) { return t->inSequence || !t->IsActive(); }),
                tweens_.end());
  for (auto& t : adding_) tweens_.push_back(std::move(t));
  adding_.clear();
}

void TweenManager::KillOwnedBy(const Node* owner, bool complete) {
  if (!complete) {
    // A silent kill runs no callback, so the lists cannot change on the way.
    for (auto* list : {&tweens_, &adding_}) {
      for (auto& t : *list) {
        if (t->Owner() == owner && !t->inSequence) t->Kill(false);
      }
    }
    return;
  }
  // Completing runs callbacks that may add tweens: work on a copy.
  std::vector<TweenPtr> all = tweens_;
  all.insert(all.end(), adding_.begin(), adding_.end());
  for (auto& t : all) {
    if (t->Owner() == owner && !t->inSequence) t->Kill(complete);
  }
}

void TweenManager::KillById(const std::string& id, bool complete) {
  for (auto* list : {&tweens_, &adding_}) {
    for (auto& t : *list) {
      if (t->Id() == id) t->Kill(complete);
    }
  }
}

void TweenManager::Clear() {
  for (auto& t : tweens_) t->Kill(false);
  tweens_.clear();
  adding_.clear();
}

// --- concrete tweens ---

namespace {

// A tween made of two functions, either of which may be empty. The first runs once after the
// delay, the second on each step with the eased progress.
class FnTween : public Tween {
 public:
  FnTween(float duration, Node* owner, std::function<void()> begin, std::function<void(float)> apply)
      : Tween(duration, owner), begin_(std::move(begin)), apply_(std::move(apply)) {}

 protected:
  void OnBegin() override {
    if (begin_) begin_();
  }
  void Apply(float t) override {
    if (apply_) apply_(t);
  }

 private:
  std::function<void()> begin_;
  std::function<void(float)> apply_;
};

TweenPtr Start(TweenPtr t) { return Engine::Get().Tweens().Add(std::move(t)); }

// Tweens on a node capture its value when they first run. The getter and setter are stateless
// lambdas named by their types, so such a tween is one object with its values inside.
template <class V, class Get, class Set>
class NodeValueTween final : public Tween {
 public:
  NodeValueTween(Node* target, V to, float duration) : Tween(duration, target), target_(target), to_(to) {}

 protected:
  void OnBegin() override { from_ = Get{}(target_); }
  void Apply(float t) override { Set{}(target_, from_, to_, t); }

 private:
  Node* target_;
  V from_{};
  V to_;
};

// The last two arguments serve only to deduce the lambda types; the tween builds its own
// instances, so the lambdas must capture nothing.
template <class Get, class Set, class V>
TweenPtr NodeTween(Node* target, V to, float duration, Get, Set) {
  return Start(std::make_shared<NodeValueTween<V, Get, Set>>(target, to, duration));
}

}  // namespace

namespace tween {

TweenPtr Move(Node* target, Vec2 to, float duration) {
  return NodeTween(
      target, to, duration, [](Node* n) { return n->position; },
      [](Node* n, Vec2 a, Vec2 b, float t) { n->position = Vec2::Lerp(a, b, t); });
}

TweenPtr MoveWorld(Node* target, Vec2 worldTo, float duration) {
  return NodeTween(
      target, worldTo, duration, [](Node* n) { return n->WorldPosition(); },
      [](Node* n, Vec2 a, Vec2 b, float t) { n->SetWorldPosition(Vec2::Lerp(a, b, t)); });
}

TweenPtr Scale(Node* target, Vec2 to, float duration) {
  return NodeTween(
      target, to, duration, [](Node* n) { return n->scale; },
      [](Node* n, Vec2 a, Vec2 b, float t) { n->scale = Vec2::Lerp(a, b, t); });
}

// Turns by the plain difference and does not look for the shorter way: from 350 to 10 it goes back
// through 340 degrees.
TweenPtr Rotate(Node* target, float toDegrees, float duration) {
  return NodeTween(
      target, toDegrees, duration, [](Node* n) { return n->rotation; },
      [](Node* n, float a, float b, float t) { n->rotation = a + (b - a) * t; });
}

TweenPtr Fade(Node* target, float toAlpha, float duration) {
  return NodeTween(
      target, toAlpha, duration, [](Node* n) { return n->alpha; },
      [](Node* n, float a, float b, float t) { n->alpha = a + (b - a) * t; });
}

TweenPtr PunchScale(Node* target, Vec2 punch, float duration, int vibrato, float elasticity) {
  // Shared by both lambdas: the first stores the scale found when the punch begins, the second
  // offsets from it.
  auto base = std::make_shared<Vec2>();
  auto t = std::make_shared<FnTween>(
      duration, target, [target, base] { *base = target->scale; },
      [target, base, punch, vibrato, elasticity](float p) {
        constexpr float kPi = 3.14159265358979f;
        // Elasticity 1 fades the swing linearly, 0 by the square. At p = 0.25 with vibrato 10 the
        // wave is at its peak of 1, so a punch of 0.2 adds 0.15 or 0.1125.
        float decay = (1 - p) * std::clamp(elasticity, 0.0f, 1.0f) + (1 - p) * (1 - std::clamp(elasticity, 0.0f, 1.0f)) * (1 - p);
        float wave = std::sin(p * kPi * std::max(1, vibrato));
        target->scale = *base + punch * (wave * decay);
        if (p >= 1) target->scale = *base;
      });
  // The default OutQuad would crowd the swings into the first part of the duration.
  t->SetEase(Ease::Linear);
  return Start(t);
}

// The setter is called without a check, so it must not be empty. With the default ease, going from
// 0 to 10 passes 7.5 at half time.
TweenPtr Value(float from, float to, float duration, std::function<void(float)> setter, Node* owner) {
  auto t = std::make_shared<FnTween>(duration, owner, nullptr,
                                     [from, to, setter](float p) { setter(from + (to - from) * p); });
  return Start(t);
}

// A tween of no duration, so all its time is delay and fn runs as its completion. Kill(true)
// therefore runs fn early, while Kill(false) or the owner's death drops it.
TweenPtr DelayedCall(float delay, std::function<void()> fn, Node* owner, bool unscaled) {
  auto t = std::make_shared<FnTween>(0, owner, nullptr, nullptr);
  t->SetDelay(delay).SetUnscaled(unscaled).OnComplete(std::move(fn));
  return Start(t);
}

// Registered while still empty: fill it before the manager next advances it, or it completes at
// once with duration 0.
std::shared_ptr<Sequence> MakeSequence(Node* owner) {
  auto s = std::make_shared<Sequence>(owner);
  Start(s);
  return s;
}

// Matches by owner, so value tweens and delayed calls given this node end as well.
void KillTweensOf(Node* target, bool complete) { Engine::Get().Tweens().KillOwnedBy(target, complete); }

}  // namespace tween
}  // namespace eng
