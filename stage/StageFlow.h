#pragma once
// Scene changes the stage screens share.
#include <string>

namespace StageFlow {

// Where "back to the title" leads: the title screen once it exists, else the endless game.
std::string HubScene();
// Leaves the stage mode for the hub behind the full black fade.
void FadeToHub();
// Plays `level` in a fresh "Stage" scene behind the fade (next stage, restart).
void FadeToLevel(int level);
// Sets the mode and the level and loads "Stage" at once, as a stage button does.
void PlayStage(int level);

}  // namespace StageFlow
