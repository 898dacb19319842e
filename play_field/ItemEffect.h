#pragma once
// The short animations of the items on the board: the hammer's strike, the rockets' blast across
// a row or down a lane, and the hammer bouncing off a block it cannot break. Each plays once from
// its first frame and then removes itself.
#include "engine/node.h"

class ItemEffect : public eng::Node {
 public:
  enum class Kind { Hammer, RocketH, RocketV, HammerBlocked };
  explicit ItemEffect(Kind kind);

  // How long the effect lives.
  static float Length(Kind kind);
  // The length of the blast of the rockets (the board's width or height is covered).
  static constexpr float kBlastLength = 900.0f;

  Kind kind;

 protected:
  void Start() override;
};
