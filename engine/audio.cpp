/*
 * Plays effects and music through SDL_mixer and records what was asked for, with or without a
 * device. Init opens the device, postpones it to OpenPendingDevice, or stays silent; playback
 * reaches the mixer only once the device is open. LoadClip reads a WAV file's length from its
 * headers, and decoding waits until PlayEffect or StartMixerMusic needs it. Shutdown frees the
 * decoded data but leaves living clips listed, so they can be played after a later Init. Without a
 * device, music progress is worked out from the clock.
 */
#include "engine/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/log.h"
#include "engine/shared_library.h"

namespace eng {

// SDL_mixer is opened at run time: it and its decoders (FluidSynth with its own long tail of
// libraries among them) would otherwise be loaded and relocated before main, on every start,
// headless ones included.
#define VOLTARA_MIXER_FUNCTIONS(X)                                                                          \
  X(Mix_OpenAudio) X(Mix_CloseAudio) X(Mix_QuerySpec) X(Mix_AllocateChannels) X(Mix_LoadWAV) X(Mix_LoadMUS) \
  X(Mix_FreeChunk) X(Mix_FreeMusic) X(Mix_PlayChannel) X(Mix_Playing) X(Mix_Volume) X(Mix_HaltChannel)     \
  X(Mix_PlayMusic) X(Mix_HaltMusic) X(Mix_PauseMusic) X(Mix_ResumeMusic) X(Mix_PlayingMusic) X(Mix_VolumeMusic)

struct MixerApi {
#define VOLTARA_MIXER_POINTER(name) decltype(&::name) name = nullptr;
  VOLTARA_MIXER_FUNCTIONS(VOLTARA_MIXER_POINTER)
#undef VOLTARA_MIXER_POINTER
};

namespace {

SharedLibrary& MixerLibrary() {
  static SharedLibrary library({"libSDL2_mixer-2.0.so.0", "libSDL2_mixer.so"});
  return library;
}

// The mixer's functions, resolved on first use; null (logged once) when the library or one of
// them is missing, and the service then runs silent.
const MixerApi* Mixer() {
  // The static runs the lookup once and keeps the outcome, so a failed load is not tried again.
  // Each missing function is logged, and a partly filled table is not handed out.
  static const MixerApi* api = []() -> const MixerApi* {
    static MixerApi table;
    SharedLibrary& library = MixerLibrary();
    if (!library.Open()) return nullptr;
    bool complete = true;
#define VOLTARA_MIXER_RESOLVE(name)                                              \
  table.name = reinterpret_cast<decltype(&::name)>(library.Symbol(#name));        \
  if (!table.name) {                                                              \
    LogError("Audio: the mixer library lacks " #name);                          \
    complete = false;                                                             \
  }
    VOLTARA_MIXER_FUNCTIONS(VOLTARA_MIXER_RESOLVE)
#undef VOLTARA_MIXER_RESOLVE
    return complete ? &table : nullptr;
  }();
  return api;
}

constexpr int kChannels = 32;
constexpr size_t kMaxPlayed = 8192;

// NaN is turned to 0 first: clamp would let it through, and converting NaN to an int is undefined.
float Clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
// The half rounds to the nearest step: 0.7 times 128 is 89.6, plus 0.5 is 90.1, giving 90.
int MixerVolume(float v) { return static_cast<int>(Clamp01(v) * MIX_MAX_VOLUME + 0.5f); }

// WAV numbers are little-endian, and assembling them byte by byte works on hosts of either byte
// order. The hex bytes 44 AC 00 00 give 44100.
uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool HasWavExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".wav";
}

// Seconds of audio in a RIFF/WAVE file: the data chunk's length over the byte rate of its format.
// Empty when the file is not a readable WAV.
std::optional<double> WavDuration(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const auto fileSize = static_cast<uint64_t>(std::max<std::streamoff>(0, in.tellg()));
  in.seekg(0);
  unsigned char riff[12];
  if (!in.read(reinterpret_cast<char*>(riff), 12)) return std::nullopt;
  if (std::string(reinterpret_cast<char*>(riff), 4) != "RIFF" || std::string(reinterpret_cast<char*>(riff) + 8, 4) != "WAVE") {
    return std::nullopt;
  }
  uint32_t byteRate = 0;
  uint64_t offset = 12;
  // Chunks are walked by their headers, and those other than format and data are skipped. Since
  // the whole header lies within fileSize, body cannot exceed it and the subtraction for the data
  // length cannot wrap.
  while (offset + 8 <= fileSize) {
    unsigned char header[8];
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in.read(reinterpret_cast<char*>(header), 8)) return std::nullopt;
    std::string id(reinterpret_cast<char*>(header), 4);
    uint64_t size = Le32(header + 4);
    uint64_t body = offset + 8;
    if (id == "fmt ") {
      unsigned char fmt[16];
      if (size < 16 || !in.read(reinterpret_cast<char*>(fmt), 16)) return std::nullopt;
      uint16_t channels = Le16(fmt + 2);
      uint32_t rate = Le32(fmt + 4);
      byteRate = Le32(fmt + 8);
      uint16_t blockAlign = Le16(fmt + 12);
      if (channels == 0 || rate == 0) return std::nullopt;
      // A byte rate of zero is rebuilt from the sample rate and frame size: 22050 times 2 gives
      // 44100.
      if (byteRate == 0) byteRate = rate * blockAlign;
      if (byteRate == 0) return std::nullopt;
    } else if (id == "data") {
      if (byteRate == 0) return std::nullopt;  // data before its format
      // A streaming writer may leave the size unset; count only the bytes really there.
      uint64_t present = std::min<uint64_t>(size, fileSize - body);
      return static_cast<double>(present) / byteRate;
    }
    // A body at 44 with an odd size of 5 puts the next header at 50.
    offset = body + size + (size & 1);  // chunks are padded to an even length
  }
  return std::nullopt;
}

}  // namespace

AudioClip::~AudioClip() {
  // Only an open mixer made them.
  if (chunk) Mixer()->Mix_FreeChunk(chunk);
  if (music) Mixer()->Mix_FreeMusic(music);
}

void Audio::PreloadMixer() { MixerLibrary().Preload(); }

Audio::Audio() = default;

Audio::~Audio() { Shutdown(); }

// Volumes and clock go back to their defaults on each call, so SetClock belongs after Init. False
// means the device could not be opened; the service still accepts calls and records them. With
// openDeviceLater, true says nothing yet about the device.
bool Audio::Init(bool silent, bool openDeviceLater) {
  Shutdown();
  effectVolume_ = 1.0f;
  musicVolume_ = 1.0f;
  played_.clear();
  clock_ = nullptr;
  devicePending_ = !silent && openDeviceLater;
  if (silent || openDeviceLater) return true;
  return OpenDevice();
}

bool Audio::OpenPendingDevice() {
  if (!devicePending_) return deviceOpen_;
  // Cleared before the attempt, so a failed opening is not repeated on the next call.
  devicePending_ = false;
  if (!OpenDevice()) return false;
  // Music asked for while the device was still closed starts now, paused if it was paused since.
  if (musicClip_) {
    StartMixerMusic();
    if (musicPaused_) mix_->Mix_PauseMusic();
  }
  return true;
}

bool Audio::OpenDevice() {
  mix_ = Mixer();
  if (!mix_) {
    LogError("Audio: no mixer library (" + MixerLibrary().Error() + "), running silent");
    return false;
  }
  // startedSdlAudio_ remembers whether the subsystem was started here, so that audio started
  // elsewhere is not shut down by this service.
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      LogError(std::string("Audio: no audio device (") + SDL_GetError() + "), running silent");
      return false;
    }
    startedSdlAudio_ = true;
  }
  if (mix_->Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    LogError(std::string("Audio: no audio device (") + Mix_GetError() + "), running silent");
    if (startedSdlAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    startedSdlAudio_ = false;
    return false;
  }
  mix_->Mix_AllocateChannels(kChannels);
  mix_->Mix_VolumeMusic(MixerVolume(musicVolume_));
  deviceOpen_ = true;
  return true;
}

void Audio::Shutdown() {
  musicClip_.reset();
  musicPaused_ = false;
  devicePending_ = false;
  if (!deviceOpen_) return;
  // Playback stops before the sounds are freed, and they are freed while the mixer is still open.
  mix_->Mix_HaltMusic();
  mix_->Mix_HaltChannel(-1);
  ReleaseClips();
  mix_->Mix_CloseAudio();
  if (startedSdlAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  startedSdlAudio_ = false;
  deviceOpen_ = false;
}

void Audio::ReleaseClips() {
  for (const std::weak_ptr<AudioClip>& weak : clips_) {
    if (std::shared_ptr<AudioClip> clip = weak.lock()) {
      if (clip->chunk) mix_->Mix_FreeChunk(clip->chunk);
      if (clip->music) mix_->Mix_FreeMusic(clip->music);
      // Cleared so that the next play decodes the file again and the clip's destructor does not
      // free the data a second time.
      clip->chunk = nullptr;
      clip->music = nullptr;
    }
  }
  // The clips stay known: they may be played again after the next Init.
  clips_.erase(std::remove_if(clips_.begin(), clips_.end(), [](const auto& w) { return w.expired(); }), clips_.end());
}

std::shared_ptr<AudioClip> Audio::LoadClip(const std::string& filePath, const std::string& name) {
  std::error_code ec;
  if (filePath.empty() || !std::filesystem::is_regular_file(filePath, ec)) {
    LogError("Audio: sound file not found: " + filePath);
    return nullptr;
  }
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->path = filePath;
  // The content is tried first, and the extension only decides what follows a failure: a .wav file
  // that cannot be parsed is refused, while another format goes on to the mixer. Without an open
  // device such a file is accepted with its duration left at the default.
  if (std::optional<double> seconds = WavDuration(filePath)) {
    clip->duration = *seconds;
  } else if (HasWavExtension(filePath)) {
    LogError("Audio: not a readable WAV file: " + filePath);
    return nullptr;
  } else if (deviceOpen_) {
    // Another format: its length is known once decoded.
    clip->chunk = mix_->Mix_LoadWAV(filePath.c_str());
    if (!clip->chunk) {
      LogError("Audio: cannot decode " + filePath + ": " + Mix_GetError());
      return nullptr;
    }
    int freq = 0, channels = 0;
    Uint16 format = 0;
    if (mix_->Mix_QuerySpec(&freq, &format, &channels) && freq > 0 && channels > 0) {
      double frameBytes = static_cast<double>(channels) * (SDL_AUDIO_BITSIZE(format) / 8);
      // Mix_LoadWAV converts to the device format, so the length follows from that: 176400 bytes
      // of 16-bit stereo at 44100 Hz are 4 bytes a frame, 44100 frames, one second.
      clip->duration = clip->chunk->alen / frameBytes / freq;
    }
  }
  // Forget clips that are gone before remembering this one.
  clips_.erase(std::remove_if(clips_.begin(), clips_.end(), [](const auto& w) { return w.expired(); }), clips_.end());
  clips_.push_back(clip);
  return clip;
}

void Audio::PlayEffect(const std::shared_ptr<AudioClip>& clip, float volume) {
  if (!clip) {
    LogError("Audio: PlayEffect without a clip");
    return;
  }
  float level = Clamp01(volume) * effectVolume_;
  // Recorded ahead of the device check, so a silent run leaves its trace as well.
  Record(*clip, level, false);
  if (!deviceOpen_) return;
  if (!clip->chunk) {
    clip->chunk = mix_->Mix_LoadWAV(clip->path.c_str());
    if (!clip->chunk) {
      LogError("Audio: cannot decode " + clip->path + ": " + Mix_GetError());
      return;
    }
  }
  // Set the channel's volume before it starts, so the first samples are not too loud.
  for (int channel = 0; channel < kChannels; ++channel) {
    // The free channel is searched for here because letting the mixer pick one would reveal its
    // number only after playback began.
    if (mix_->Mix_Playing(channel)) continue;
    mix_->Mix_Volume(channel, MixerVolume(level));
    mix_->Mix_PlayChannel(channel, clip->chunk, 0);
    return;
  }
  // Every channel is busy: this effect is dropped (it is still in the record).
}

void Audio::SetEffectVolume(float volume) { effectVolume_ = Clamp01(volume); }

void Audio::PlayMusic(const std::shared_ptr<AudioClip>& clip, bool loop) {
  if (!clip) {
    LogError("Audio: PlayMusic without a clip");
    return;
  }
  // Stored even with no device open, so OpenPendingDevice can start it later and MusicPlaying can
  // answer from the clock.
  musicClip_ = clip;
  musicLoop_ = loop;
  musicPaused_ = false;
  musicStart_ = Now();
  Record(*clip, musicVolume_, true);
  if (deviceOpen_) StartMixerMusic();
}

void Audio::StartMixerMusic() {
  AudioClip& clip = *musicClip_;
  if (!clip.music) {
    clip.music = mix_->Mix_LoadMUS(clip.path.c_str());
    if (!clip.music) {
      LogError("Audio: cannot decode " + clip.path + ": " + Mix_GetError());
      return;
    }
  }
  mix_->Mix_VolumeMusic(MixerVolume(musicVolume_));
  if (mix_->Mix_PlayMusic(clip.music, musicLoop_ ? -1 : 1) != 0) {
    LogError(std::string("Audio: cannot play music: ") + Mix_GetError());
  }
}

void Audio::StopMusic() {
  musicClip_.reset();
  musicPaused_ = false;
  if (deviceOpen_) mix_->Mix_HaltMusic();
}

void Audio::PauseMusic() {
  if (!musicClip_ || musicPaused_) return;
  musicPaused_ = true;
  pausedAt_ = Now();
  if (deviceOpen_) mix_->Mix_PauseMusic();
}

void Audio::ResumeMusic() {
  if (!musicClip_ || !musicPaused_) return;
  musicPaused_ = false;
  // Moves the start forward by the length of the pause: started at 10, paused at 11 and resumed at
  // 15, it becomes 14, so one second still counts as played.
  musicStart_ += Now() - pausedAt_;
  if (deviceOpen_) mix_->Mix_ResumeMusic();
}

void Audio::SetMusicVolume(float volume) {
  musicVolume_ = Clamp01(volume);
  if (deviceOpen_) mix_->Mix_VolumeMusic(MixerVolume(musicVolume_));
}

bool Audio::MusicPlaying() const {
  if (!musicClip_ || musicPaused_) return false;
  if (deviceOpen_) return mix_->Mix_PlayingMusic() != 0;
  // With no device, looping music and music without a known length count as playing until stopped
  // or paused; other music ends when its duration has passed.
  if (musicLoop_ || musicClip_->duration <= 0) return true;
  return Now() - musicStart_ < musicClip_->duration;
}

void Audio::SetClock(std::function<double()> clock) { clock_ = std::move(clock); }

double Audio::Now() const {
  // An installed clock must count in seconds, as its differences are compared with clip durations.
  if (clock_) return clock_();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Audio::Record(const AudioClip& clip, float volume, bool music) {
  // At 8192 entries the oldest 4096 go in one step, so the cost of removal is paid rarely and the
  // latest half survives.
  if (played_.size() >= kMaxPlayed) played_.erase(played_.begin(), played_.begin() + kMaxPlayed / 2);
  played_.push_back({clip.name, Now(), volume, music});
}

Audio& GetAudio() {
  // Built on first use; its destructor runs Shutdown at program exit.
  static Audio audio;
  return audio;
}

}  // namespace eng
