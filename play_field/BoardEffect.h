#pragma once
// A short-lived (or looping) board effect: plays its animator state "Play" as soon as it enters
// the scene and, with a lifetime above 0, removes itself that many seconds later. Pictures whose
// names start with "tint" take the colour of the block the effect belongs to.
#include <string>

#include "engine/node.h"

class BoardEffect : public eng::Node {
 public:
  static constexpr const char* kPlayState = "Play";

  BoardEffect(std::string name, float lifetime);

  float Lifetime() const { return lifetime_; }
  bool CanBeReused() const override;

 protected:
  void OnCreated() override;

 private:
  float lifetime_;
};
