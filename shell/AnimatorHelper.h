#pragma once
// The root of a short-lived effect object: its animation removes it at the last frame, either by
// calling Destroy() (inherited: the object goes at the end of the frame) or by the clip event
// "Destroy".
#include <string>

#include "engine/node.h"

class AnimatorHelper : public eng::Node {
 public:
  explicit AnimatorHelper(std::string name = "AnimatorHelper") : eng::Node(std::move(name)) {}

  void OnAnimationEvent(const std::string& event) override;
};
