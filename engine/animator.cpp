/*
 * Plays keyed clips on a node and its descendants. Play finds the clip among the animator's own
 * states or in the shared library, resolves each track to a slot with its node and keys, and
 * applies time 0 at once. Tick then moves the time on, writes the slot values through ApplyAt and
 * fires the events that were passed. Hooks and handlers run in the middle of these steps and may
 * call Play again, which is why clip_ and playSerial_ are compared after them.
 */
#include "engine/animator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node.h"

namespace eng {

// Evaluation expects keys in time order, so they are sorted here; keys with equal times may land
// in either order. samePathAs takes the first earlier track with the same path: for paths "A",
// "B", "A" the third track gets 0.
AnimationClip& AnimationClip::Track(std::string path, AnimProperty p, std::vector<Keyframe> keys) {
  std::sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  int samePathAs = -1;
  for (size_t i = 0; i < tracks.size() && samePathAs < 0; ++i) {
    if (tracks[i].path == path) samePathAs = static_cast<int>(i);
  }
  tracks.push_back({std::move(path), p, {std::move(keys)}, samePathAs});
  return *this;
}

AnimationClip& AnimationClip::Event(float time, std::string eventName) {
  events.push_back({time, std::move(eventName)});
  std::sort(events.begin(), events.end(), [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
  return *this;
}

AnimationLibrary& AnimationLibrary::Get() {
  static AnimationLibrary lib;
  return lib;
}

void AnimationLibrary::Register(AnimationClip clip) {
  std::string name = clip.name;
  clips_[name] = std::make_shared<const AnimationClip>(std::move(clip));
}

// The raw pointer is good only while something holds the clip: registering the same name again
// drops the library's own reference.
const AnimationClip* AnimationLibrary::Find(const std::string& name) const {
  auto it = clips_.find(name);
  return it == clips_.end() ? nullptr : it->second.get();
}

std::shared_ptr<const AnimationClip> AnimationLibrary::FindShared(const std::string& name) const {
  auto it = clips_.find(name);
  return it == clips_.end() ? nullptr : it->second;
}

void Animator::AddState(AnimationClip clip) { AddState(std::make_shared<const AnimationClip>(std::move(clip))); }

void Animator::AddState(std::shared_ptr<const AnimationClip> clip) {
  if (!clip) return;
  std::string name = clip->name;
  states_[name] = std::move(clip);
  statesChanged_ = true;
}

bool Animator::HasState(const std::string& name) const {
  return states_.count(name) || AnimationLibrary::Get().Find(name);
}

// An unknown state returns false and leaves whatever is playing untouched, since no member changes
// before the lookup succeeds.
bool Animator::Play(const std::string& state) {
  std::shared_ptr<const AnimationClip> hold;
  auto it = states_.find(state);
  hold = it != states_.end() ? it->second : AnimationLibrary::Get().FindShared(state);
  const AnimationClip* clip = hold.get();
  if (!clip) {
    LogError("Animator on " + node_->Name() + " has no state \"" + state + "\"");
    return false;
  }
  clipHold_ = std::move(hold);
  clip_ = clip;
  current_ = state;
  time_ = 0;
  playing_ = true;
  // Counts restarts of the same state too, which comparing clip_ alone would miss.
  ++playSerial_;
  node_->RefreshBusy();
  slots_.clear();
  targetAlive_.clear();
  const size_t trackCount = clip->tracks.size();
  // The node of every track so far, for the tracks that share a path.
  constexpr size_t kLocalTracks = 64;
  Node* localNodes[kLocalTracks];
  std::vector<Node*> heapNodes;
  Node** trackNodes = localNodes;
  if (trackCount > kLocalTracks) {
    heapNodes.resize(trackCount);
    trackNodes = heapNodes.data();
  }
  for (size_t i = 0; i < trackCount; ++i) {
    const AnimationTrack& track = clip->tracks[i];
    const bool reuse = track.samePathAs >= 0 && static_cast<size_t>(track.samePathAs) < i &&
                       clip->tracks[static_cast<size_t>(track.samePathAs)].path == track.path;
    Node* target = reuse ? trackNodes[track.samePathAs] : (track.path.empty() ? node_ : node_->FindPath(track.path));
    trackNodes[i] = target;
    if (!target) continue;
    // One alive token per node, held in targetAlive_.
    const bool* alive = nullptr;
    for (const Slot& earlier : slots_) {
      if (earlier.node == target) {
        alive = earlier.alive;
        break;
      }
    }
    if (!alive) {
      targetAlive_.push_back(target->AliveToken());
      // The bool is owned by the shared pointer, not by the vector, so this address stays valid
      // when targetAlive_ grows.
      alive = targetAlive_.back().get();
    }
    Slot slot;
    const std::vector<Keyframe>& keys = track.curve.keys;
    slot.keys = keys.data();
    if (keys.empty()) {
      // No keys: 0 at every time.
      slot.firstTime = std::numeric_limits<float>::infinity();
    } else {
      slot.firstTime = keys.front().time;
      slot.firstValue = keys.front().value;
      slot.lastTime = keys.back().time;
      slot.lastValue = keys.back().value;
    }
    slot.property = track.property;
    slot.node = target;
    slot.alive = alive;
    const bool offset = track.property == AnimProperty::OffsetX || track.property == AnimProperty::OffsetY;
    // Map entries stay where they are, so the pointer holds while the animator lives.
    if (offset) {
      const std::shared_ptr<bool>* token = &targetAlive_.back();
      for (const auto& held : targetAlive_) {
        if (held.get() == alive) token = &held;
      }
      // bases_ outlives a single Play, so a state restarted mid-move still offsets from the
      // captured resting position, not from the displaced one.
      Base& base = bases_[target];
      // A node made where a destroyed one lived starts from its own position.
      if (base.owner != *token) base = Base{{}, false, *token};
      slot.base = &base;
    }
    slots_.push_back(slot);
  }
  // Shows the first pose without waiting for a tick. The event range excludes its lower end, so it
  // starts below zero to include events at time 0.
  ApplyAt(0);
  FireEvents(-1.0f, 0.0f);
  return true;
}

void Animator::Stop() {
  playing_ = false;
  node_->RefreshBusy();
}

float Animator::NormalizedTime() const {
  if (!clip_ || clip_->length <= 0) return 1;
  return time_ / clip_->length;
}

void Animator::Tick() {
  if (!playing_ || !clip_) return;
  Engine& e = Engine::Get();
  float dt = (unscaledTime ? e.UnscaledDeltaTime() : e.DeltaTime()) * speed;
  if (dt <= 0) return;
  float from = time_;
  float to = time_ + dt;
  const AnimationClip* clip = clip_;
  // Only an event handler can start another state while the clip plays.
  const uint32_t serial = playSerial_;
  if (clip->loop && clip->length > 0) {
    // Each full lap fires its remaining events, but values are applied only for the final time.
    // With length 1, from 0.9 and to 2.2, the ranges are (0.9, 1], then a whole lap, then up to
    // 0.2. Restarting just below zero lets events at time 0 fire again.
    while (to >= clip->length) {
      FireEvents(from, clip->length);
      if (clip_ != clip || !playing_) return;  // an event changed the state
      to -= clip->length;
      from = -1e-6f;
    }
    time_ = to;
    ApplyAt(time_);
    FireEvents(from, to);
    return;
  }
  bool ended = to >= clip->length;
  // Clamping lands on the exact end: length 0.5, from 0.45 and a step of 0.1 give 0.5. A looping
  // clip of zero length comes here too, as the lap loop could never finish it.
  time_ = std::min(to, clip->length);
  ApplyAt(time_);
  FireEvents(from, time_);
  if (clip_ != clip || playSerial_ != serial || time_ < clip->length) return;  // restarted by an event
  // playing_ is tested again because a handler may have called Stop, and then onStateEnd does not
  // run. It is cleared before the callback so that a Play made there is not undone.
  if (ended && playing_) {
    playing_ = false;
    node_->RefreshBusy();
    if (onStateEnd) {
      const std::string state = current_;  // the handler may start another state
      onStateEnd(state);
    }
  }
}

void Animator::ApplyAt(float t) {
  const Slot* slots = slots_.data();
  const size_t count = slots_.size();
  for (size_t i = 0; i < count; ++i) {
    const Slot& slot = slots[i];
    if (!*slot.alive) continue;
    Node* target = slot.node;
    const float v = slot.Evaluate(t);
    switch (slot.property) {
      case AnimProperty::Scale: target->scale = {v, v}; break;
      case AnimProperty::ScaleX: target->scale.x = v; break;
      case AnimProperty::ScaleY: target->scale.y = v; break;
      case AnimProperty::Alpha: target->alpha = v; break;
      case AnimProperty::Rotation: target->rotation = v; break;
      case AnimProperty::Active: {
        // The node's hooks run here and may start another state, which ends this pass.
        const uint32_t serial = playSerial_;
        // Values between keys are linear, so a ramp from 0 to 1 over one second switches the node
        // on just after half a second.
        target->SetActive(v > 0.5f);
        if (playSerial_ != serial) return;
        break;
      }
      case AnimProperty::OffsetX:
      case AnimProperty::OffsetY: {
        Base& base = *slot.base;
        // The first offset slot to run saves both axes before either is moved, so X and Y tracks
        // share one resting position. Offsets add to that base and not to the current position, so
        // they do not pile up over frames.
        if (!base.captured) {
          base.position = target->position;
          base.captured = true;
        }
        if (slot.property == AnimProperty::OffsetX) {
          target->position.x = base.position.x + v;
        } else {
          target->position.y = base.position.y + v;
        }
        break;
      }
    }
  }
}

void Animator::FireDueEvents(float from, float to) {
  // Events in (from, to]; the state may change inside a handler, which ends this pass.
  const AnimationClip* clip = clip_;
  const auto due = [from, to](const AnimationEvent& ev) { return ev.time > from && ev.time <= to; };
  if (std::none_of(clip->events.begin(), clip->events.end(), due)) return;
  NodeRef<Node> self(node_);
  for (const auto& ev : clip->events) {
    if (due(ev)) {
      // Copied because a handler that starts another state may release the clip that owns the
      // string.
      std::string name = ev.name;
      node_->OnAnimationEvent(name);
      if (!self.Get() || clip_ != clip) return;
      if (onEvent) onEvent(name);
      if (!self.Get() || clip_ != clip) return;
    }
  }
}

void Animator::KeepBuiltState() {
  built_ = std::make_unique<BuiltState>();
  built_->speed = speed;
  built_->unscaledTime = unscaledTime;
  built_->states = states_;
  statesChanged_ = false;
}

void Animator::RestoreBuiltState() {
  playing_ = false;
  clip_ = nullptr;
  clipHold_.reset();
  current_.clear();
  time_ = 0;
  slots_.clear();
  targetAlive_.clear();
  bases_.clear();
  onEvent = nullptr;
  onStateEnd = nullptr;
  if (!built_) return;
  speed = built_->speed;
  unscaledTime = built_->unscaledTime;
  // The map is copied back only if AddState ran since it was kept.
  if (statesChanged_) {
    states_ = built_->states;
    statesChanged_ = false;
  }
}

bool Animator::PlaysSlowPulse(float minLength) const {
  // Speed must be 1 because minLength is compared with the clip's own length, not with its played
  // duration. A clip without tracks passes.
  if (!playing_ || !clip_ || !clip_->loop || clip_->length < minLength || speed != 1.0f) return false;
  for (const AnimationTrack& track : clip_->tracks) {
    switch (track.property) {
      case AnimProperty::Scale: case AnimProperty::ScaleX: case AnimProperty::ScaleY: case AnimProperty::Alpha: break;
      default: return false;
    }
  }
  return true;
}

}  // namespace eng
