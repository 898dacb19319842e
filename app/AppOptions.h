#pragma once
// Command-line options of the voltara executable.
#include <cstdint>
#include <optional>
#include <string>

struct AppOptions {
  bool headless = false;       // virtual clock, offscreen renderer, JSON console
  bool demo = false;           // a short scripted console run that writes a screenshot
  std::string script;          // console commands from this file instead of standard input
  std::string dataDir;         // store, screenshots and logs
  std::optional<uint64_t> seed;
  std::string language;        // "English" or "Korean"; empty = the system's
  bool offline = false;
  std::string scene;           // first scene; empty = the default
  std::string remoteConfig;    // remote configuration file
  std::string adsMode;         // reward | close-early | not-ready | fail-to-show
  std::string settings;        // deployment settings file
  std::string serverUrl;       // game server used unless the settings name one (scripts/play.sh)
  int windowWidth = 450;
  int windowHeight = 800;
  bool help = false;
};

// Parses argv; on a bad option returns nothing and fills `error`.
std::optional<AppOptions> ParseOptions(int argc, char** argv, std::string& error);
const char* UsageText();
