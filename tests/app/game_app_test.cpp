// What the app sets up at boot for every scene: the input's drag threshold as a physical length.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/GameApp.h"
#include "engine/device_info.h"
#include "engine/engine.h"
#include "engine/kv_store.h"
#include "engine/renderer.h"
#include "shell/EventSystemDragModifier.h"

namespace fs = std::filesystem;

namespace {

// An empty data folder of this test process's own.
fs::path FreshDataDir(const std::string& prefix) {
  const fs::path dir = fs::temp_directory_path() / (prefix + std::to_string(::getpid()));
  fs::remove_all(dir);
  return dir;
}

// A headless boot into the Gallery with a fixed seed.
AppOptions GalleryOptions(const fs::path& dir) {
  AppOptions options;
  options.headless = true;
  options.dataDir = dir.string();
  options.seed = 7;
  options.scene = "Gallery";
  return options;
}

TEST(GameAppBoot, TheDragThresholdIsHalfACentimetreOfTheScreen) {
  const fs::path dir = FreshDataDir("voltara-boot-test-");
  const AppOptions options = GalleryOptions(dir);
  // A window twice the reference size: one reference unit is two pixels.
  std::unique_ptr<eng::Renderer> renderer = eng::Renderer::CreateOffscreen(1500, 2668);
  const float dpiBefore = eng::Device().screenDpi;
  eng::Device().screenDpi = 320.0f;
  {
    GameApp app(options);
    ASSERT_TRUE(app.Boot(renderer.get()));
    app.Frame(1.0f / 60);
    // trunc(0.5 x 320 / 2.54) = 62 pixels, 31 units at two pixels a unit.
    const float ppu = renderer->PixelsPerUnit();
    ASSERT_GT(ppu, 0.0f);
    EXPECT_NEAR(eng::Engine::Get().dragThreshold, 62.0f / ppu, 1e-3);
    app.Shutdown();
  }
  eng::Device().screenDpi = dpiBefore;
  fs::remove_all(dir);
}

// A window opens the store on a worker while SDL starts; the boot then uses it as if it had
// opened it itself, and a boot that never comes leaves the store closed and whole.
TEST(GameAppBoot, TheStoreOpenedAheadIsTheOneTheGameUses) {
  const fs::path dir = FreshDataDir("voltara-store-ahead-test-");
  const AppOptions options = GalleryOptions(dir);
  std::unique_ptr<eng::Renderer> renderer = eng::Renderer::CreateOffscreen(750, 1334);
  {
    GameApp app(options);
    app.OpenStoreAhead();
    ASSERT_TRUE(app.Boot(renderer.get()));
    eng::Prefs().SetInt("STORE_AHEAD_TEST", 41);
    app.Shutdown();
  }
  {
    GameApp app(options);
    app.OpenStoreAhead();  // and no boot: no window could open
  }
  {
    GameApp app(options);
    ASSERT_TRUE(app.Boot(renderer.get()));
    EXPECT_EQ(eng::Prefs().GetInt("STORE_AHEAD_TEST", 0), 41);
    app.Shutdown();
  }
  fs::remove_all(dir);
}

}  // namespace
