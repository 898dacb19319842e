/*
 * Drives particle emitters by setting their fields, calling Play and then advancing time, either
 * by hand with Simulate or through one engine frame. Equal seeds and equal time steps must give
 * equal particles, which lets positions be compared exactly. The drawing test reads pixels back
 * from an offscreen renderer. The fixture resets the global engine before each test and shuts it
 * down afterwards.
 */
#include "engine/ui/particle_emitter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.h"
#include "engine/renderer.h"

namespace {

class ParticleEmitterTest : public ::testing::Test {
 protected:
  void SetUp() override { eng::Engine::Reset(); }
  void TearDown() override { eng::Engine::Shutdown(); }
};

TEST_F(ParticleEmitterTest, SameSeedSameParticlesOtherSeedOtherParticles) {
  auto make = [](uint32_t seed) {
    auto e = std::make_unique<eng::ui::ParticleEmitter>();
    e->seed = seed;
    e->burst = 20;
    e->gravity = {0, -300};
    e->Play();
    e->Simulate(0.3f);
    return e;
  };
  auto a = make(42), b = make(42), c = make(43);
  ASSERT_EQ(a->Particles().size(), 20u);
  for (size_t i = 0; i < a->Particles().size(); ++i) EXPECT_EQ(a->Particles()[i].position, b->Particles()[i].position);
  bool differs = false;
  // One differing position is enough, since two seeds may still agree on some particles.
  for (size_t i = 0; i < a->Particles().size(); ++i) differs |= !(a->Particles()[i].position == c->Particles()[i].position);
  EXPECT_TRUE(differs);
  // Play restarts from the seed.
  const eng::Vec2 first = a->Particles()[0].position;
  a->Play();
  a->Simulate(0.3f);
  EXPECT_EQ(a->Particles()[0].position, first);
}

TEST_F(ParticleEmitterTest, MotionLifetimeAndRate) {
  eng::ui::ParticleEmitter e;
  e.burst = 1;
  // Equal limits and no spread take the chance out of the motion: 100 units a second along x for
  // 0.5 seconds gives x = 50.
  e.speedMin = e.speedMax = 100;
  e.direction = 0;
  e.spread = 0;
  e.gravity = {0, -100};
  e.lifetimeMin = e.lifetimeMax = 1.0f;
  e.Play();
  EXPECT_FALSE(e.IsEmitting());  // a burst only
  e.Simulate(0.5f);
  ASSERT_EQ(e.Particles().size(), 1u);
  EXPECT_NEAR(e.Particles()[0].position.x, 50.0f, 0.01f);
  EXPECT_LT(e.Particles()[0].position.y, 0.0f);  // gravity pulls it down
  // This brings the age to 1.1 seconds, past the lifetime of 1.
  e.Simulate(0.6f);
  EXPECT_TRUE(e.Particles().empty());
  EXPECT_FALSE(e.IsAlive());

  eng::ui::ParticleEmitter steady;
  steady.burst = 0;
  steady.rate = 20;
  steady.duration = 1.0f;
  steady.lifetimeMin = steady.lifetimeMax = 5.0f;
  steady.maxParticles = 15;
  steady.Play();
  steady.Simulate(0.5f);
  // 20 a second for 0.5 seconds makes 10, give or take one at the edge of a step.
  EXPECT_NEAR(static_cast<double>(steady.Particles().size()), 10.0, 1.0);
  // By 1.5 seconds the emitter has passed its duration, and 20 particles would have been due. None
  // has reached its 5 second lifetime, so the cap alone explains 15.
  steady.Simulate(1.0f);
  EXPECT_EQ(steady.Particles().size(), 15u);  // capped
  EXPECT_FALSE(steady.IsEmitting());
}

TEST_F(ParticleEmitterTest, PlaysOnStartAndDrawsItsParticles) {
  auto renderer = eng::Renderer::CreateOffscreen(750, 1334);
  ASSERT_NE(renderer, nullptr);
  eng::Engine& engine = eng::Engine::Get();
  engine.SetRenderer(renderer.get());
  engine.clearColor = eng::Color::Black();
  auto* e = engine.SceneRoot()->Add<eng::ui::ParticleEmitter>();
  e->playOnStart = true;
  e->burst = 30;
  e->speedMin = e->speedMax = 0;  // all stay at the centre
  e->startSize = e->endSize = 40;
  e->startColor = e->endColor = eng::Color(255, 0, 0);
  engine.Frame(1.0f / 60);
  EXPECT_EQ(e->Particles().size(), 30u);
  eng::Image shot = renderer->Capture();
  // Four bytes per pixel, row by row: at 750 x 1334 this is (667 * 750 + 375) * 4 = 2002500, the
  // red byte of the middle pixel.
  const size_t centre = (static_cast<size_t>(shot.height / 2) * static_cast<size_t>(shot.width) + static_cast<size_t>(shot.width / 2)) * 4;
  EXPECT_GT(shot.rgba[centre], 200);    // red
  EXPECT_LT(shot.rgba[centre + 1], 40);
  EXPECT_LT(shot.rgba[4], 40);          // the corner stays clear
  // The engine was given a plain pointer and the renderer dies with this scope, before TearDown
  // runs, so it is detached first.
  engine.SetRenderer(nullptr);
}

}  // namespace
