#include "shell/ParticleShadowPlayer.h"

#include "engine/random.h"

int ParticleShadowPlayer::PlayAll() {
  const int drawn = eng::Rng().Range(0, 10000);
  const auto value = static_cast<uint32_t>(drawn);
  for (auto* list : {&mainParticles, &shadowParticles}) {
    for (auto& ref : *list) {
      if (eng::ui::ParticleEmitter* e = ref.Get()) e->seed = value;
    }
  }
  seed = value;
  // This emitter and its children start together.
  Play();
  ForEachDescendant([](eng::Node* n) {
    if (auto* e = dynamic_cast<eng::ui::ParticleEmitter*>(n)) e->Play();
  });
  // Listed emitters elsewhere in the tree start too (Play restarts from the seed, so an emitter
  // reached twice is still in step).
  for (auto* list : {&mainParticles, &shadowParticles}) {
    for (auto& ref : *list) {
      if (eng::ui::ParticleEmitter* e = ref.Get(); e && !e->IsDescendantOf(this)) e->Play();
    }
  }
  return drawn;
}
