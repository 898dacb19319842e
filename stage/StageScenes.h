#pragma once
// Registers the scene "Stage": the board with its map artwork and neon, the stage title, the
// block range, the mission display with its outline, the next-block preview, coins and help at
// the top, the bottom bar, and the stage game scene node on it.
#include <memory>

#include <nlohmann/json.hpp>

namespace eng {
class Node;
}
class StageGameScene;

void RegisterStageScenes();

StageGameScene* BuildStageGameScene(eng::Node* root);
// The same around a given scene object (a subclass or a prepared level in tests).
StageGameScene* BuildStageGameScene(eng::Node* root, std::unique_ptr<StageGameScene> scene);

// The console's "stage" object: {"level","mission","targetNumber","targetCount","progress",
// "timeLeft" (null outside a score mission),"targetsLeft","fixed":[[x,y],...],"tutorial","ready" (a block waits for its drop)}; null
// when no stage game is loaded.
nlohmann::ordered_json StageStateJson();
