#pragma once
// The parts of the game scenes' layouts that the endless and the stage game share: the board (the
// frame, the 5 x 6 cells, the dead line with its states, the effect and block layers with the
// five spawn markers), the lane touches over it, the bottom bar wired to the scene, the input
// blocker and the tap-to-play overlay; also the game-UI clips both games play.
//
//   GameUILayout board = GameUILayout::Build(gameUI, /*withLaneGuide=*/true);
//   GameUILayout::AddTouchArea(gameUI);
//   BottomUI* bar = GameUILayout::AddBottomBar(gameUI, scene);
//   GameUILayout::AddGameUIStates(gameUI);  // "GAME UI Start", "Preview Appear"
#include <functional>
#include <vector>

#include "engine/math.h"
#include "engine/node.h"
#include "engine/ui/button.h"

class BaseGameScene;
class BottomUI;

class GameUILayout {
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
  static GameUILayout Build(eng::Node* gameUI, bool withLaneGuide);
  // The lane touches, from the board's bottom edge up to the top of a block at its spawn marker.
  static void AddTouchArea(eng::Node* gameUI);
  // The bottom bar, its shop button and item hints wired to `scene`, whose item hint and freeze
  // clock references it fills.
  static BottomUI* AddBottomBar(eng::Node* gameUI, BaseGameScene* scene);
  // "TouchBlock": a hidden full-screen layer that takes every tap while shown.
  static eng::Node* AddTouchBlock(eng::Node* gameUI);
  // "TapToPlay": the hidden full-screen overlay with the pulsing play sign; a tap runs `onResume`.
  static eng::ui::Button* AddTapToPlay(eng::Node* gameUI, eng::Color textColor, std::function<void()> onResume);
  // The clips of the game UI that both games play: "GAME UI Start" and "Preview Appear".
  static void AddGameUIStates(eng::Node* gameUI);
};
