#pragma once
// Boots the game on the engine: data folder, store, device, services, templates and scenes; then
// runs frames. Shared by the window, the automation console, the demo and in-process tests.
#include <future>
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

  // Sets up the data folder and its log, and starts opening the store there on a worker thread,
  // so that a window's start opens it while SDL connects to the display. Boot waits for it; the
  // store must not be used before Boot.
  void OpenStoreAhead();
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
  // The data folder (options, or the user's or a fresh temporary one) and the app log in it.
  void PrepareDataFolder();

  AppOptions options_;
  std::string dataDir_;
  bool dataFolderReady_ = false;
  std::future<bool> storeOpening_;  // OpenStoreAhead's work, taken by Boot
  bool booted_ = false;
};

// Registers every subsystem's templates and scenes (once per process).
void RegisterGameContent();
