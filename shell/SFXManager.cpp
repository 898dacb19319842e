/*
 * Plays short effects from a map of clips that is filled when the service is created. Requests by
 * name or by clip become tasks that wait out their delay, check playingClips and hand the clip to
 * the engine's audio. Loops and the button sound go to the audio without that check.
 */
#include "shell/SFXManager.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/resources.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "shell/ButtonClickSound.h"

std::unique_ptr<eng::Node> SFXManager::BuildTemplate() {
  auto manager = std::make_unique<SFXManager>();
  manager->haptics = std::make_shared<DesktopHapticsSdk>();
  return manager;
}

void SFXManager::OnServiceCreated() {
  audioSource = &eng::GetAudio();
  SetVolumn(GameData::Instance()->IsSoundFxOn() ? 1.0f : 0.0f);
  for (const eng::ResourceEntry& entry : eng::Res().List("Sounds/SFX/", ".wav")) {
    if (auto clip = eng::GetAudio().LoadClip(entry.path, entry.name)) audioClips[entry.name] = clip;
  }
  // The callback captures nothing and looks the service up on each call, so a volume change is
  // ignored while no instance exists.
  GameData::OnEffectVolume() = [](float value) {
    if (SFXManager::HasInstance()) SFXManager::Instance()->SetVolumn(value);
  };
  ButtonClickSound::Install();
}

void SFXManager::OnDestroyed() {
  LumSingleton<SFXManager>::OnDestroyed();
  // Checked after the base call, so destroying one instance while another is registered leaves the
  // callback in place.
  if (!HasInstance()) GameData::OnEffectVolume() = nullptr;
}

void SFXManager::SetVolumn(float value) {
  volume = value;
  if (audioSource) audioSource->SetEffectVolume(volume);
}

void SFXManager::PlayEffect(const std::string& name, float delay, bool isChainable) {
  auto it = audioClips.find(name);
  if (it == audioClips.end()) {
    eng::LogError("No audio clip : " + name);
    return;
  }
  StartTask(coPlayEffect(it->second, delay, isChainable));
}

void SFXManager::PlayEffect(const std::shared_ptr<eng::AudioClip>& clip, float delay, bool isChainable) {
  if (!clip) {
    eng::LogError("No audio clip : (none)");
    return;
  }
  StartTask(coPlayEffect(clip, delay, isChainable));
}

eng::Task SFXManager::coPlayEffect(std::shared_ptr<eng::AudioClip> clip, float delay, bool isChainable) {
  if (delay > 0) co_await eng::Wait(delay);
  // Checked after the delay, so what counts is the moment of playing, not of the request. A
  // chainable request is dropped here too if a non-chainable start of the same clip is still in
  // its window.
  if (std::find(playingClips.begin(), playingClips.end(), clip) != playingClips.end()) co_return;
  if (audioSource) audioSource->PlayEffect(clip, 1.0f);
  if (isChainable) co_return;  // never blocks a repeat
  // Non-chainable requests at 0, 0.10 and 0.20 s sound at 0 and 0.20: the second finds the clip
  // listed, the third comes after its removal.
  playingClips.push_back(clip);
  co_await eng::Wait(kRepeatWindow);
  ForgetPlaying(clip);
}

void SFXManager::ForgetPlaying(const std::shared_ptr<eng::AudioClip>& clip) {
  auto it = std::find(playingClips.begin(), playingClips.end(), clip);
  if (it != playingClips.end()) playingClips.erase(it);
}

void SFXManager::PlayEffectLoops(const std::string& name, int loops, float interval, float delay) {
  StartTask(coPlayEffectLoops(name, loops, interval, delay));
}

// The name is taken by value because the task outlives the call, and with it the caller's string.
eng::Task SFXManager::coPlayEffectLoops(std::string name, int loops, float interval, float delay) {
  // With loops 3, delay 0.5 and interval 1 the plays fall at 0.5, 2.0 and 3.5 s. A count of zero
  // or less still plays once, as the test comes after the play.
  for (int left = loops;; --left) {
    if (delay > 0) co_await eng::Wait(delay);
    auto it = audioClips.find(name);
    if (it == audioClips.end()) {
      eng::LogError("No audio clip : " + name);
    } else if (audioSource) {
      audioSource->PlayEffect(it->second, 1.0f);
    }
    if (left < 2) co_return;
    co_await eng::Wait(interval);
  }
}

void SFXManager::PlayButtonEffect() {
  auto it = audioClips.find(Define::SFX_BUTTON);
  if (it != audioClips.end() && audioSource) audioSource->PlayEffect(it->second, 1.0f);
}

void SFXManager::Vibrate() {
  if (!GameData::Instance()->IsVibrationOn()) return;
  if (haptics) haptics->LightImpact();
}
