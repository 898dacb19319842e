#pragma once
// Background music. Every clip of "Sounds/Music/" is registered under its name at creation; the
// volume follows the player's music switch (on: 0.3, off: 0), and fades of the volume are tweens
// on this node (real time).
#include <map>
#include <memory>
#include <string>

#include "engine/audio.h"
#include "engine/tween.h"
#include "shell/LumSingleton.h"

class MusicManager : public LumSingleton<MusicManager> {
 public:
  static constexpr float kMaxVolume = 0.3f;  // music never plays louder

  std::map<std::string, std::shared_ptr<eng::AudioClip>> audioClips;
  eng::Audio* audioSource = nullptr;  // the engine's music player
  float volume = 0;                   // the target volume
  // Set by the template: the menus play Bgm1 and the game scenes Bgm2, switching on scene changes.
  bool followScenes = false;

  static std::unique_ptr<eng::Node> BuildTemplate();

  // volume = value x 0.3, applied at once (a running fade stops, so muting sticks).
  void SetVolumn(float value);
  // Starts the registered clip and fades the volume up to `volume` in 0.3 s.
  void Play(const std::string& name);
  // At once, or by fading to 0 in 1 s (playback continues silently).
  void Stop(bool withFade);
  // Fades to min(volume, value) in 0.3 s.
  void FadeOut(float value);
  void Pause();
  void Resume();

  bool HasClip(const std::string& name) const { return audioClips.count(name) > 0; }
  // The music track for a scene when following scenes ("" leaves the music as it is).
  static std::string TrackForScene(const std::string& scene);

 protected:
  void OnServiceCreated() override;
  void OnDestroyed() override;
  void Update(float dt) override;

 private:
  void FadeVolume(float to, float seconds);
  void StopFade();
  eng::TweenPtr fade_;
  std::string scene_;
  uint64_t seenSceneSwaps_ = ~uint64_t{0};  // none seen yet: the first Update looks
};
