/*
 * Exercises the audio service against WAV files generated for each test in a private temporary
 * folder. Most tests run the silent backend with a hand-moved clock and judge it by the list of
 * recorded plays, which carries clip name, time, volume and a music flag. The last two use a real
 * mixer on SDL's dummy driver and skip when none can be opened. The order is Init, then SetClock,
 * then LoadClip and the play calls; the fixture's teardown shuts the service down before it
 * deletes the files.
 */
#include "engine/audio.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/log.h"

namespace fs = std::filesystem;

namespace {

// Writes the low `bytes` bytes of v, least significant first, as WAV requires whatever the host's
// byte order. For example 44100 is 0xAC44, so two bytes come out as 44 AC.
void Put(std::ofstream& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The defaults describe a tenth of a second of mono 16-bit sound: 4410 frames at 44100 per second.
struct WavFormat {
  uint32_t rate = 44100;
  uint16_t channels = 1;
  uint16_t bits = 16;
  uint32_t frames = 4410;
  bool listChunkFirst = false;  // an odd-sized metadata chunk before "fmt ", as editors write
  bool truncated = false;       // the data chunk claims more bytes than the file holds
};

// Writes a PCM WAV of a quiet sine; `frames` sample frames.
void WriteWav(const fs::path& path, const WavFormat& format) {
  std::ofstream out(path, std::ios::binary);
  // Bytes in one frame across all channels: 16-bit stereo gives 2 * 16 / 8 = 4. The data size and
  // the byte rate both build on it.
  const uint32_t blockAlign = format.channels * format.bits / 8;
  const uint32_t dataBytes = format.frames * blockAlign;
  const std::string list = "INFOISFT\x05\x00\x00\x00test";  // 17 bytes: padded to 18
  out.write("RIFF", 4);
  Put(out, 0, 4);  // players ignore the RIFF size; so does the reader
  out.write("WAVE", 4);
  if (format.listChunkFirst) {
    out.write("LIST", 4);
    // The size field holds the length without padding. RIFF chunks start on even offsets, so the
    // odd-sized list needs the extra zero byte below, and a reader that skips just the stated size
    // would land one byte before "fmt ".
    Put(out, static_cast<uint32_t>(list.size()), 4);
    out.write(list.data(), static_cast<std::streamsize>(list.size()));
    out.put('\0');
  }
  out.write("fmt ", 4);
  // A plain PCM format chunk has a 16-byte body, and format code 1 marks uncompressed samples. The
  // six fields after the size add up to those 16 bytes.
  Put(out, 16, 4);
  Put(out, 1, 2);
  Put(out, format.channels, 2);
  Put(out, format.rate, 4);
  Put(out, format.rate * blockAlign, 4);
  Put(out, blockAlign, 2);
  Put(out, format.bits, 2);
  out.write("data", 4);
  // The false size is double the real one, while the loop below still writes just dataBytes bytes.
  Put(out, format.truncated ? dataBytes * 2 : dataBytes, 4);
  // Counts single samples, not frames, so stereo gets two per frame. The value flips between -1000
  // and 1000 every 20 samples, starting low.
  for (uint32_t i = 0; i < format.frames * format.channels; ++i) {
    int value = static_cast<int>(1000 * ((i / 20) % 2 ? 1 : -1));
    if (format.bits == 8) {
      // 8-bit WAV samples are unsigned with silence at 128, so -1000 and 1000 become 125 and 131.
      out.put(static_cast<char>(128 + value / 256));
    } else {
      // The casts keep the two's complement bits: -1000 is stored as 0xFC18.
      Put(out, static_cast<uint16_t>(static_cast<int16_t>(value)), 2);
    }
  }
}

// Takes the log's recent lines as it searches, so a match proves that something was logged since
// the last call and cannot be found twice.
bool LogMentions(const std::string& text) {
  for (const std::string& line : eng::logsink::TakeRecent()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
    // pattern holds the real folder name after the call.
    std::string pattern = (fs::temp_directory_path() / "voltara_audio_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    tmp_ = pattern;
    WriteWav(tmp_ / "Merge.wav", {});
    WavFormat music;
    music.frames = 44100 * 2;  // two seconds
    WriteWav(tmp_ / "Bgm1.wav", music);
    // Empties the log, so a test that searches it does not match lines from an earlier test.
    eng::logsink::TakeRecent();
  }
  void TearDown() override {
    // Clips and the device are released before their files go. The error code overload keeps a
    // failed removal from throwing out of the teardown.
    audio_.Shutdown();
    std::error_code ec;
    fs::remove_all(tmp_, ec);
  }
  std::string File(const std::string& name) const { return (tmp_ / name).string(); }

  fs::path tmp_;
  eng::Audio audio_;
  // Time in seconds as the service sees it. The clock lambdas read this field at each call, so a
  // test moves time by assigning to it.
  double now_ = 100.0;
};

TEST_F(AudioTest, SilentBackendRecordsEffectsWithTimeAndVolume) {
  ASSERT_TRUE(audio_.Init(true));
  EXPECT_TRUE(audio_.Silent());
  audio_.SetClock([this] { return now_; });
  auto merge = audio_.LoadClip(File("Merge.wav"), "Merge");
  ASSERT_NE(merge, nullptr);
  EXPECT_EQ(merge->chunk, nullptr);  // nothing is decoded without a device

  audio_.PlayEffect(merge, 0.5f);
  now_ = 100.25;
  audio_.PlayEffect(merge);  // overlapping plays are all kept
  audio_.SetEffectVolume(0.5f);
  audio_.PlayEffect(merge, 0.8f);
  audio_.PlayEffect(merge, 3.0f);  // out of range volumes are clamped
  audio_.SetEffectVolume(-1.0f);
  audio_.PlayEffect(merge, 1.0f);

  struct Expected {
    double time;
    float volume;
  };
  // The recorded volume is the clamped play volume times the clamped effect volume at the moment
  // of the call. So 0.8 * 0.5 gives 0.4, 3.0 counts as 1.0 and gives 0.5, and an effect volume of
  // -1 counts as 0. Later volume changes leave earlier records alone.
  const std::vector<Expected> expected = {{100.0, 0.5f}, {100.25, 1.0f}, {100.25, 0.4f}, {100.25, 0.5f}, {100.25, 0.0f}};
  const auto& played = audio_.Played();
  ASSERT_EQ(played.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(played[i].clip, "Merge");
    EXPECT_DOUBLE_EQ(played[i].time, expected[i].time);
    EXPECT_FLOAT_EQ(played[i].volume, expected[i].volume);
    EXPECT_FALSE(played[i].music);
  }
  EXPECT_FLOAT_EQ(audio_.EffectVolume(), 0.0f);
  audio_.ClearPlayed();
  EXPECT_TRUE(audio_.Played().empty());
}

TEST_F(AudioTest, SilentMusicFollowsPlayPauseResumeStop) {
  ASSERT_TRUE(audio_.Init(true));
  audio_.SetClock([this] { return now_; });
  auto bgm = audio_.LoadClip(File("Bgm1.wav"), "Bgm1");
  ASSERT_NE(bgm, nullptr);
  EXPECT_FALSE(audio_.MusicPlaying());
  EXPECT_EQ(audio_.CurrentMusic(), nullptr);

  audio_.SetMusicVolume(0.6f);
  audio_.PlayMusic(bgm);
  EXPECT_TRUE(audio_.MusicPlaying());
  EXPECT_EQ(audio_.CurrentMusic(), bgm);
  ASSERT_EQ(audio_.Played().size(), 1u);
  EXPECT_TRUE(audio_.Played()[0].music);
  EXPECT_FLOAT_EQ(audio_.Played()[0].volume, 0.6f);

  audio_.PauseMusic();
  EXPECT_TRUE(audio_.MusicPaused());
  EXPECT_FALSE(audio_.MusicPlaying());
  audio_.ResumeMusic();
  EXPECT_FALSE(audio_.MusicPaused());
  // The track lasts two seconds, so without looping it would have ended long before.
  now_ += 1000;  // a looping track never ends
  EXPECT_TRUE(audio_.MusicPlaying());

  audio_.StopMusic();
  EXPECT_FALSE(audio_.MusicPlaying());
  EXPECT_FALSE(audio_.MusicPaused());
  EXPECT_EQ(audio_.CurrentMusic(), nullptr);
  audio_.ResumeMusic();  // nothing to resume
  EXPECT_FALSE(audio_.MusicPlaying());

  audio_.SetMusicVolume(7.0f);
  EXPECT_FLOAT_EQ(audio_.MusicVolume(), 1.0f);
}

TEST_F(AudioTest, SilentMusicWithoutLoopEndsAfterItsDurationNotCountingPauses) {
  ASSERT_TRUE(audio_.Init(true));
  audio_.SetClock([this] { return now_; });
  auto bgm = audio_.LoadClip(File("Bgm1.wav"), "Bgm1");
  ASSERT_NE(bgm, nullptr);
  audio_.PlayMusic(bgm, false);
  // The pause comes 1.5 s into a 2 s track. If the 30 paused seconds counted, the check after the
  // resume would already find it finished.
  now_ += 1.5;
  audio_.PauseMusic();
  now_ += 30;  // paused time does not count
  audio_.ResumeMusic();
  EXPECT_TRUE(audio_.MusicPlaying());
  now_ += 0.6;  // 2.1 s played of 2 s
  EXPECT_FALSE(audio_.MusicPlaying());
  // A track that ran out stays the current one, unlike after StopMusic, which clears it.
  EXPECT_EQ(audio_.CurrentMusic(), bgm);
}

TEST_F(AudioTest, InitStartsAfresh) {
  ASSERT_TRUE(audio_.Init(true));
  auto bgm = audio_.LoadClip(File("Bgm1.wav"), "Bgm1");
  audio_.SetEffectVolume(0.2f);
  audio_.SetMusicVolume(0.3f);
  audio_.PlayMusic(bgm);
  // Runs with no Shutdown in between: a second Init alone must drop the record and the music and
  // put both volumes back to 1.
  ASSERT_TRUE(audio_.Init(true));
  EXPECT_TRUE(audio_.Played().empty());
  EXPECT_EQ(audio_.CurrentMusic(), nullptr);
  EXPECT_FLOAT_EQ(audio_.EffectVolume(), 1.0f);
  EXPECT_FLOAT_EQ(audio_.MusicVolume(), 1.0f);
}

TEST_F(AudioTest, MissingOrBrokenFilesFailCleanly) {
  ASSERT_TRUE(audio_.Init(true));
  // The temporary streams close at the end of their statements, so the files are complete on disk
  // before LoadClip reads them.
  std::ofstream(tmp_ / "Broken.wav", std::ios::binary) << "this is not a wave file";
  // The explicit length of 12 keeps the zero bytes, which would otherwise end the string after
  // "RIFF". The result is a correct file header with no chunk behind it.
  std::ofstream(tmp_ / "Headless.wav", std::ios::binary) << std::string("RIFF\0\0\0\0WAVE", 12);
  fs::create_directories(tmp_ / "Folder.wav");

  for (const std::string name : {"Nothing.wav", "Broken.wav", "Headless.wav", "Folder.wav", ""}) {
    SCOPED_TRACE(name);
    // An empty name is passed on as an empty path, since File("") would name the temporary folder
    // instead.
    std::string path = name.empty() ? std::string() : File(name);
    EXPECT_EQ(audio_.LoadClip(path, "X"), nullptr);
    // Each round needs its own message, because the search takes the lines it reads.
    EXPECT_TRUE(LogMentions("Audio: "));
  }

  // Plays without a clip are ignored, not recorded.
  audio_.PlayEffect(nullptr, 1.0f);
  audio_.PlayMusic(nullptr);
  EXPECT_TRUE(audio_.Played().empty());
  EXPECT_FALSE(audio_.MusicPlaying());
}

TEST_F(AudioTest, DurationComesFromTheWavHeader) {
  ASSERT_TRUE(audio_.Init(true));
  // The expected seconds are frames divided by rate, whatever the channels and bits: 12000 / 48000
  // is 0.25. For the truncated file the 8000 bytes present make 4000 frames, or 0.5 s, where the
  // claimed size would give 1.0.
  struct Case {
    const char* name;
    WavFormat format;
    double seconds;
  };
  const std::vector<Case> cases = {
      {"mono16.wav", {44100, 1, 16, 22050, false, false}, 0.5},
      {"stereo16.wav", {22050, 2, 16, 11025, false, false}, 0.5},
      {"mono8.wav", {48000, 1, 8, 12000, false, false}, 0.25},
      {"with_list.wav", {44100, 2, 16, 44100, true, false}, 1.0},
      {"truncated.wav", {8000, 1, 16, 4000, false, true}, 0.5},  // only the bytes present count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWav(tmp_ / c.name, c.format);
    auto clip = audio_.LoadClip(File(c.name), c.name);
    ASSERT_NE(clip, nullptr);
    EXPECT_NEAR(clip->duration, c.seconds, 1e-9);
    EXPECT_EQ(clip->name, c.name);
    EXPECT_EQ(clip->path, File(c.name));
  }
}

// The mixer path, on SDL's dummy audio driver: clips are decoded on first use and released by
// Shutdown, and the record is the same as in silent mode.
TEST_F(AudioTest, DeviceBackendDecodesOnFirstUseAndReleasesOnShutdown) {
  // The final 0 leaves a driver already chosen in the environment in place.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (!audio_.Init(false)) GTEST_SKIP() << "no audio driver available";
  EXPECT_FALSE(audio_.Silent());
  audio_.SetClock([this] { return now_; });
  auto merge = audio_.LoadClip(File("Merge.wav"), "Merge");
  auto bgm = audio_.LoadClip(File("Bgm1.wav"), "Bgm1");
  ASSERT_NE(merge, nullptr);
  ASSERT_NE(bgm, nullptr);

  for (int i = 0; i < 40; ++i) audio_.PlayEffect(merge, 0.5f);  // more than the channels
  EXPECT_NE(merge->chunk, nullptr);
  audio_.PlayMusic(bgm);
  EXPECT_NE(bgm->music, nullptr);
  EXPECT_TRUE(audio_.MusicPlaying());
  audio_.PauseMusic();
  EXPECT_FALSE(audio_.MusicPlaying());
  audio_.ResumeMusic();
  EXPECT_TRUE(audio_.MusicPlaying());
  // All 40 effects and the music start are recorded, including effects that found no free channel.
  // Pausing and resuming add no entry.
  EXPECT_EQ(audio_.Played().size(), 41u);

  audio_.Shutdown();
  EXPECT_TRUE(audio_.Silent());
  // The clip objects outlive Shutdown in this test, so their pointers to decoded data must be null
  // rather than left dangling.
  EXPECT_EQ(merge->chunk, nullptr);
  EXPECT_EQ(bgm->music, nullptr);
  EXPECT_FALSE(audio_.MusicPlaying());
}


// A window opens the device only after its first frame: until then the service is silent but
// keeps what was asked of it, and the music asked for starts (or stays paused) when it opens.
TEST_F(AudioTest, ADeviceLeftForLaterStartsTheMusicAskedForWhenItOpens) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // Both rounds share one service, so the second also proves that it can be initialised again
  // after Shutdown.
  for (bool pausedBefore : {false, true}) {
    SCOPED_TRACE(pausedBefore ? "paused before the device opened" : "playing");
    ASSERT_TRUE(audio_.Init(false, /*openDeviceLater=*/true));
    EXPECT_TRUE(audio_.Silent());
    audio_.SetClock([this] { return now_; });
    auto merge = audio_.LoadClip(File("Merge.wav"), "Merge");
    auto bgm = audio_.LoadClip(File("Bgm1.wav"), "Bgm1");
    ASSERT_NE(merge, nullptr);
    ASSERT_NE(bgm, nullptr);
    audio_.PlayEffect(merge);
    audio_.PlayMusic(bgm);
    if (pausedBefore) audio_.PauseMusic();
    EXPECT_EQ(merge->chunk, nullptr) << "nothing decoded before the device opens";
    EXPECT_EQ(bgm->music, nullptr);
    // The effect and the music are recorded at the time of the request, although nothing could be
    // heard yet.
    ASSERT_EQ(audio_.Played().size(), 2u);

    if (!audio_.OpenPendingDevice()) GTEST_SKIP() << "no audio driver available";
    EXPECT_FALSE(audio_.Silent());
    EXPECT_NE(bgm->music, nullptr);
    // A pause made while silent must survive the opening: the music is loaded but does not start
    // to play.
    EXPECT_EQ(audio_.MusicPaused(), pausedBefore);
    EXPECT_EQ(audio_.MusicPlaying(), !pausedBefore);
    EXPECT_EQ(audio_.Played().size(), 2u) << "opening the device replays nothing";
    EXPECT_TRUE(audio_.OpenPendingDevice()) << "a second call keeps the open device";
    // Closes the device so the next round begins silent again.
    audio_.Shutdown();
  }
  // A silent service has no device to open later.
  ASSERT_TRUE(audio_.Init(true));
  EXPECT_FALSE(audio_.OpenPendingDevice());
  EXPECT_TRUE(audio_.Silent());
}

}  // namespace
