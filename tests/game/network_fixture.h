#pragma once
// A fresh app for tests of the game-server client: new engine whose frames poll the HTTP client,
// an empty store in memory, the client pointed at `baseUrl`, and helpers that run frames in real
// time until something happened (answers come over real loopback sockets).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/audio.h"
#include "engine/device_info.h"
#include "engine/localization.h"
#include "engine/random.h"
#include "services/AdsManager.h"
#include "engine/engine.h"
#include "engine/http_client.h"
#include "engine/kv_store.h"
#include "engine/log.h"
#include "platform/AuthSdk.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "server/LumWebRequest.h"
#include "server/NetworkManager.h"
#include "services/LumNative.h"
#include "shell/LumSingleton.h"
#include "tests/support/GameReset.h"
#include "tests/support/TempFolder.h"

namespace network_test {

constexpr float kFrame = 1.0f / 60.0f;

// Runs frames, each about one real frame long, until `done` holds or `seconds` pass.
inline bool PumpUntil(const std::function<bool()>& done, double seconds = 10.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (std::chrono::steady_clock::now() < end) {
    eng::Engine::Get().Frame(kFrame);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

// Until the client has no request in flight and no sign-in running.
inline bool PumpIdle(double seconds = 10.0) {
  return PumpUntil([] { return !NetworkManager::Instance()->IsBusy() && eng::Http().Pending() == 0; }, seconds);
}

class NetworkFixture : public ::testing::Test {
 protected:
  // Starts the app: `auth` (may be null: the server's own sign-in) and the server address.
  void StartApp(const std::string& baseUrl, std::unique_ptr<AuthSdk> auth = nullptr) {
    DeploymentSettings settings;
    settings.serverBaseUrl = baseUrl;
    Define::SetSettings(settings);
    if (auth) NetworkManager::UseAuthSdk(std::move(auth));
    net = NetworkManager::Instance();
  }

  void SetUp() override {
    eng::Http().CancelAll();
    PrepareGameTest(11);
    eng::Engine::Get().AddFrameHook([] { eng::Http().Poll(); });
    eng::Device().reachable = true;
    eng::Http().SetReachable(true);
    LumNative::SetDataFolder(data.path());
    eng::Device().LoadUniqueId(data.path());
  }
  void TearDown() override {
    eng::Http().CancelAll();
    eng::Device().reachable = true;
    eng::Http().SetReachable(true);
    ResetAfterGameTest();
    NetworkManager::UseAuthSdk(nullptr);
    Define::SetSettings(DeploymentSettings{});
  }

  // The store as a second start of the app finds it: everything but the in-memory services.
  void Restart() {
    eng::Http().CancelAll();
    eng::Engine::Shutdown();
    LumSingletonSlots::ClearAll();
    eng::Engine::Reset();
    eng::Engine::Get().AddFrameHook([] { eng::Http().Poll(); });
    net = NetworkManager::Instance();
  }

  TempFolder data{"voltara_net"};
  NetworkManager* net = nullptr;
};

}  // namespace network_test
