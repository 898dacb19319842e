#pragma once
// Puts the process back as a fresh app start left it, after a test that ran the game scene: the
// engine and every service gone, static notifications emptied, the ad and analytics stand-ins
// back to their defaults, the audio closed.
#include "engine/audio.h"
#include "engine/engine.h"
#include "play_field/DiePopup.h"
#include "play_field/StartPopup.h"
#include "services/AdsManager.h"
#include "services/Analytics.h"
#include "shell/LumSingleton.h"

inline void ResetAfterGameTest() {
  eng::Engine::Shutdown();
  LumSingletonSlots::ClearAll();
  DiePopup::onRevive.Clear();
  StartPopup::onCoinValueChanged.Clear();
  AdsManager::UseStandIn(true, "reward");
  Analytics::Install(nullptr, nullptr);
  Analytics::TakeRecords();
  eng::GetAudio().Shutdown();
}
