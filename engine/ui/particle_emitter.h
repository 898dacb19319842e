#pragma once
// A small deterministic particle emitter: a burst and/or a steady rate of particles that fly
// from the node's centre with a speed, a direction spread and gravity, growing or shrinking and
// changing colour over their life. Every random choice comes from the emitter's own generator,
// seeded by `seed`, so two emitters with the same settings and seed (a shadow and its main
// emitter) produce exactly the same particles. Positions are in the node's local reference units.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/sprite.h"

namespace eng::ui {

struct Particle {
  Vec2 position;  // relative to the emitter's centre, before the node's scale
  Vec2 velocity;  // units per second
  float age = 0;
  float lifetime = 1;
};

class ParticleEmitter : public Node {
 public:
  explicit ParticleEmitter(std::string name = "Particles");

  uint32_t seed = 1;
  int burst = 10;             // particles emitted at once when playing starts
  float rate = 0;             // particles per second while emitting
  float duration = 0;         // seconds of emission after the burst (with loop: per cycle; 0 with
                              // a rate: until Stop)
  bool loop = false;
  float lifetimeMin = 0.5f, lifetimeMax = 1.0f;
  float speedMin = 100, speedMax = 200;
  float direction = 90;       // degrees, counter-clockwise from +x
  float spread = 360;         // full cone width in degrees
  Vec2 gravity{0, 0};         // units per second squared
  float startSize = 16, endSize = 0;
  Color startColor = Color::White(), endColor = Color::White().WithAlpha(0);
  std::shared_ptr<Sprite> sprite;  // null: square particles
  bool playOnStart = false;
  bool unscaledTime = false;
  int maxParticles = 256;

  // Restarts from the seed: clears the particles and emits the burst.
  void Play();
  // Stops emitting; live particles finish their life.
  void Stop();
  void Clear();
  bool IsEmitting() const { return emitting_; }
  // Emitting, or particles still alive.
  bool IsAlive() const { return emitting_ || !particles_.empty(); }
  // Advances the particles by dt seconds (in steps of at most 1/30 s, so results do not depend
  // much on the frame rate).
  void Simulate(float dt);
  const std::vector<Particle>& Particles() const { return particles_; }

  void Start() override;
  void Update(float dt) override;
  void Draw(Renderer& renderer, const DrawState& state) override;

 private:
  void Step(float dt);
  void Emit(int count);
  float Random01();

  std::vector<Particle> particles_;
  uint64_t state_ = 0;
  bool emitting_ = false;
  float emitTime_ = 0;
  float emitCarry_ = 0;
};

}  // namespace eng::ui
