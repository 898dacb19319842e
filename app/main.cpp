// voltara: the game in a window, or the automation console with --headless.
#include <SDL.h>

#include <cstdio>
#include <fstream>
#include <iostream>

#include "app/AppOptions.h"
#include "app/Console.h"
#include "app/Demo.h"
#include "app/GameApp.h"
#include "app/WindowRunner.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/renderer.h"

namespace {
int RunConsole(const AppOptions& options) {
  // Declared before the app, so the renderer outlives it on every return path.
  auto renderer = eng::Renderer::CreateOffscreen(750, 1334);
  GameApp app(options);
  if (!app.Boot(renderer.get())) return 1;
  eng::Engine::Get().renderEveryFrame = false;  // drawn only for screenshots and captures
  Console console(app);
  // The demo takes precedence: a script given along with it is not read, and the demo's result
  // becomes the exit code.
  if (options.demo) return RunDemo(app, console);
  if (!options.script.empty()) {
    std::ifstream in(options.script);
    if (!in) {
      std::fprintf(stderr, "voltara: cannot read %s\n", options.script.c_str());
      return 1;
    }
    console.Run(in, std::cout);
  } else {
    console.Run(std::cin, std::cout);
  }
  app.Shutdown();
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  eng::LogStartupStep("main");
  std::string error;
  auto options = ParseOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "voltara: %s\n%s", error.c_str(), UsageText());
    return 2;
  }
  if (options->help) {
    std::printf("%s", UsageText());
    return 0;
  }
  if (options->headless) return RunConsole(*options);
  int code = RunWindow(*options);
  // RunWindow gives 2 only when SDL, the window or its renderer fails, all before Boot. A failed
  // boot gives 1 and is returned as it is, with no second try in the console.
  if (code == 2) {
    std::printf("No window could be opened (%s): running the console demo instead.\n", SDL_GetError());
    options->headless = true;
    // Makes RunConsole take its demo branch; without it the fallback would run a script or wait
    // for commands on standard input.
    options->demo = true;
    return RunConsole(*options);
  }
  return code;
}
