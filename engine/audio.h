#pragma once
// The audio service: sound effects that overlap and one music track, played through SDL_mixer, or
// through a silent backend (headless runs, or no audio device) that behaves the same without a
// sound. Every play is recorded with its time and volume in both modes, so tests and the console
// can see what the game played.
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct Mix_Chunk;
struct _Mix_Music;

namespace eng {

struct MixerApi;  // the mixer's functions, resolved when the library opens

// A sound file known to the service. The mixer's decoded forms are made on first use while a
// device is open, and released by Shutdown or when the clip goes.
struct AudioClip {
  std::string name;
  std::string path;
  double duration = 0;  // seconds; 0 when the length is unknown
  Mix_Chunk* chunk = nullptr;
  _Mix_Music* music = nullptr;

  AudioClip() = default;
  ~AudioClip();
  AudioClip(const AudioClip&) = delete;
  AudioClip& operator=(const AudioClip&) = delete;
};

struct PlayRecord {
  std::string clip;  // the clip's name
  double time = 0;   // the clock when it started
  float volume = 0;  // effects: the volume asked for times the effect volume; music: the music volume
  bool music = false;
};

class Audio {
 public:
  using PlayRecord = eng::PlayRecord;

  Audio();
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // Starts afresh (volumes 1, no music, empty record, default clock). With silent=false opens
  // the mixer (44100 Hz, stereo, 32 channels); when that fails it logs and runs silent, and
  // answers false. silent=true never touches a device. With openDeviceLater the device opens
  // only at OpenPendingDevice (a window opens it once its first frame is on screen): until then
  // the service is silent, and music asked for in the meantime starts when the device opens.
  bool Init(bool silent, bool openDeviceLater = false);
  // Opens the device that Init left for later; answers whether a device is open.
  bool OpenPendingDevice();
  // Starts loading the mixer library on a worker thread, ahead of the device's opening.
  static void PreloadMixer();
  // Stops everything, releases the mixer's data of every clip and closes the device.
  void Shutdown();
  // True while no device is open (silent mode, or before Init).
  bool Silent() const { return !deviceOpen_; }

  // A clip for the file; nullptr (and a log line) when the file is missing or is a broken WAV.
  // The duration comes from the WAV header (or from the decoded data for other formats while a
  // device is open).
  std::shared_ptr<AudioClip> LoadClip(const std::string& filePath, const std::string& name);

  // Starts an effect on a free channel; effects overlap. volume 0..1.
  void PlayEffect(const std::shared_ptr<AudioClip>& clip, float volume = 1.0f);
  void SetEffectVolume(float volume);
  float EffectVolume() const { return effectVolume_; }

  // One music track at a time: playing another replaces the current one (or restarts it).
  void PlayMusic(const std::shared_ptr<AudioClip>& clip, bool loop = true);
  void StopMusic();
  void PauseMusic();
  void ResumeMusic();
  void SetMusicVolume(float volume);
  float MusicVolume() const { return musicVolume_; }
  // Started and not yet stopped, paused or (when not looping) run to its end.
  bool MusicPlaying() const;
  bool MusicPaused() const { return musicClip_ != nullptr && musicPaused_; }
  // The clip last given to PlayMusic, until StopMusic.
  std::shared_ptr<AudioClip> CurrentMusic() const { return musicClip_; }

  // What was played, oldest first (the oldest entries are dropped beyond a few thousand).
  const std::vector<PlayRecord>& Played() const { return played_; }
  void ClearPlayed() { played_.clear(); }
  // The time stamp source for the record and for the end of music that does not loop; an empty
  // function restores the default (steady clock seconds).
  void SetClock(std::function<double()> clock);

 private:
  double Now() const;
  void Record(const AudioClip& clip, float volume, bool music);
  void ReleaseClips();
  bool OpenDevice();
  // Plays musicClip_ on the open device.
  void StartMixerMusic();

  const MixerApi* mix_ = nullptr;  // set while a device is open
  bool deviceOpen_ = false;
  bool devicePending_ = false;
  bool startedSdlAudio_ = false;
  float effectVolume_ = 1.0f;
  float musicVolume_ = 1.0f;
  std::shared_ptr<AudioClip> musicClip_;
  bool musicLoop_ = true;
  bool musicPaused_ = false;
  double musicStart_ = 0;  // clock at start, moved forward by the time spent paused
  double pausedAt_ = 0;
  std::function<double()> clock_;
  std::vector<PlayRecord> played_;
  std::vector<std::weak_ptr<AudioClip>> clips_;  // to release their mixer data on Shutdown
};

// The app's audio service.
Audio& GetAudio();

}  // namespace eng
