#pragma once
// The animator plays named states of a node from a small clip table. A clip has a length, keyed
// tracks (scale, opacity, position offset, rotation, active flag) on the node itself or on a
// descendant by path, and named events at given times ("Close" at the last frame, "PlaySound:Merge").
// Events go to the target node's OnAnimationEvent and to the animator's onEvent; when a
// non-looping state reaches its end, onStateEnd runs with the state's name.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"

namespace eng {

class Node;

struct Keyframe {
  float time;
  float value;
};

// The value at t of keys sorted by time: linear between keys, held outside. Every playing track
// asks this each frame: inline, for the animator's loop.
// Between the first key and the last (k[0].time < t < the last key's time): linear.
inline float EvaluateBetweenKeys(const Keyframe* k, float t) {
  // The first key at or after t; the last key lies after t, so the search stops there at most.
  size_t i = 1;
  while (t > k[i].time) ++i;
  const Keyframe& a = k[i - 1];
  const Keyframe& b = k[i];
  float span = b.time - a.time;
  float u = span > 0 ? (t - a.time) / span : 1.0f;
  return a.value + (b.value - a.value) * u;
}

inline float EvaluateKeys(const Keyframe* k, size_t n, float t) {
  if (n == 0) return 0;
  if (t <= k[0].time) return k[0].value;
  if (!(t < k[n - 1].time)) return k[n - 1].value;
  return EvaluateBetweenKeys(k, t);
}

struct AnimationCurve {
  std::vector<Keyframe> keys;  // sorted by time; linear between keys, held outside
  float Evaluate(float t) const { return EvaluateKeys(keys.data(), keys.size(), t); }
  bool Empty() const { return keys.empty(); }
};

enum class AnimProperty { Scale, ScaleX, ScaleY, Alpha, OffsetX, OffsetY, Rotation, Active };

struct AnimationTrack {
  std::string path;  // relative to the animated node; "" is the node itself
  AnimProperty property;
  AnimationCurve curve;
  // An earlier track of the clip with the same path (filled by AnimationClip::Track), whose node
  // this one reuses when the state starts; -1 looks the path up.
  int samePathAs = -1;
};

struct AnimationEvent {
  float time;
  std::string name;
};

struct AnimationClip {
  std::string name;
  float length = 1.0f;
  bool loop = false;
  std::vector<AnimationTrack> tracks;
  std::vector<AnimationEvent> events;

  // Builders for readable clip tables.
  AnimationClip& Track(std::string path, AnimProperty p, std::vector<Keyframe> keys);
  AnimationClip& Event(float time, std::string eventName);
};

// Clips shared by name across the app (popups register theirs once).
class AnimationLibrary {
 public:
  static AnimationLibrary& Get();
  void Register(AnimationClip clip);
  const AnimationClip* Find(const std::string& name) const;
  // The same, kept alive by the caller while it plays (a clip registered again replaces it).
  std::shared_ptr<const AnimationClip> FindShared(const std::string& name) const;

 private:
  std::map<std::string, std::shared_ptr<const AnimationClip>> clips_;
};

class Animator {
 public:
  explicit Animator(Node* node) : node_(node) {}
  // States of this animator; a state not added here is looked up in the library. A shared clip
  // is kept by reference, so templates built many times can build their clips once.
  void AddState(AnimationClip clip);
  void AddState(std::shared_ptr<const AnimationClip> clip);
  bool HasState(const std::string& name) const;
  // Starts a state from its beginning (also when it is already playing). Unknown states log.
  bool Play(const std::string& state);
  void Stop();
  const std::string& CurrentState() const { return current_; }
  bool IsPlaying() const { return playing_; }
  bool IsPlaying(const std::string& state) const { return playing_ && current_ == state; }
  float NormalizedTime() const;
  // Whether it plays a looping state of at least `minLength` seconds that only scales and fades
  // (a slow pulse, which looks the same drawn at a lower frame rate).
  bool PlaysSlowPulse(float minLength) const;
  float speed = 1.0f;
  bool unscaledTime = false;

  std::function<void(const std::string&)> onEvent;
  std::function<void(const std::string&)> onStateEnd;

  // Advances by the frame's delta (called by the engine after the node's Update).
  void Tick();

  // Node reuse: whether it has never played and has no handlers (the state a reusable node's
  // animator must be built in), and the keeping and restoring of that state.
  bool IdleAsBuilt() const { return !playing_ && !clip_ && !onEvent && !onStateEnd; }
  void KeepBuiltState();
  void RestoreBuiltState();

 private:
  void ApplyAt(float t);
  // Most clips have no events: those cost one test a tick.
  void FireEvents(float from, float to) {
    if (!clip_->events.empty()) FireDueEvents(from, to);
  }
  void FireDueEvents(float from, float to);
  struct Base {
    Vec2 position;
    bool captured = false;
    std::shared_ptr<bool> owner;  // the alive token of the node the position belongs to
  };
  // Each track of the playing clip whose node exists, in track order, made once when the state
  // starts: its keys (the clip is held by clipHold_ while it plays), the node, its alive flag
  // (held in targetAlive_), and for offset tracks the resting position of that node.
  // The keys at both ends are copied in, so a track held before its first or after its last
  // key (or with one key) is answered without a look at the keys; between them EvaluateKeys'
  // arithmetic is done as it stands, so the values are the same.
  struct Slot {
    const Keyframe* keys = nullptr;
    AnimProperty property = AnimProperty::Scale;
    float firstTime = 0, firstValue = 0, lastTime = 0, lastValue = 0;
    float Evaluate(float t) const {
      if (t <= firstTime) return firstValue;
      if (!(t < lastTime)) return lastValue;
      return EvaluateBetweenKeys(keys, t);
    }
    Node* node = nullptr;
    const bool* alive = nullptr;
    Base* base = nullptr;
  };
  Node* node_;
  std::vector<Slot> slots_;
  std::vector<std::shared_ptr<bool>> targetAlive_;
  std::map<std::string, std::shared_ptr<const AnimationClip>> states_;
  // Whether a state was added since the built ones were kept (a reused node then gets them back).
  bool statesChanged_ = false;
  std::shared_ptr<const AnimationClip> clipHold_;  // keeps the playing clip
  const AnimationClip* clip_ = nullptr;
  std::string current_;
  float time_ = 0;
  bool playing_ = false;
  // Moves on with every Play, so a tick knows when an event handler started a state.
  uint32_t playSerial_ = 0;
  std::map<Node*, Base> bases_;
  struct BuiltState {
    float speed = 1.0f;
    bool unscaledTime = false;
    std::map<std::string, std::shared_ptr<const AnimationClip>> states;
  };
  std::unique_ptr<BuiltState> built_;
};

}  // namespace eng
