#pragma once
// The automation console: one JSON command per line in, exactly one JSON line out per command.
// It drives the same game as the window, on the virtual clock (1/60 s frames).
#include <istream>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

class GameApp;

class Console {
 public:
  explicit Console(GameApp& app) : app_(app) {}
  // Answers one line; sets quit when the command asks to stop.
  nlohmann::ordered_json Handle(const std::string& line);
  // Reads lines until the end of input or quit; each answer is written as one line.
  void Run(std::istream& in, std::ostream& out);
  bool QuitRequested() const { return quit_; }

  static constexpr float kFrame = 1.0f / 60.0f;

 private:
  nlohmann::ordered_json Dispatch(const nlohmann::json& cmd);
  void Frames(int n);
  nlohmann::ordered_json State();
  // No request of the game in flight and no sign-in running.
  bool NetworkIdle();
  // Runs frames in real time until the network is idle or `seconds` pass; true when idle.
  bool WaitNetwork(double seconds);
  nlohmann::ordered_json Tap(float x, float y);
  GameApp& app_;
  bool quit_ = false;
};
