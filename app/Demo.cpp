/*
 * Plays a fixed list of console commands through Console::Handle, first the gallery and then a
 * short game, and prints where the pictures were written. It shuts the app down itself and returns
 * the process result.
 */
#include "app/Demo.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/GameApp.h"

int RunDemo(GameApp& app, Console& console) {
  // The gallery of art, then a few seconds of an endless game with some drops.
  const std::vector<std::string> script = {
      R"({"cmd":"load","scene":"Gallery"})",
      R"({"cmd":"step","seconds":1})",
      R"({"cmd":"screenshot","path":"demo-gallery.png"})",
      R"({"cmd":"load","scene":"Game"})",
      R"({"cmd":"step","seconds":2})",
      R"({"cmd":"click","node":"btnStart"})",
      R"({"cmd":"step","seconds":1})",
      R"({"cmd":"lane","lane":0,"action":"begin"})",
      R"({"cmd":"lane","lane":0,"action":"release"})",
      R"({"cmd":"step","seconds":1.5})",
      R"({"cmd":"lane","lane":4,"action":"begin"})",
      R"({"cmd":"lane","lane":4,"action":"release"})",
      R"({"cmd":"step","seconds":1.5})",
      R"({"cmd":"lane","lane":2,"action":"begin"})",
      R"({"cmd":"lane","lane":2,"action":"release"})",
      R"({"cmd":"step","seconds":1.5})",
      R"({"cmd":"screenshot","path":"demo-game.png"})",
  };
  std::vector<std::string> shots;
  for (const std::string& line : script) {
    auto answer = console.Handle(line);
    // In this script only the screenshot commands answer with a "path", so `shots` ends up holding
    // the saved pictures.
    if (answer.value("ok", false) && answer.contains("path")) shots.push_back(answer["path"].get<std::string>());
    // A failed step is reported and the script goes on.
    if (!answer.value("ok", false)) std::fprintf(stderr, "demo: %s -> %s\n", line.c_str(), Console::AnswerText(answer).c_str());
  }
  std::printf("Screenshots written:\n");
  for (const std::string& shot : shots) std::printf("  %s\n", shot.c_str());
  app.Shutdown();
  // Success means both pictures were saved; another failed step does not change the result by
  // itself.
  return shots.size() == 2 ? 0 : 1;
}
