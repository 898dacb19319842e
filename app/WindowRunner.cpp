#include "app/WindowRunner.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/GameApp.h"
#include "engine/audio.h"
#include "engine/device_info.h"
#include "engine/engine.h"
#include "engine/font.h"
#include "engine/http_client.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/ui/input_field.h"
#include "play_field/GameConsole.h"
#include "shell/LumPopup.h"
#include "shell/SplashScene.h"
#include "shell/TitleScene.h"
#include "stage/LevelEditorPopup.h"

namespace {
// SDL's logical coordinates (top-left origin, y down) to reference units (centre, y up).
eng::Vec2 ToReference(float lx, float ly) { return {lx - eng::kReferenceWidth / 2, eng::kReferenceHeight / 2 - ly}; }

// One frame of the display the window is on (60 Hz when it does not say). The loop keeps to it on
// its own, because a driver may ignore vsync and the loop would then spin as fast as it can.
std::chrono::nanoseconds FramePeriod(SDL_Window* window) {
  SDL_DisplayMode mode{};
  int hz = 60;
  if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(window)), &mode) == 0 && mode.refresh_rate >= 30 &&
      mode.refresh_rate <= 360) {
    hz = mode.refresh_rate;
  }
  return std::chrono::nanoseconds(1'000'000'000 / hz);
}

// Without a session bus to reach, libdbus would start one through dbus-launch when SDL asks for
// it (for the input method and the screen saver). Where that helper is not installed the attempt
// can only fail, after a fork of the whole process: it is left out.
void SkipHopelessBusAutolaunch() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return;
  std::error_code ec;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    if (std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec)) return;
  }
  std::string dirs = "/usr/bin";
  if (const char* path = std::getenv("PATH")) dirs += std::string(":") + path;
  for (size_t start = 0; start <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / "dbus-launch", ec)) return;
    start = end + 1;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

void HandleKey(const SDL_KeyboardEvent& key) {
  eng::Engine& e = eng::Engine::Get();
  eng::ui::InputField* field = eng::ui::InputField::Focused();
  SDL_Keycode code = key.keysym.sym;
  if (field) {
    if (code == SDLK_ESCAPE) {
      field->SetTextAndEndEdit(field->GetText());
      return;
    }
    field->HandleKey(code);
    return;
  }
  switch (code) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
    case SDLK_BACKSPACE: e.BackKey(); break;
    case SDLK_LEFT: case SDLK_a: GameKey("left"); break;
    case SDLK_RIGHT: case SDLK_d: GameKey("right"); break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      // On the title, Enter plays the endless game; in a game it drops the block.
      if (TitleScene* title = TitleScene::Current()) {
        if (LumPopup::GetPopupCount() == 0) title->OnClickPlay();
      } else {
        GameKey("drop");
      }
      break;
    case SDLK_DOWN: case SDLK_SPACE: case SDLK_s: GameKey("drop"); break;
    default:
      // The number keys pick the level editor's number brush.
      if (code >= SDLK_0 && code <= SDLK_9) LevelEditorPopup::HandleDigitKey(static_cast<int>(code - SDLK_0));
      if (code >= SDLK_KP_1 && code <= SDLK_KP_9) LevelEditorPopup::HandleDigitKey(static_cast<int>(code - SDLK_KP_1) + 1);
      if (code == SDLK_KP_0) LevelEditorPopup::HandleDigitKey(0);
      break;
  }
}
}  // namespace

