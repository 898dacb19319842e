#pragma once
// Short sound effects and the haptic tap. Every clip of "Sounds/SFX/" is registered under its
// name at creation; the volume follows the player's effect switch (1 or 0; muted effects are still
// scheduled, only inaudible). A non-chainable effect sounds at most once per 0.18 s, so a burst of
// equal requests (ten coins landing) is heard once per window.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/task.h"
#include "platform/HapticsSdk.h"
#include "shell/LumSingleton.h"

class SFXManager : public LumSingleton<SFXManager> {
 public:
  static constexpr float kRepeatWindow = 0.18f;

  std::map<std::string, std::shared_ptr<eng::AudioClip>> audioClips;
  eng::Audio* audioSource = nullptr;  // the engine's effect player
  // Clips started less than kRepeatWindow ago (non-chainable ones).
  std::vector<std::shared_ptr<eng::AudioClip>> playingClips;
  float volume = 1;
  // The light tap; the template installs the desktop stand-in, tests a recording one.
  std::shared_ptr<HapticsSdk> haptics;

  static std::unique_ptr<eng::Node> BuildTemplate();

  void SetVolumn(float value);
  // After `delay` game seconds, plays the effect unless the same clip started less than 0.18 s ago
  // without being chainable. An unregistered name logs "No audio clip : <name>".
  void PlayEffect(const std::string& name, float delay = 0, bool isChainable = false);
  void PlayEffect(const std::shared_ptr<eng::AudioClip>& clip, float delay = 0, bool isChainable = false);
  // Plays `loops` times (at least once): each play waits `delay`, repeats wait `interval` more.
  void PlayEffectLoops(const std::string& name, int loops, float interval, float delay);
  // "Button" at once, without de-duplication.
  void PlayButtonEffect();
  // One light haptic tap when vibration is on.
  void Vibrate();

  bool HasClip(const std::string& name) const { return audioClips.count(name) > 0; }

 protected:
  void OnServiceCreated() override;
  void OnDestroyed() override;

 private:
  eng::Task coPlayEffect(std::shared_ptr<eng::AudioClip> clip, float delay, bool isChainable);
  eng::Task coPlayEffectLoops(std::string name, int loops, float interval, float delay);
  void ForgetPlaying(const std::shared_ptr<eng::AudioClip>& clip);
};
