/*
 * Starts music on the engine's audio player and steers its level. `volume` is the shared target:
 * SetVolumn changes it and Play fades towards it, while FadeOut and a fading Stop move only the
 * player's own level. One fade runs at most, since a new one first kills the old. With
 * followScenes set, Update turns scene swaps into Play calls.
 */
#include "shell/MusicManager.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "player/Define.h"
#include "player/GameData.h"

std::unique_ptr<eng::Node> MusicManager::BuildTemplate() {
  auto manager = std::make_unique<MusicManager>();
  manager->followScenes = true;
  return manager;
}

void MusicManager::OnServiceCreated() {
  audioSource = &eng::GetAudio();
  SetVolumn(GameData::Instance()->IsMusicOn() ? 1.0f : 0.0f);
  for (const eng::ResourceEntry& entry : eng::Res().List("Sounds/Music/", ".wav")) {
    if (auto clip = eng::GetAudio().LoadClip(entry.path, entry.name)) audioClips[entry.name] = clip;
  }
  GameData::OnMusicVolume() = [](float value) {
    // The check keeps a settings change from creating the service, which Instance() alone would
    // do.
    if (MusicManager::HasInstance()) MusicManager::Instance()->SetVolumn(value);
  };
}

void MusicManager::OnDestroyed() {
  LumSingleton<MusicManager>::OnDestroyed();
  // The base call above must come first: it clears the instance only when this node is it, so a
  // destroyed duplicate leaves the callback in place.
  if (!HasInstance()) GameData::OnMusicVolume() = nullptr;
}

void MusicManager::SetVolumn(float value) {
  volume = value * kMaxVolume;
  StopFade();
  if (audioSource) audioSource->SetMusicVolume(volume);
}

void MusicManager::Play(const std::string& name) {
  auto it = audioClips.find(name);
  if (it == audioClips.end()) {
    eng::LogError("No audio clip : " + name);
    return;
  }
  StopFade();
  if (audioSource) audioSource->PlayMusic(it->second, true);
  // With music off the target is 0, so the track runs silently and a later SetVolumn(1) makes it
  // audible at once.
  FadeVolume(volume, 0.3f);
}

void MusicManager::Stop(bool withFade) {
  if (!audioSource) return;
  if (!withFade) {
    StopFade();
    audioSource->StopMusic();
    return;
  }
  if (audioSource->MusicVolume() > 0) FadeVolume(0, 1.0f);
}

// `value` is a direct level, not scaled by 0.3: 0.1 lowers 0.3 to 0.1, while muted music stays at
// 0.
void MusicManager::FadeOut(float value) { FadeVolume(std::min(volume, value), 0.3f); }

void MusicManager::Pause() {
  if (audioSource) audioSource->PauseMusic();
}

void MusicManager::Resume() {
  if (audioSource) audioSource->ResumeMusic();
}

void MusicManager::StopFade() {
  if (fade_) fade_->Kill();
  fade_.reset();
}

void MusicManager::FadeVolume(float to, float seconds) {
  StopFade();
  if (!audioSource) return;
  eng::Audio* source = audioSource;
  fade_ = eng::tween::Value(source->MusicVolume(), to, seconds, [source](float v) { source->SetMusicVolume(v); }, this);
  fade_->SetEase(eng::Ease::Linear).SetUnscaled(true);
}

std::string MusicManager::TrackForScene(const std::string& scene) {
  if (scene == Define::SCENE_TITLE || scene == Define::SCENE_TOURNAMENT) return Define::BGM_MAIN;
  if (scene == Define::SCENE_GAME || scene == Define::SCENE_STAGE) return Define::BGM_GAME;
  return {};
}

void MusicManager::Update(float /*dt*/) {
  if (!followScenes) return;
  // The name is looked at again only once a scene was swapped in since the last look.
  if (seenSceneSwaps_ == eng::Engine::SceneSwaps()) return;
  seenSceneSwaps_ = eng::Engine::SceneSwaps();
  const std::string& scene = eng::Engine::Get().ActiveScene();
  if (scene == scene_) return;
  scene_ = scene;
  std::string track = TrackForScene(scene);
  if (track.empty() || !HasClip(track)) return;
  auto current = audioSource ? audioSource->CurrentMusic() : nullptr;
  // Title and tournament share a track, so moving between them does not restart it.
  if (!current || current->name != track || !audioSource->MusicPlaying()) Play(track);
}