int RunWindow(const AppOptions& options) {
  // The first frame's largest picture decodes, and fontconfig finds the game's faces, while SDL
  // connects to the display.
  SplashScene::PrefetchArt();
  eng::PrefetchFontFiles();
  // The player's store opens while SDL connects too.
  GameApp app(options);
  app.OpenStoreAhead();
  // Audio and game controllers start after the first frame is on screen.
  SkipHopelessBusAutolaunch();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) return 2;
  eng::LogStartupStep("video");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  SDL_Window* window = SDL_CreateWindow("Voltara", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.windowWidth,
                                        options.windowHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) {
    SDL_Quit();
    return 2;
  }
  auto renderer = eng::Renderer::CreateForWindow(window);
  if (!renderer) {
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 2;
  }
  eng::LogStartupStep("window");
  // The libraries that only later frames need load while the game boots and draws its first
  // frame (not earlier: SDL's own start would wait for the dynamic loader).
  eng::Audio::PreloadMixer();
  eng::HttpClient::PreloadLibrary();
  int pw = 0, ph = 0;
  SDL_GetRendererOutputSize(renderer->Sdl(), &pw, &ph);
  eng::Device().SetScreenSize(pw, ph);
  // The display's density sets the drag threshold (a physical length); without one the default
  // stays. Window pixels and output pixels differ on high-density screens: scale by their ratio.
  float ddpi = 0;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window, &ww, &wh);
  if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(window), &ddpi, nullptr, nullptr) == 0 && ddpi > 0 && ww > 0) {
    eng::Device().screenDpi = ddpi * static_cast<float>(pw) / static_cast<float>(ww);
  }

  if (!app.Boot(renderer.get())) {
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 1;
  }
  eng::LogStartupStep("boot");
  eng::Engine& engine = eng::Engine::Get();
  SDL_StartTextInput();
  Uint64 last = SDL_GetPerformanceCounter();
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  using Clock = std::chrono::steady_clock;
  std::chrono::nanoseconds period = FramePeriod(window);
  Clock::time_point nextFrame = Clock::now();
  bool running = true;
  bool firstFramePresented = false;
  // Frames in a row in which nothing but slow pulses changed and no input came.
  int calmFrames = 0;
  while (running && !engine.QuitRequested()) {
    SDL_Event ev;
    bool input = false;
    while (SDL_PollEvent(&ev)) {
      input = true;
      switch (ev.type) {
        case SDL_QUIT: running = false; break;
        case SDL_MOUSEBUTTONDOWN:
          if (ev.button.button == SDL_BUTTON_LEFT) engine.PointerDown(ToReference(float(ev.button.x), float(ev.button.y)));
          break;
        case SDL_MOUSEMOTION:
          if (ev.motion.state & SDL_BUTTON_LMASK) engine.PointerMove(ToReference(float(ev.motion.x), float(ev.motion.y)));
          break;
        case SDL_MOUSEBUTTONUP:
          if (ev.button.button == SDL_BUTTON_LEFT) engine.PointerUp(ToReference(float(ev.button.x), float(ev.button.y)));
          break;
        case SDL_KEYDOWN:
          if (!ev.key.repeat || ev.key.keysym.sym == SDLK_LEFT || ev.key.keysym.sym == SDLK_RIGHT) HandleKey(ev.key);
          break;
        case SDL_TEXTINPUT:
          if (eng::ui::InputField* f = eng::ui::InputField::Focused()) f->HandleTextInput(ev.text.text);
          break;
        case SDL_WINDOWEVENT:
          if (ev.window.event == SDL_WINDOWEVENT_MINIMIZED || ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            engine.ApplicationPause(true);
          } else if (ev.window.event == SDL_WINDOWEVENT_RESTORED || ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            engine.ApplicationPause(false);
          } else if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            SDL_GetRendererOutputSize(renderer->Sdl(), &pw, &ph);
            eng::Device().SetScreenSize(pw, ph);
            renderer->Invalidate();
          } else if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) {
            renderer->Invalidate();  // the display lost the window's pixels: send them again
          } else if (ev.window.event == SDL_WINDOWEVENT_MOVED) {
            period = FramePeriod(window);  // it may now be on another display
          }
          break;
        case SDL_CONTROLLERDEVICEADDED: SDL_GameControllerOpen(ev.cdevice.which); break;
        default: break;
      }
    }
    Uint64 now = SDL_GetPerformanceCounter();
    float dt = static_cast<float>((now - last) / freq);
    last = now;
    // A long stall (a dragged window) must not fast-forward the game.
    app.Frame(std::min(dt, 0.1f));
    if (!firstFramePresented) {
      // Read by scripts/bench_window.sh to time the start-up from exec.
      firstFramePresented = true;
      const double stamp = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
      char line[96];
      std::snprintf(line, sizeof line, "First frame presented at unix time %.6f", stamp);
      eng::LogInfo(line);
      // What the first frame did not need: sound (no sound is due before the first frame is
      // shown, and music asked for until now starts here) and game controllers.
      eng::GetAudio().OpenPendingDevice();
      SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    // Once only slow pulses have run for a while, every other frame is left out: they look the
    // same, and the first frame with input or any other change brings the full rate back.
    calmFrames = !input && engine.OnlyPulsesChanged() ? calmFrames + 1 : 0;
    constexpr int kCalmFramesBeforeHalfRate = 30;
    // Sleep out the rest of this frame; after a stall the loop starts afresh instead of catching up.
    nextFrame += calmFrames >= kCalmFramesBeforeHalfRate ? period * 2 : period;
    const Clock::time_point after = Clock::now();
    if (nextFrame + period < after) {
      nextFrame = after;
    } else if (nextFrame > after) {
      std::this_thread::sleep_until(nextFrame);
    }
  }
  app.Shutdown();
  renderer.reset();
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
