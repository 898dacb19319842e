#include "engine/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node.h"

namespace eng {

AnimationClip& AnimationClip::Track(std::string path, AnimProperty p, std::vector<Keyframe> keys) {
  std::sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  tracks.push_back({std::move(path), p, {std::move(keys)}});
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
  clips_[name] = std::move(clip);
}

const AnimationClip* AnimationLibrary::Find(const std::string& name) const {
  auto it = clips_.find(name);
  return it == clips_.end() ? nullptr : &it->second;
}

void Animator::AddState(AnimationClip clip) { AddState(std::make_shared<const AnimationClip>(std::move(clip))); }

void Animator::AddState(std::shared_ptr<const AnimationClip> clip) {
  if (!clip) return;
  std::string name = clip->name;
  states_[name] = std::move(clip);
}

bool Animator::HasState(const std::string& name) const {
  return states_.count(name) || AnimationLibrary::Get().Find(name);
}

bool Animator::Play(const std::string& state) {
  const AnimationClip* clip = nullptr;
  std::shared_ptr<const AnimationClip> hold;
  auto it = states_.find(state);
  if (it != states_.end()) {
    hold = it->second;
    clip = hold.get();
  } else {
    clip = AnimationLibrary::Get().Find(state);
  }
  if (!clip) {
    LogError("Animator on " + node_->Name() + " has no state \"" + state + "\"");
    return false;
  }
  clipHold_ = std::move(hold);
  clip_ = clip;
  current_ = state;
  time_ = 0;
  playing_ = true;
  node_->RefreshBusy();
  targets_.clear();
  targetAlive_.clear();
  for (const auto& track : clip->tracks) {
    Target target;
    target.node = track.path.empty() ? node_ : node_->FindPath(track.path);
    if (target.node) {
      targetAlive_.push_back(target.node->AliveToken());
      target.alive = targetAlive_.back().get();
      const bool offset = track.property == AnimProperty::OffsetX || track.property == AnimProperty::OffsetY;
      // Map entries stay where they are, so the pointer holds while the animator lives.
      if (offset) {
        Base& base = bases_[target.node];
        // A node made where a destroyed one lived starts from its own position.
        if (base.owner != targetAlive_.back()) base = Base{{}, false, targetAlive_.back()};
        target.base = &base;
      }
    }
    targets_.push_back(target);
  }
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
  // Only an event handler can change the state while the clip plays; without events no copy of
  // its name is needed.
  const bool hasEvents = !clip->events.empty();
  const std::string state = hasEvents ? current_ : std::string();
  if (clip->loop && clip->length > 0) {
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
  time_ = std::min(to, clip->length);
  ApplyAt(time_);
  FireEvents(from, time_);
  if (clip_ != clip || (hasEvents && current_ != state) || time_ < clip->length) return;  // restarted by an event
  if (ended && playing_) {
    playing_ = false;
    node_->RefreshBusy();
    if (onStateEnd) onStateEnd(hasEvents ? state : current_);
  }
}

void Animator::ApplyAt(float t) {
  const AnimationTrack* tracks = clip_->tracks.data();
  const size_t count = std::min(clip_->tracks.size(), targets_.size());
  for (size_t i = 0; i < count; ++i) {
    const AnimationTrack& track = tracks[i];
    const Target& slot = targets_[i];
    Node* target = slot.node;
    if (!target || !*slot.alive) continue;
    float v = track.curve.Evaluate(t);
    switch (track.property) {
      case AnimProperty::Scale: target->scale = {v, v}; break;
      case AnimProperty::ScaleX: target->scale.x = v; break;
      case AnimProperty::ScaleY: target->scale.y = v; break;
      case AnimProperty::Alpha: target->alpha = v; break;
      case AnimProperty::Rotation: target->rotation = v; break;
      case AnimProperty::Active: target->SetActive(v > 0.5f); break;
      case AnimProperty::OffsetX:
      case AnimProperty::OffsetY: {
        Base& base = *slot.base;
        if (!base.captured) {
          base.position = target->position;
          base.captured = true;
        }
        if (track.property == AnimProperty::OffsetX) {
          target->position.x = base.position.x + v;
        } else {
          target->position.y = base.position.y + v;
        }
        break;
      }
    }
  }
}

void Animator::FireEvents(float from, float to) {
  // Events in (from, to]; the state may change inside a handler, which ends this pass.
  const AnimationClip* clip = clip_;
  if (clip->events.empty()) return;
  NodeRef<Node> self(node_);
  for (const auto& ev : clip->events) {
    if (ev.time > from && ev.time <= to) {
      std::string name = ev.name;
      node_->OnAnimationEvent(name);
      if (!self.Get() || clip_ != clip) return;
      if (onEvent) onEvent(name);
      if (!self.Get() || clip_ != clip) return;
    }
  }
}

bool Animator::PlaysSlowPulse(float minLength) const {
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
