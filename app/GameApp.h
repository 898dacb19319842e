#pragma once
// Boots the game on the engine: data folder, store, device, services, templates and scenes; then
// runs frames. Shared by the window, the automation console, the demo and in-process tests.
#include <memory>
#include <string>

#include "app/AppOptions.h"

namespace eng {
class Renderer;
}

class GameApp {
 public:
  explicit GameApp(AppOptions options);
  ~GameApp();
  GameApp(const GameApp&) = delete;
  GameApp& operator=(const GameApp&) = delete;

  // Everything up to the first scene. False (with a message on stderr) when the app cannot run.
  bool Boot(eng::Renderer* renderer);
  void Frame(float dt);
  void Shutdown();

  const AppOptions& Options() const { return options_; }
  const std::string& DataDir() const { return dataDir_; }
  // A path the user named: relative paths land in the data folder.
  std::string ResolveUserPath(const std::string& path) const;

  static const char* DefaultScene();

 private:
  AppOptions options_;
  std::string dataDir_;
  bool booted_ = false;
};

// Registers every subsystem's templates and scenes (once per process).
void RegisterGameContent();
