#include "app/GameApp.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/audio.h"
#include "engine/device_info.h"
#include "engine/engine.h"
#include "engine/http_client.h"
#include "engine/kv_store.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/renderer.h"
#include "engine/ui/input_field.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "server/NetworkManager.h"
#include "services/AdsManager.h"
#include "services/Analytics.h"
#include "services/ConfigManager.h"
#include "services/GameCenterManager.h"
#include "services/LumNative.h"
#include "shell/EventSystemDragModifier.h"
#include "shell/Indicator.h"
#include "shell/LumSingleton.h"
#include "shell/MusicManager.h"
#include "shell/SFXManager.h"
#include "shell/SplashScene.h"

namespace fs = std::filesystem;

namespace {
std::string UserDataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/voltara";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/voltara";
  return "voltara-data";
}

// http(s)://127.x.x.x, localhost or [::1], with or without a port and path.
bool IsLoopbackUrl(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  std::string host = url.substr(scheme + 3);
  host = host.substr(0, host.find('/'));
  if (host.rfind("[::1]", 0) == 0) return true;
  host = host.substr(0, host.find(':'));
  return host == "localhost" || host.rfind("127.", 0) == 0;
}

std::string FreshTempFolder() {
  std::string pattern = (fs::temp_directory_path() / "voltara-XXXXXX").string();
  if (char* made = mkdtemp(pattern.data())) return made;
  return (fs::temp_directory_path() / "voltara-console").string();
}
}  // namespace

const char* GameApp::DefaultScene() { return Define::SCENE_SPLASH; }

GameApp::GameApp(AppOptions options) : options_(std::move(options)) {}

GameApp::~GameApp() { Shutdown(); }

std::string GameApp::ResolveUserPath(const std::string& path) const {
  fs::path p(path);
  if (p.is_absolute()) return p.string();
  return (fs::path(dataDir_) / p).string();
}

void GameApp::PrepareDataFolder() {
  if (dataFolderReady_) return;
  dataFolderReady_ = true;
  const bool headless = options_.headless;
  dataDir_ = !options_.dataDir.empty() ? options_.dataDir : headless ? FreshTempFolder() : UserDataFolder();
  std::error_code ec;
  fs::create_directories(dataDir_, ec);
  if (ec) {
    std::fprintf(stderr, "voltara: cannot create the data folder %s: %s (running without saving)\n",
                 dataDir_.c_str(), ec.message().c_str());
  }

  eng::logsink::SetEcho(!headless);
  eng::logsink::SetFile(ec ? "" : (fs::path(dataDir_) / "voltara.log").string());
  eng::LogInfo("Voltara " VOLTARA_VERSION " starting, data folder " + dataDir_);
}

void GameApp::OpenStoreAhead() {
  PrepareDataFolder();
  if (storeOpening_.valid() || booted_) return;
  storeOpening_ = std::async(std::launch::async, [folder = dataDir_] { return eng::Prefs().Open(folder); });
}

