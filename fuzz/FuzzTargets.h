#pragma once
// One entry per reader of outside input, shared by the libFuzzer harnesses (built with clang by
// scripts/fuzz.sh) and by the regression test that replays the kept corpus in every test run.
// Each entry feeds the bytes to the reader and aborts when the reader breaks a promise (a record
// that does not read back the same); crashes and undefined behaviour are caught by the sanitizers.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace fuzz {

// A saved endless game ("GAME_STATUS").
void SavedGame(const uint8_t* data, size_t size);
// The deployment settings file.
void Settings(const uint8_t* data, size_t size);
// The remote-configuration file, and every value it serves read as each kind.
void RemoteConfig(const uint8_t* data, size_t size);

// Console lines, answered by one headless game that lives as long as this object. Commands that
// write files where the line says, quit or run the clock for long are left out.
class ConsoleLines {
 public:
  ConsoleLines();
  ~ConsoleLines();
  ConsoleLines(const ConsoleLines&) = delete;
  ConsoleLines& operator=(const ConsoleLines&) = delete;
  bool Ready() const;
  // Each line of the input (at most a few) is one command.
  void Run(const uint8_t* data, size_t size);

 private:
  struct Game;
  std::unique_ptr<Game> game_;
};

// The harness names, as the corpus folders are named.
inline constexpr const char* kHarnesses[] = {"saved_game", "settings", "remote_config", "console_line"};

}  // namespace fuzz
