#pragma once
// Sounds fired from animations: an event "PlaySound:<name>" in a clip plays the effect <name>
// (chainable, so every keyed sound is heard).
//
//   SFXAnimatorPlayer::Attach(node->EnsureAnimator());   // or add the component under the node:
//   node->Add<SFXAnimatorPlayer>();
#include <string>

#include "engine/animator.h"
#include "engine/node.h"

class SFXAnimatorPlayer : public eng::Node {
 public:
  static constexpr const char* kEventPrefix = "PlaySound:";

  SFXAnimatorPlayer() : eng::Node("SFXAnimatorPlayer") {}

  void PlaySound(const std::string& filename);
  // Plays the sound of a "PlaySound:<name>" event; false for any other event.
  static bool HandleEvent(const std::string& event);
  // Chains the sound events into the animator's onEvent (keeping what was there).
  static void Attach(eng::Animator* animator);

 protected:
  // As a component it serves the animator of its parent.
  void OnCreated() override;
};
