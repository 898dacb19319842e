#include "platform/HapticsSdk.h"

#include <SDL.h>

#include <chrono>

DesktopHapticsSdk::DesktopHapticsSdk(std::function<double()> clock) : clock_(std::move(clock)) {
  if (!clock_) {
    auto start = std::chrono::steady_clock::now();
    clock_ = [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  }
}

DesktopHapticsSdk::~DesktopHapticsSdk() {
  if (controller_ && SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_GameControllerClose(controller_);
}

_SDL_GameController* DesktopHapticsSdk::Controller() {
  // Only where the app started the controller subsystem (a window); never starts it itself.
  if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return nullptr;
  if (controller_ && SDL_GameControllerGetAttached(controller_)) return controller_;
  if (controller_) {
    SDL_GameControllerClose(controller_);
    controller_ = nullptr;
  }
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_IsGameController(i)) {
      controller_ = SDL_GameControllerOpen(i);
      if (controller_) break;
    }
  }
  return controller_;
}

void DesktopHapticsSdk::LightImpact() {
  tapTimes_.push_back(clock_());
  lastRumbled_ = false;
  if (_SDL_GameController* pad = Controller()) {
    // A light tap: a short, soft pulse on both motors.
    lastRumbled_ = SDL_GameControllerRumble(pad, 0x2000, 0x4000, 30) == 0;
  }
}
