/*
 * Simulates short-lived particles and draws each as a sprite or a square. Play resets the
 * generator and timers and emits the burst. Update then feeds time to Simulate, which cuts it into
 * small steps; Step ages and moves the particles, removes the expired ones and emits new ones.
 * Draw derives size and colour from age alone.
 */
#include "engine/ui/particle_emitter.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/renderer.h"

namespace eng::ui {

ParticleEmitter::ParticleEmitter(std::string name) : Node(std::move(name)) {}

float ParticleEmitter::Random01() {
  // splitmix64: tiny, fast and the same on every platform.
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The top 24 bits fit a float exactly, so the result lies in 0 up to but not including 1.
  return static_cast<float>(z >> 40) / static_cast<float>(1ull << 24);
}

void ParticleEmitter::Play() {
  particles_.clear();
  state_ = seed;
  emitting_ = true;
  emitTime_ = 0;
  emitCarry_ = 0;
  Emit(burst);
  // With only a burst to give, emission is already over; IsAlive stays true until the particles
  // expire.
  if (duration <= 0 && rate <= 0 && !loop) emitting_ = false;
}

void ParticleEmitter::Stop() { emitting_ = false; }

void ParticleEmitter::Clear() {
  particles_.clear();
  emitting_ = false;
}

void ParticleEmitter::Emit(int count) {
  constexpr float kDegToRad = 3.14159265358979f / 180.0f;
  for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) {
    Particle p;
    // Each particle draws angle, speed and lifetime in this order; changing the order changes the
    // pattern a seed gives.
    float angle = (direction + (Random01() - 0.5f) * spread) * kDegToRad;
    float speed = speedMin + (speedMax - speedMin) * Random01();
    p.velocity = {std::cos(angle) * speed, std::sin(angle) * speed};
    // The floor keeps the division by lifetime in Draw away from zero.
    p.lifetime = std::max(0.01f, lifetimeMin + (lifetimeMax - lifetimeMin) * Random01());
    particles_.push_back(p);
  }
}

void ParticleEmitter::Step(float dt) {
  for (Particle& p : particles_) {
    p.age += dt;
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
  }
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
  if (!emitting_) return;
  emitTime_ += dt;
  if (duration > 0 && emitTime_ >= duration) {
    if (loop) {
      // Keeps the overshoot, so cycles do not drift: 1.02 s of a 1 s cycle leaves 0.02.
      emitTime_ -= duration;
      Emit(burst);
    } else {
      emitting_ = false;
    }
  }
  if (emitting_ && rate > 0) {
    // Carries the fraction between steps. Rate 20 at 1/30 s gives 0.67, then 1.33: one particle,
    // with 0.33 left.
    emitCarry_ += rate * dt;
    int whole = static_cast<int>(emitCarry_);
    emitCarry_ -= static_cast<float>(whole);
    Emit(whole);
  } else if (duration <= 0 && !loop) {
    emitting_ = false;
  }
}

void ParticleEmitter::Simulate(float dt) {
  constexpr float kMaxStep = 1.0f / 30.0f;
  while (dt > 0) {
    float step = std::min(dt, kMaxStep);
    Step(step);
    dt -= step;
  }
}

void ParticleEmitter::Start() {
  if (playOnStart) Play();
}

void ParticleEmitter::Update(float dt) {
  if (!IsAlive()) return;
  Simulate(unscaledTime ? Engine::Get().UnscaledDeltaTime() : dt);
}

void ParticleEmitter::Draw(Renderer& renderer, const DrawState& state) {
  if (particles_.empty()) return;
  Vec2 s = WorldScale();
  for (const Particle& p : particles_) {
    float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
    // The absolute scale keeps the size positive on a mirrored node, while the offset below uses
    // the signed scale.
    float size = (startSize + (endSize - startSize) * t) * std::fabs(s.x);
    if (size <= 0.01f) continue;
    Color c = Color::Lerp(startColor, endColor, t);
    c.a = static_cast<uint8_t>(std::lround(c.a * std::clamp(state.alpha, 0.0f, 1.0f)));
    if (c.a == 0) continue;
    Rect r{state.rect.center + p.position.Mul(s), {size, size}};
    if (sprite) {
      renderer.DrawSprite(*sprite, r, c, state.rotation, false);
    } else {
      renderer.FillRect(r, c, state.rotation);
    }
  }
}

}  // namespace eng::ui
