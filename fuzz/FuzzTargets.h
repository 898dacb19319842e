#pragma once
// One entry per reader of outside input, shared by the libFuzzer harnesses (built with clang by
// scripts/fuzz.sh) and by the regression test that replays the kept corpus in every test run.
// Each entry feeds the bytes to the reader and aborts when the reader breaks a promise (a record
// that does not read back the same); crashes and undefined behaviour are caught by the sanitizers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace fuzz {

// A folder under the system's temporary folder for the files a harness writes, removed with
// everything in it at the end of the process.
class ScratchFolder {
 public:
  explicit ScratchFolder(const char* prefix);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The reader a selector byte picks among `count`: a digit picks by its value, so kept inputs can
// be written by hand ("3{...}"), any other byte by its remainder.
inline size_t Pick(uint8_t selector, size_t count) {
  return (selector >= '0' && selector <= '9' ? static_cast<size_t>(selector - '0') : selector) % count;
}

// A saved endless game ("GAME_STATUS").
void SavedGame(const uint8_t* data, size_t size);
// The deployment settings file.
void Settings(const uint8_t* data, size_t size);
// The remote-configuration file, and every value it serves read as each kind.
void RemoteConfig(const uint8_t* data, size_t size);

// Game-server requests, each line of the input one request on a fresh in-memory store that knows
// a player "fuzz-player" and an editor "fuzz-admin" (see ServerTargets.cpp for the line format).
void ServerRequests(const uint8_t* data, size_t size);
// Texts the game server keeps or starts with: a stored round record or its settings file (by the
// first byte).
void ServerStore(const uint8_t* data, size_t size);
// The server's answer as the game reads it, taken by the reader of the endpoint the first byte
// picks (sign-in, ranks, leaderboards, the tournament record, the editor's stage records).
void ServerAnswers(const uint8_t* data, size_t size);
// A stage level file as the stage game reads it, or a stage record as the server checks it
// before storing it (by the first byte); every accepted level is played for a while.
void StageLevels(const uint8_t* data, size_t size);
// Files of the data and resource folders: a localisation table, the sprite manifest, the
// player's store (prefs.db) or the stored notification schedule (by the first byte).
void LocalFiles(const uint8_t* data, size_t size);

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
// A broken promise of a reader: reported like a crash (abort), so the fuzzer keeps the input.
[[noreturn]] void Broken(const char* what, const std::string& detail);

inline constexpr const char* kHarnesses[] = {"saved_game",     "settings",     "remote_config", "console_line",
                                             "server_request", "server_store", "server_answer", "stage_level",
                                             "local_file"};

}  // namespace fuzz
