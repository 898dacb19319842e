#pragma once
// The state of a game scene. The values are stored and reported; keep them.
enum class GameState { None = 0, Playing = 1, Win = 2, Die = 3, Pause = 4, Hammer = 5, RocketH = 6, RocketV = 7 };

inline const char* GameStateName(GameState state) {
  switch (state) {
    case GameState::None: return "None";
    case GameState::Playing: return "Playing";
    case GameState::Win: return "Win";
    case GameState::Die: return "Die";
    case GameState::Pause: return "Pause";
    case GameState::Hammer: return "Hammer";
    case GameState::RocketH: return "RocketH";
    case GameState::RocketV: return "RocketV";
  }
  return "None";
}
