#pragma once
// A small world for the endless flow tests: a fresh engine with a silent audio device, the
// scripted ads stand-in, recorded analytics, every template the endless popups use, a temporary
// data folder and a popup layer in the scene.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/kv_store.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/ui/button.h"
#include "platform/AnalyticsSdk.h"
#include "play_field/DiePopup.h"
#include "play_field/EffectTemplates.h"
#include "play_field/EndlessPopupTemplates.h"
#include "play_field/ItemTemplates.h"
#include "play_field/PausePopup.h"
#include "play_field/StartPopup.h"
#include "shell/LumPopup.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "services/AdsManager.h"
#include "services/Analytics.h"
#include "services/LumNative.h"
#include "services/ServiceTemplates.h"
#include "shell/Indicator.h"
#include "shell/LumSingleton.h"
#include "shell/ShellCoreTemplates.h"
#include "shell/ShellTemplates.h"
#include "shell/TemplatePool.h"
#include "tests/support/GameReset.h"
#include "tests/support/LogLines.h"
#include "tests/support/TempFolder.h"

namespace endless_test {

constexpr float kFrame = 1.0f / 60.0f;

// Registers everything the endless flow builds (once per process is enough, again is harmless).
inline void RegisterEndlessWorld() {
  RegisterShellTemplates();
  RegisterShellCoreTemplates();
  RegisterServiceTemplates();
  RegisterEffectTemplates();
  RegisterItemTemplates();
  RegisterEndlessPopupTemplates();
}

class EndlessFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareGameTest(7);
    LumNative::SetDataFolder(data.path());
    analytics = std::make_shared<RecordingAnalyticsSdk>();
    Analytics::Install(analytics, analytics);
    RegisterEndlessWorld();
    DiePopup::onRevive.Clear();
    StartPopup::onCoinValueChanged.Clear();
    PausePopup::onTournamentExit.Clear();
    eng::Engine::Get().SceneRoot()->Add<BackKeyWatcher>();
    layer = eng::Engine::Get().SceneRoot()->Add<eng::Node>("Popups");
    layer->FillParent();
  }

  // Stands for a scene's back-key handling: the topmost popup gets it, else nothing happens.
  struct BackKeyWatcher : eng::Node {
    BackKeyWatcher() : eng::Node("BackKeyWatcher") {}
    void Update(float) override { LumPopup::HandleBackKey(nullptr); }
  };
  void TearDown() override {
    // Registrations outlive the test: other suites expect a world without the endless popups.
    for (const char* slot : {TemplatePool::POPUP_START, TemplatePool::POPUP_FAIL, TemplatePool::POPUP_TOP_SCORE,
                             TemplatePool::POPUP_REVIVE, TemplatePool::POPUP_SHARE, TemplatePool::POPUP_RECORD,
                             TemplatePool::POPUP_FINGER_CLICK})
      TemplatePool::RegisterList(slot, {});
    ResetAfterGameTest();
    PausePopup::onTournamentExit.Clear();
  }

  static void Frames(int n) {
    for (int i = 0; i < n; ++i) eng::Engine::Get().Frame(kFrame);
  }
  static void Seconds(double s) { Frames(static_cast<int>(s * 60 + 0.5)); }

  // Starts the ads service and lets it load its first video.
  static void AdsReady(const std::string& mode = "reward") {
    AdsManager::SetMode("reward");
    AdsManager* ads = AdsManager::Instance();
    for (int i = 0; i < 60 && !ads->IsRewardVideoLoaded(); ++i) Frames(1);
    ASSERT_TRUE(ads->IsRewardVideoLoaded());
    AdsManager::SetMode(mode);
  }
  // Lets the video of the current mode play out (the stand-in answers on later frames).
  static void AfterVideo() { Seconds(1.5); }

  std::vector<std::string> Events() const {
    std::vector<std::string> out;
    for (const AnalyticsCall& c : analytics->calls)
      if (c.kind == "event") out.push_back(c.name);
    return out;
  }
  int EventCount(const std::string& name) const {
    auto e = Events();
    return static_cast<int>(std::count(e.begin(), e.end(), name));
  }
  // An active node of that name in the scene, or null.
  eng::Node* Find(const std::string& name) const { return eng::Engine::Get().FindActive(name); }
  template <class T>
  T* FindAs(eng::Node* root, const std::string& name) const {
    return root ? dynamic_cast<T*>(root->FindByName(name)) : nullptr;
  }
  // Clicks a button under `root` by name; false when there is none or it is hidden.
  bool Click(eng::Node* root, const std::string& name) {
    auto* b = FindAs<eng::ui::Button>(root, name);
    if (!b || !b->ActiveInHierarchy()) return false;
    b->Click();
    return true;
  }
  static int Coin() { return GameData::Instance()->Coin(); }
  static void SetCoin(int c) { GameData::Instance()->SetCoin(c); }

  TempFolder data{"voltara_flow"};
  std::shared_ptr<RecordingAnalyticsSdk> analytics;
  eng::Node* layer = nullptr;
};

}  // namespace endless_test
