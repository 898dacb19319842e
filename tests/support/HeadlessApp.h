#pragma once
// One headless game for the scenario tests: the app booted on an offscreen 750 x 1334 renderer
// with the options given, and its console. Answers come back as JSON.
//
//   HeadlessApp app(HeadlessApp::Options(dir.path(), "Title", 11));
//   ASSERT_TRUE(app.Booted());
//   app.Do({{"cmd", "step"}, {"seconds", 1}});
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/AppOptions.h"
#include "app/Console.h"
#include "app/GameApp.h"
#include "engine/renderer.h"

class HeadlessApp {
 public:
  // Headless, in English whatever the machine's locale, on `dataDir`, opening `scene`.
  static AppOptions Options(const std::string& dataDir, const std::string& scene, uint64_t seed) {
    AppOptions o;
    o.headless = true;
    o.dataDir = dataDir;
    o.seed = seed;
    o.language = "English";
    o.scene = scene;
    return o;
  }

  explicit HeadlessApp(const AppOptions& options) {
    renderer_ = eng::Renderer::CreateOffscreen(750, 1334);
    app_ = std::make_unique<GameApp>(options);
    booted_ = app_->Boot(renderer_.get());
    console_ = std::make_unique<Console>(*app_);
  }
  ~HeadlessApp() {
    console_.reset();
    app_->Shutdown();
  }
  HeadlessApp(const HeadlessApp&) = delete;
  HeadlessApp& operator=(const HeadlessApp&) = delete;

  bool Booted() const { return booted_; }
  Console& console() { return *console_; }
  nlohmann::json Do(const std::string& line) { return nlohmann::json::parse(console_->Handle(line).dump()); }
  nlohmann::json Do(const char* line) { return Do(std::string(line)); }
  nlohmann::json Do(const nlohmann::json& cmd) { return Do(cmd.dump()); }

 private:
  std::unique_ptr<eng::Renderer> renderer_;
  std::unique_ptr<GameApp> app_;
  std::unique_ptr<Console> console_;
  bool booted_ = false;
};