bool GameApp::Boot(eng::Renderer* renderer) {
  const bool headless = options_.headless;
  PrepareDataFolder();

  eng::Engine::Reset();
  eng::Engine& engine = eng::Engine::Get();
  engine.SetRenderer(renderer);
  engine.prefetchSceneArt = !headless;
  // The input's drag threshold: 0.5 cm on the device's screen, whatever its density.
  engine.PersistentRoot()->Add<EventSystemDragModifier>("EventSystem");

  // The store logs why when it cannot save; the game runs on with the values it could read.
  const bool storeOpen = storeOpening_.valid() ? storeOpening_.get() : eng::Prefs().Open(dataDir_);
  if (!storeOpen) eng::LogWarning("Player data changes are not saved in this run");

  eng::DeviceInfo& device = eng::Device();
  device.LoadUniqueId(dataDir_);
  if (!options_.language.empty()) device.systemLanguage = options_.language;
  device.reachable = !options_.offline;  // each boot starts from its own options, not a previous run's
  eng::Http().SetReachable(device.reachable);
  engine.AddFrameHook([] { eng::Http().Poll(); });
  if (!headless && !options_.offline) {
    // A window follows the machine's network, checked now and every few seconds; a server on this
    // machine stays reachable without one.
    auto refresh = [] {
      const bool reachable = eng::DeviceInfo::DetectNetwork() || IsLoopbackUrl(Define::Settings().serverBaseUrl);
      if (reachable != eng::Device().reachable) eng::LogError(reachable ? "Network reachable" : "Network not reachable");
      eng::Device().reachable = reachable;
      eng::Http().SetReachable(reachable);
    };
    engine.AddFrameHook([refresh, last = std::chrono::steady_clock::time_point{}]() mutable {
      const auto now = std::chrono::steady_clock::now();
      if (now - last < std::chrono::seconds(5)) return;
      last = now;
      refresh();
    });
  }
  engine.pointerDownHook = [](eng::Node* hit) { eng::ui::InputField::NotifyPointerDown(hit); };

  uint64_t seed = options_.seed ? *options_.seed
                                : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  eng::Rng().Seed(seed);

  std::string settings = options_.settings;
  if (settings.empty() && fs::exists(fs::path(dataDir_) / "settings.json")) settings = (fs::path(dataDir_) / "settings.json").string();
  if (!options_.serverUrl.empty()) {
    // The local server that play.sh started; a serverBaseUrl in the settings file wins over it.
    DeploymentSettings withServer = Define::Settings();
    withServer.serverBaseUrl = options_.serverUrl;
    Define::SetSettings(withServer);
  }
  if (!settings.empty()) Define::LoadSettings(settings);

  eng::LogStartupStep("store");
  eng::Loc().Load();
  eng::Loc().SetLanguage(device.systemLanguage == "Korean" ? "Korean" : "English");

  // A window opens the sound device once its first frame is on screen.
  eng::GetAudio().Init(headless, /*openDeviceLater=*/!headless);
  if (headless) eng::GetAudio().SetClock([] { return eng::Engine::Get().RealTime(); });

  RegisterGameContent();
  Analytics::InstallDesktop(dataDir_);
  LumNative::SetDataFolder(dataDir_);

  // The long-lived services, in the order the start-up sequence creates them.
  std::string remote = options_.remoteConfig;
  if (remote.empty() && !headless) remote = (fs::path(dataDir_) / "remote_config.json").string();
  ConfigManager::UseFile(remote);
  AdsManager::UseStandIn(headless, options_.adsMode.empty() ? "reward" : options_.adsMode);
  GameData::Touch();

  // The start-up sequence of the "Splash" scene creates the long-lived services in their order.
  // A named scene (--scene) gets the same start-up without the logo's wait and opens at once.
  const std::string first = options_.scene.empty() ? DefaultScene() : options_.scene;
  if (!engine.HasScene(first)) {
    std::fprintf(stderr, "voltara: unknown scene %s\n", first.c_str());
    return false;
  }
  const bool direct = !options_.scene.empty() && first != Define::SCENE_SPLASH;
  SplashScene::NextScene() = direct ? first : std::string(Define::SCENE_TITLE);
  SplashScene::LogoSeconds() = direct ? 0.0f : SplashScene::kLogoSeconds;
  eng::LogStartupStep("services");
  if (!engine.LoadSceneNow(Define::SCENE_SPLASH)) return false;
  if (direct) {
    // Virtual frames until the start-up has opened the scene (bounded by the ad wait and more),
    // not drawn: the first frame drawn is the scene's own.
    const bool render = engine.renderEveryFrame;
    engine.renderEveryFrame = false;
    for (int i = 0; i < 60 * 30 && engine.ActiveScene() != first; ++i) engine.Frame(1.0f / 60);
    eng::LogStartupStep("scene");
    engine.renderEveryFrame = render;
    if (engine.ActiveScene() != first) {
      std::fprintf(stderr, "voltara: the start-up did not open %s\n", first.c_str());
      return false;
    }
  }
  booted_ = true;
  return true;
}

void GameApp::Frame(float dt) { eng::Engine::Get().Frame(dt); }

void GameApp::Shutdown() {
  if (storeOpening_.valid()) {
    // Opened ahead for a boot that never came (no window could open).
    storeOpening_.get();
    eng::Prefs().Close();
  }
  dataFolderReady_ = false;
  if (!booted_) return;
  booted_ = false;
  eng::Engine::Shutdown();
  LumSingletonSlots::ClearAll();
  eng::Http().CancelAll();
  eng::GetAudio().Shutdown();
  eng::Prefs().Close();
  eng::logsink::SetFile("");
}
