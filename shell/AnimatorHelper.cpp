/*
 * Turns the clip event "Destroy" into the node's own removal; other events do nothing.
 */
#include "shell/AnimatorHelper.h"

void AnimatorHelper::OnAnimationEvent(const std::string& event) {
  if (event == "Destroy") Destroy();
}
