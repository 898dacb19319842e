#pragma once
// What the item, shop and piggy tests share: a fresh engine with the player data in memory, the
// popup, effect and item templates, the scripted ad stand-in and a recording analytics service.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/device_info.h"
#include "engine/engine.h"
#include "engine/kv_store.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/random.h"
#include "play_field/EffectTemplates.h"
#include "play_field/ItemTemplates.h"
#include "player/GameData.h"
#include "services/AdsManager.h"
#include "services/Analytics.h"
#include "shell/LumPopup.h"
#include "shell/ShellCoreTemplates.h"
#include "shell/ShellTemplates.h"

class ItemsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::Engine::Reset();
    eng::Prefs().OpenInMemory();
    eng::Loc().Load();
    eng::Device().reachable = true;
    eng::Rng().Seed(7);
    RegisterShellCoreTemplates();
    RegisterShellTemplates();
    RegisterEffectTemplates();
    RegisterItemTemplates();
    AdsManager::UseStandIn(true, "reward");
    Analytics::Install(nullptr, nullptr);
    Analytics::TakeRecords();
    layer = eng::Engine::Get().SceneRoot()->Add<eng::Node>("Popups");
    layer->FillParent();
  }
  void TearDown() override {
    eng::Engine::Shutdown();
    LumSingletonSlots::ClearAll();
    AdsManager::UseStandIn(true, "reward");
    Analytics::TakeRecords();
  }

  static void Frames(int n) {
    for (int i = 0; i < n; ++i) eng::Engine::Get().Frame(1.0f / 60);
  }
  static void Seconds(float s) { Frames(static_cast<int>(s * 60 + 0.5f)); }

  // The ad service started, with a video loaded, in `mode`.
  static AdsManager* AdsReady(const std::string& mode) {
    AdsManager::SetMode(mode);
    AdsManager* ads = AdsManager::Instance();
    for (int i = 0; i < 60 && !ads->IsRewardVideoLoaded() && mode != "not-ready"; ++i) Frames(1);
    return ads;
  }

  // Analytics event names sent since the last call.
  static std::vector<std::string> Events() {
    std::vector<std::string> names;
    for (const auto& record : Analytics::TakeRecords()) {
      if (record.value("t", "") == "event") names.push_back(record.value("name", ""));
    }
    return names;
  }
  static bool Has(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  }
  static bool StartsWithAny(const std::vector<std::string>& list, const std::string& prefix) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
  }

  eng::Node* layer = nullptr;
};
