/*
 * Hands the callback to a tween timer, holding the owner's flag weakly and testing it when the
 * timer fires.
 */
#include "platform/OwnedLater.h"

#include <utility>

#include "engine/tween.h"

void OwnedLater::Run(const std::shared_ptr<bool>& owner, float seconds, std::function<void()> fn) {
  std::weak_ptr<bool> alive = owner;
  eng::tween::DelayedCall(
      seconds,
      [alive, fn = std::move(fn)] {
        if (auto a = alive.lock(); a && *a) fn();
      },
      nullptr, true);
}
