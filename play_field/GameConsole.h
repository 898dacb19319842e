#pragma once
// What the automation console and the window's keyboard need from the game scene.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/math.h"

// The running game: {"mode","state","timeLeft" (a tournament round's clock, seconds),"score","speed","lane","next","maxNumber","continueCount",
// "frozen","falling":{"number","x" (lane),"y" (height in the block layer)} or null,
// "board" (six rows bottom first, five numbers each, 0 = empty),"coin","items":{...}}; null when
// no game scene is loaded.
nlohmann::ordered_json GameStateJson();

// Raises the lane touch event "begin", "drag" or "release" for a lane (0 … 4) as a finger would;
// a release happens at the lane's centre. False when there is no game scene, no such lane or
// action.
bool LaneEvent(int lane, const std::string& action);

// The screen position (reference units) of a cell's centre; none off the board or without a game.
std::optional<eng::Vec2> CellScreenPosition(int x, int y);

// Keyboard, while playing: "left" / "right" move the falling block one lane as a drag would,
// "drop" drops it.
void GameKey(const std::string& key);
