#pragma once
// The board of the game scenes' layouts, the same in the endless and the stage game: the frame,
// the 5 x 6 cells, the dead line with its states, the effect and block layers with the five spawn
// markers, and the lane touches over them; also the scene-UI clips both games play.
//
//   BoardLayout board = BoardLayout::Build(gameUI, /*withLaneGuide=*/true);
//   BoardLayout::AddTouchArea(gameUI);
//   BoardLayout::AddGameUIStates(gameUI);  // "GAME UI Start", "Preview Appear"
#include <vector>

#include "engine/math.h"
#include "engine/node.h"

class BoardLayout {
 public:
  // Where the board sits on the screen: the block layer's origin. Row 0 is then centred at -360
  // and row 5 at 290, which leaves the bottom bar its 250 units and the top bar its 160.
  static constexpr eng::Vec2 kBlockLayer{0, 55};
  // Spawn markers, in the block layer: above the top row's centre (235).
  static constexpr float kSpawnY = 380;

  eng::Node* board = nullptr;      // "Board", filling the game UI
  eng::Node* blocks = nullptr;     // the block layer, holding the lane markers
  eng::Node* lines = nullptr;      // the lane outline layer
  eng::Node* deadLine = nullptr;   // with its states "New State", "Dead Line", "Dead Line 2"
  eng::Node* laneGuide = nullptr;  // the lit lane under the falling block, when asked for
  std::vector<eng::Node*> lanes;   // the spawn markers, index = lane
  eng::Vec2 frameCentre;           // the frame around the cells
  eng::Vec2 frameSize;

  // Builds "Board" under `gameUI`.
  static BoardLayout Build(eng::Node* gameUI, bool withLaneGuide);
  // The lane touches, from the board's bottom edge up to the top of a block at its spawn marker.
  static void AddTouchArea(eng::Node* gameUI);
  // The clips of the game UI that both games play: "GAME UI Start" and "Preview Appear".
  static void AddGameUIStates(eng::Node* gameUI);
};
