#pragma once
#include <cstdint>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/kv_store.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/random.h"
#include "play_field/DiePopup.h"
#include "play_field/StartPopup.h"
#include "server/NetworkManager.h"
#include "services/AdsManager.h"
#include "services/Analytics.h"
#include "shell/LumSingleton.h"

// A fresh app start for a test of the game scene: new engine, an empty store in memory, a clean
// log, silent audio, the seeded generator, the localisation table and the scripted ad stand-in.
inline void PrepareGameTest(uint64_t seed) {
  eng::Engine::Reset();
  eng::Prefs().OpenInMemory();
  eng::logsink::Clear();
  eng::GetAudio().Init(true);
  eng::Rng().Seed(seed);
  eng::Loc().Load();
  AdsManager::UseStandIn(true, "reward");
}

// Puts the process back as a fresh app start left it, after a test that ran the game scene: the
// engine and every service gone, static notifications emptied, the ad and analytics stand-ins
// back to their defaults, the audio closed.
inline void ResetAfterGameTest() {
  eng::Engine::Shutdown();
  LumSingletonSlots::ClearAll();
  DiePopup::onRevive.Clear();
  StartPopup::onCoinValueChanged.Clear();
  NetworkManager::OnRankChanged.Clear();
  NetworkManager::OnTournamentDataLoaded.Clear();
  NetworkManager::OnTournamentDataLoadFailed.Clear();
  AdsManager::UseStandIn(true, "reward");
  Analytics::Install(nullptr, nullptr);
  Analytics::TakeRecords();
  eng::GetAudio().Shutdown();
}
