#pragma once
// Starts a particle effect whose shadow emitters must reproduce their main emitters exactly: one
// random seed (0 ... 9999) is given to every emitter of both lists, then this node's own emitter
// (when it is one) and every emitter below it start together.
#include <string>
#include <vector>

#include "engine/ui/particle_emitter.h"

class ParticleShadowPlayer : public eng::ui::ParticleEmitter {
 public:
  explicit ParticleShadowPlayer(std::string name = "ParticleShadowPlayer") : eng::ui::ParticleEmitter(std::move(name)) {
    burst = 0;  // plain holder unless set up as an emitter itself
  }

  std::vector<eng::NodeRef<eng::ui::ParticleEmitter>> mainParticles;
  std::vector<eng::NodeRef<eng::ui::ParticleEmitter>> shadowParticles;

  // On its first frame (so the lists can be filled after it was added).
  void Start() override { PlayAll(); }
  // Seeds every listed emitter with one drawn seed and starts them; returns the seed.
  int PlayAll();
};
