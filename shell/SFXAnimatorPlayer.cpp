/*
 * Turns animation events into sound effects: a handler wrapped around the animator's onEvent
 * strips the prefix and passes the rest to SFXManager as a clip name.
 */
#include "shell/SFXAnimatorPlayer.h"

#include <utility>

#include "shell/SFXManager.h"

void SFXAnimatorPlayer::PlaySound(const std::string& filename) { SFXManager::Instance()->PlayEffect(filename, 0, true); }

bool SFXAnimatorPlayer::HandleEvent(const std::string& event) {
  const std::string prefix = kEventPrefix;
  if (event.rfind(prefix, 0) != 0) return false;
  SFXManager::Instance()->PlayEffect(event.substr(prefix.size()), 0, true);
  return true;
}

void SFXAnimatorPlayer::Attach(eng::Animator* animator) {
  if (!animator) return;
  auto previous = std::move(animator->onEvent);
  // The handler captures the earlier callback but not the component, so it does not depend on this
  // node's lifetime.
  animator->onEvent = [previous](const std::string& event) {
    if (previous) previous(event);
    HandleEvent(event);
  };
}

void SFXAnimatorPlayer::OnCreated() {
  if (Parent()) Attach(Parent()->EnsureAnimator());
}
