#pragma once
// Plays one of several animation states, picked at random, so a group of identical objects does
// not move in step. Attach it to the animated object (or name the animated node).
#include <string>
#include <vector>

#include "engine/node.h"

class AnimateRandomly : public eng::Node {
 public:
  explicit AnimateRandomly(std::string name = "AnimateRandomly", std::vector<std::string> states = {}, int layer = 0)
      : eng::Node(std::move(name)), layerIndex(layer), stateNames(std::move(states)) {}

  // The node whose animator plays; empty means the nearest animator on this node or above it.
  eng::NodeRef<eng::Node> animator;
  int layerIndex = 0;  // our animators have a single layer; kept for the designers' data
  std::vector<std::string> stateNames;

  // On its first frame (so the states can be set after it was added).
  void Start() override { PlayRandom(); }
  // Plays a uniformly chosen state; the name played, or empty when there was nothing to play.
  std::string PlayRandom();
};
