#pragma once
// The victory ceremony's physics: blocks that get a rigid body fall under gravity, spin and bump
// into each other until they leave the screen. A Box2D world steps on game time; each body moves
// its node (position and rotation, in the node's parent space). Reference units map to metres at
// 100 units a metre.
#include <memory>
#include <vector>

#include "engine/math.h"
#include "engine/node.h"

class b2World;
class b2Body;

class TumbleWorld {
 public:
  static constexpr float kUnitsPerMetre = 100.0f;

  TumbleWorld();
  ~TumbleWorld();
  TumbleWorld(const TumbleWorld&) = delete;
  TumbleWorld& operator=(const TumbleWorld&) = delete;

  // Gives the node a square body of `side` units (mass 1) with the angular drag, then applies
  // the impulse (in body mass × metres per second) at `point`, an offset from the node's centre
  // in units.
  void AddBody(eng::Node* node, float side, float angularDrag, eng::Vec2 impulse, eng::Vec2 point);
  // Advances the world and writes the bodies' poses to their nodes; bodies of destroyed nodes
  // are dropped.
  void Step(float dt);
  int BodyCount() const { return static_cast<int>(bodies_.size()); }

 private:
  struct Entry {
    eng::NodeRef<eng::Node> node;
    b2Body* body = nullptr;
  };
  std::unique_ptr<b2World> world_;
  std::vector<Entry> bodies_;
};
