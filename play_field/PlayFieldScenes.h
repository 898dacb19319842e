#pragma once
// Registers the scene "Game": the board layout (background, board frame with its 5 x 6 cells,
// score, best score and coins at the top, speed bar, dead line, next-block preview, the bottom bar
// placeholder "BottomUI", the popup layer "Popups") and the endless game scene node on it.
// The board's templates come with it (RegisterPlayFieldTemplates).
#include "play_field/PlayFieldTemplates.h"

void RegisterPlayFieldScenes();

#include <functional>
#include <memory>

namespace eng {
class Node;
}
class SoloGameScene;

// Builds the endless game's layout and scene under a scene root (what the "Game" scene does).
SoloGameScene* BuildSoloGameScene(eng::Node* root);
// The same around a given scene object (a subclass: another mode, or a test's). `addLayout` adds
// that mode's own parts under the game UI before the scene object enters the tree.
SoloGameScene* BuildSoloGameScene(eng::Node* root, std::unique_ptr<SoloGameScene> scene,
                                  const std::function<void(eng::Node* gameUI)>& addLayout = nullptr);
