/*
 * Builds the node trees behind the reward flights and registers a factory for each in the template
 * pool. The flyers are passive pictures that whoever instantiates them must move and destroy,
 * while the spark animates and removes itself. Registration has to come before the first request
 * for one of these slots, and each factory hands ownership of a new tree to the pool.
 */
#include "play_field/EffectTemplates.h"

#include <functional>
#include <memory>
#include <string>

#include "engine/sprite.h"
#include "engine/tween.h"
#include "engine/ui/image.h"
#include "engine/ui/particle_emitter.h"
#include "play_field/ScoreText.h"
#include "shell/TemplatePool.h"

namespace {

// A one-shot effect: starts its animations at its first frame and removes itself after
// `lifetime` real seconds.
class OneShotEffect : public eng::Node {
 public:
  OneShotEffect(std::string name, float lifetime, std::function<void(eng::Node*)> play)
      : eng::Node(std::move(name)), lifetime_(lifetime), play_(std::move(play)) {}

 protected:
  // The animations start here rather than in the constructor, when the factory has already added
  // the children that play_ looks up by name. The last argument makes the removal timer run in
  // real time, like the unscaled animations.
  void Start() override {
    if (play_) play_(this);
    Invoke(lifetime_, [this] { Destroy(); }, true);
  }

 private:
  float lifetime_;
  std::function<void(eng::Node*)> play_;
};

// The flying picture: the icon over a soft glow.
std::unique_ptr<eng::Node> BuildFlyer(const std::string& name, const std::string& icon, float size) {
  auto root = std::make_unique<eng::Node>(name);
  root->size = {size, size};
  // The glow is added before the icon so that it is drawn behind it. At 1.6 times the flyer's
  // size, a 72-unit coin gets a glow about 115 units wide.
  auto* glow = root->Add<eng::ui::Image>("imgGlow", eng::LoadSprite("Sprites/Icons/glow"));
  glow->size = {size * 1.6f, size * 1.6f};
  glow->color = eng::Color::Hex(0xfff1b0, 150);
  glow->raycastTarget = false;
  auto* picture = root->Add<eng::ui::Image>("imgIcon", eng::LoadSprite("Sprites/Icons/" + icon));
  picture->FillParent();
  picture->preserveAspect = true;
  picture->raycastTarget = false;
  return root;
}

std::unique_ptr<eng::Node> BuildSpark() {
  // The 0.6 s lifetime has to outlast both parts of the effect: the ring's 0.35 s tweens and
  // particles that live up to 0.45 s. Lengthening either beyond it would cut the effect off.
  auto spark = std::make_unique<OneShotEffect>("EffectCoinFlySpark", 0.6f, [](eng::Node* self) {
    auto* ring = self->FindByName("imgGlow");
    if (ring) {
      eng::tween::Scale(ring, {1.5f, 1.5f}, 0.35f)->SetEase(eng::Ease::OutCubic).SetUnscaled(true);
      eng::tween::Fade(ring, 0, 0.35f)->SetEase(eng::Ease::Linear).SetUnscaled(true);
    }
  });
  spark->size = {120, 120};
  auto* glow = spark->Add<eng::ui::Image>("imgGlow", eng::LoadSprite("Sprites/Icons/glow"));
  glow->size = {120, 120};
  // Starts at half size, so the ring grows from 60 to 180 units across as the tween takes the
  // scale to 1.5 while fading it out.
  glow->scale = {0.5f, 0.5f};
  glow->color = eng::Color::Hex(0xffe27a);
  glow->raycastTarget = false;
  auto* burst = spark->Add<eng::ui::ParticleEmitter>("Particles");
  burst->sprite = eng::LoadSprite("Sprites/Icons/spark");
  burst->seed = 7;
  burst->burst = 10;
  burst->lifetimeMin = 0.25f;
  burst->lifetimeMax = 0.45f;
  burst->speedMin = 140;
  burst->speedMax = 280;
  burst->startSize = 30;
  burst->endSize = 6;
  burst->startColor = eng::Color::Hex(0xfff6c8);
  burst->endColor = eng::Color::Hex(0xffb020, 0);
  burst->playOnStart = true;
  burst->unscaledTime = true;
  return spark;
}

}  // namespace

void RegisterEffectTemplates() {
  TemplatePool::Register(TemplatePool::EFFECT_COIN_FLY, [] { return BuildFlyer("EffectCoinFly", "coin", 72); });
  TemplatePool::Register(TemplatePool::EFFECT_HAMMER_FLY, [] { return BuildFlyer("EffectHammerFly", "hammer", 96); });
  TemplatePool::Register(TemplatePool::EFFECT_ROCKET_H_FLY,
                         [] { return BuildFlyer("EffectRocketHFly", "rocket_h", 96); });
  TemplatePool::Register(TemplatePool::EFFECT_ROCKET_V_FLY,
                         [] { return BuildFlyer("EffectRocketVFly", "rocket_v", 96); });
  TemplatePool::Register(TemplatePool::EFFECT_FREEZE_FLY, [] { return BuildFlyer("EffectFreezeFly", "freeze", 96); });
  TemplatePool::Register(TemplatePool::EFFECT_COIN_FLY_SPARK, [] { return BuildSpark(); });
  TemplatePool::Register(TemplatePool::GAME_SCORE, [] { return std::unique_ptr<eng::Node>(ScoreText::BuildTemplate()); });
  // Every merge shows one for less than a second: finished ones are kept for the next.
  TemplatePool::MarkReusable(TemplatePool::GAME_SCORE, 8);
}
