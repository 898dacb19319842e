/*
 * Finds an animator, draws one state name by a random index and plays it.
 */
#include "shell/AnimateRandomly.h"

#include "engine/animator.h"
#include "engine/log.h"
#include "engine/random.h"

std::string AnimateRandomly::PlayRandom() {
  if (stateNames.empty()) return {};
  eng::Animator* target = nullptr;
  if (eng::Node* n = animator.Get()) {
    // A named node without an animator ends in the error below; the search upwards runs only when
    // no node is found here.
    target = n->GetAnimator();
  } else {
    for (eng::Node* n = this; n && !target; n = n->Parent()) target = n->GetAnimator();
  }
  if (!target) {
    eng::LogError("AnimateRandomly on " + Name() + " has no animator");
    return {};
  }
  const std::string& state = stateNames[static_cast<size_t>(eng::Rng().Range(0, static_cast<int>(stateNames.size())))];
  target->Play(state);
  return state;
}
