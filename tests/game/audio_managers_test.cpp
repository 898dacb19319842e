// The music and effect players on the silent audio backend and the virtual clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/kv_store.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/ui/button.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "shell/ButtonClickSound.h"
#include "shell/MusicManager.h"
#include "shell/SFXAnimatorPlayer.h"
#include "shell/SFXManager.h"
#include "shell/ShellTemplates.h"

namespace fs = std::filesystem;

namespace {

// Length of one simulated frame in seconds. Time checks below allow for a few of these, since
// timers can only fire on a frame.
constexpr float kFrame = 1.0f / 60.0f;

// A short silent mono WAV.
void WriteWav(const fs::path& path) {
  // 800 samples at 8000 Hz make 0.1 s of sound.
  const uint32_t rate = 8000, samples = 800;
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  // A RIFF size leaves out its own first eight bytes: 36 bytes of remaining header plus 1600 bytes
  // of samples give 1636.
  u32(36 + samples * 2);
  out.write("WAVEfmt ", 8);
  u32(16);
  // The format fields in order: 1 for plain PCM, 1 channel, the sample rate, 16,000 bytes per
  // second, 2 bytes per sample frame and 16 bits per sample. They must agree with one another and
  // with the data size below.
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(samples * 2);
  std::vector<char> zeros(samples * 2, 0);
  out.write(zeros.data(), std::streamsize(zeros.size()));
}

// Builds a small tree of real sound files and runs the players against silent audio, so a test
// reads the log of played clips in place of hearing them.
class AudioManagersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep the folders of tests running in parallel apart, so one
    // TearDown cannot delete another's files.
    root = fs::temp_directory_path() / ("voltara_audio_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root / "Sounds/SFX");
    fs::create_directories(root / "Sounds/Music");
    for (const char* name : {"Button", "Merge", "Many Coins", "Block"}) WriteWav(root / "Sounds/SFX" / (std::string(name) + ".wav"));
    for (const char* name : {"Bgm1", "Bgm2"}) WriteWav(root / "Sounds/Music" / (std::string(name) + ".wav"));
    eng::Res().SetRoots({root.string()});

    eng::Engine::Reset();
    eng::Prefs().OpenInMemory();
    eng::GetAudio().Init(true);
    // Puts play times on the engine's clock, so they can be compared with simulated seconds. The
    // engine is looked up at each reading, so the clock also works after a test resets the engine.
    eng::GetAudio().SetClock([] { return eng::Engine::Get().Time(); });
    RegisterShellTemplates();
    eng::logsink::Clear();
  }
  void TearDown() override {
    eng::Engine::Shutdown();
    // The click sound, the volume hooks, the audio clock and the resource roots are global and
    // would otherwise stay in force after this test.
    ButtonClickSound::Uninstall();
    GameData::OnMusicVolume() = nullptr;
    GameData::OnEffectVolume() = nullptr;
    eng::GetAudio().Shutdown();
    eng::GetAudio().SetClock(nullptr);
    eng::Res().ResetRoots();
    fs::remove_all(root);
  }

  void Seconds(double s) {
    // Rounds to the nearest frame: 0.1 s gives 6 frames. Plain truncation could lose a frame when
    // the division comes out just below a whole number.
    int n = int(s / kFrame + 0.5);
    for (int i = 0; i < n; ++i) eng::Engine::Get().Frame(kFrame);
  }
  static std::vector<double> PlayTimes(const std::string& clip) {
    std::vector<double> times;
    for (const auto& r : eng::GetAudio().Played()) {
      // Music starts are in the same log, so they are left out here.
      if (r.clip == clip && !r.music) times.push_back(r.time);
    }
    return times;
  }

  fs::path root;
};

TEST_F(AudioManagersTest, RepeatsOfOneEffectWithinTheWindowSoundOnce) {
  struct Case {
    double gap;
    bool chainable;
    size_t plays;
  };
  // A repeat after 0.1 s is swallowed and one after 0.2 s is heard, so the window ends somewhere
  // between the two. Chainable plays ignore it, even in the same frame.
  const Case cases[] = {{0.1, false, 1}, {0.2, false, 2}, {0.0, false, 1}, {0.1, true, 2}, {0.0, true, 2}};
  SFXManager* sfx = SFXManager::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE("gap " + std::to_string(c.gap) + (c.chainable ? " chainable" : ""));
    eng::GetAudio().ClearPlayed();
    sfx->PlayEffect("Merge", 0, c.chainable);
    Seconds(c.gap);
    sfx->PlayEffect("Merge", 0, c.chainable);
    EXPECT_EQ(PlayTimes("Merge").size(), c.plays);
    // Lets the window run out, so that its entry is gone and the next row's first play is not
    // taken for a repeat.
    Seconds(0.5);
    EXPECT_TRUE(sfx->playingClips.empty());
  }
}

TEST_F(AudioManagersTest, DelayedDuplicatesPlayOnceAfterTheDelay) {
  SFXManager* sfx = SFXManager::Instance();
  sfx->PlayEffect("Many Coins", 1, false);
  // The second request is dropped while the first is still waiting, so the repeat check starts at
  // the request and not when the sound begins.
  sfx->PlayEffect("Many Coins", 1, false);
  Seconds(0.9);
  EXPECT_TRUE(PlayTimes("Many Coins").empty());
  Seconds(0.5);
  std::vector<double> times = PlayTimes("Many Coins");
  ASSERT_EQ(times.size(), 1u);
  EXPECT_NEAR(times[0], 1.0, 1.5 * kFrame);
}

TEST_F(AudioManagersTest, LoopedEffectWaitsDelayBeforeEachPlay) {
  SFXManager::Instance()->PlayEffectLoops("Block", 3, 0.5f, 0.2f);
  Seconds(3);
  std::vector<double> times = PlayTimes("Block");
  ASSERT_EQ(times.size(), 3u);
  // The delay of 0.2 s comes before each play and the interval of 0.5 s after it: 0.2, then 0.2 +
  // 0.5 + 0.2 = 0.9, then 1.6.
  const double expected[] = {0.2, 0.9, 1.6};
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(times[i], expected[i], 3 * kFrame);  // frame quantisation
  // Zero or one loop still plays once.
  eng::GetAudio().ClearPlayed();
  SFXManager::Instance()->PlayEffectLoops("Block", 0, 0.5f, 0);
  Seconds(1);
  EXPECT_EQ(PlayTimes("Block").size(), 1u);
}

TEST_F(AudioManagersTest, UnknownEffectLogsAndPlaysNothing) {
  SFXManager::Instance()->PlayEffect("Nope", 0, false);
  SFXManager::Instance()->PlayEffectLoops("Nope", 2, 0.1f, 0);
  MusicManager::Instance()->Play("Nope");
  Seconds(0.5);
  // The log holds music as well as effects, so an empty one covers all three calls. Each call
  // reports the missing clip by name, and together they write four lines.
  EXPECT_TRUE(eng::GetAudio().Played().empty());
  const auto& log = eng::logsink::All();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.find("No audio clip : Nope") != std::string::npos; }), 4);
}

TEST_F(AudioManagersTest, VolumesFollowTheSwitchesAtCreationAndOnChange) {
  struct Case {
    bool musicOn, fxOn;
    float music, fx;
  };
  const Case cases[] = {{true, true, 0.3f, 1.0f}, {false, true, 0.0f, 1.0f}, {true, false, 0.3f, 0.0f}, {false, false, 0, 0}};
  for (const Case& c : cases) {
    // A new engine makes the managers start again and read the switches afresh, while the store
    // stays open. The switches must therefore be written before the first Instance of each row.
    eng::Engine::Reset();
    eng::Prefs().SetInt(Define::IS_MUSIC_ON, c.musicOn ? 1 : 0);
    eng::Prefs().SetInt(Define::IS_SOUND_FX_ON, c.fxOn ? 1 : 0);
    EXPECT_FLOAT_EQ(MusicManager::Instance()->volume, c.music);
    EXPECT_FLOAT_EQ(eng::GetAudio().MusicVolume(), c.music);
    EXPECT_FLOAT_EQ(SFXManager::Instance()->volume, c.fx);
    EXPECT_FLOAT_EQ(eng::GetAudio().EffectVolume(), c.fx);
    // Flipping the switches applies at once.
    GameData::Instance()->SetIsMusicOn(!c.musicOn);
    GameData::Instance()->SetIsSoundFxOn(!c.fxOn);
    // Expectations are reversed because both switches were just flipped: music that was on is now
    // silent, and music that was off is at its normal 0.3.
    EXPECT_FLOAT_EQ(eng::GetAudio().MusicVolume(), c.musicOn ? 0.0f : 0.3f);
    EXPECT_FLOAT_EQ(eng::GetAudio().EffectVolume(), c.fxOn ? 0.0f : 1.0f);
  }
}

TEST_F(AudioManagersTest, MusicFadesInStopsWithFadeAndMutingWinsOverAFade) {
  MusicManager* music = MusicManager::Instance();
  // Starts the fade from silence, so that the volume seen halfway shows a ramp and not a value
  // left from before.
  eng::GetAudio().SetMusicVolume(0);
  music->Play(Define::BGM_MAIN);
  ASSERT_TRUE(eng::GetAudio().MusicPlaying());
  EXPECT_EQ(eng::GetAudio().CurrentMusic()->name, "Bgm1");
  Seconds(0.15);
  // Half the fade or so has passed, so the volume must lie clearly between 0 and its goal of 0.3;
  // 0.4 s after the start it has arrived.
  EXPECT_GT(eng::GetAudio().MusicVolume(), 0.05f);
  EXPECT_LT(eng::GetAudio().MusicVolume(), 0.25f);
  Seconds(0.25);
  EXPECT_FLOAT_EQ(eng::GetAudio().MusicVolume(), 0.3f);

  // The argument is the volume to fade to, not a duration: the music settles at 0.1 and plays on.
  music->FadeOut(0.1f);
  Seconds(0.4);
  EXPECT_NEAR(eng::GetAudio().MusicVolume(), 0.1f, 1e-4);

  music->Stop(true);
  Seconds(0.5);
  // This fade is slower than the fade-in: something is still audible after 0.5 s, and silence is
  // reached by 1.1 s.
  EXPECT_GT(eng::GetAudio().MusicVolume(), 0.0f);
  Seconds(0.6);
  EXPECT_FLOAT_EQ(eng::GetAudio().MusicVolume(), 0.0f);
  EXPECT_TRUE(eng::GetAudio().MusicPlaying());  // silent, not stopped

  // Muting in the middle of a fade-in sticks.
  music->Play(Define::BGM_GAME);
  Seconds(0.1);
  // Switching music off has to cancel the running fade as well as set the volume, or the fade
  // would climb back to 0.3 during the next half second.
  GameData::Instance()->SetIsMusicOn(false);
  Seconds(0.5);
  EXPECT_FLOAT_EQ(eng::GetAudio().MusicVolume(), 0.0f);

  music->Stop(false);
  EXPECT_FALSE(eng::GetAudio().MusicPlaying());
}

// Following the scenes, the music changes when a scene with another track is swapped in, and
// only then: a track stopped by hand stays stopped until the next such swap.
TEST_F(AudioManagersTest, MusicFollowsTheScenesThatAreSwappedIn) {
  MusicManager* music = MusicManager::Instance();
  music->followScenes = true;
  eng::Engine& engine = eng::Engine::Get();
  for (const char* scene : {Define::SCENE_TITLE, Define::SCENE_GAME, Define::SCENE_SPLASH}) {
    // Empty builders are enough, because only the name of the scene swapped in decides the track.
    engine.RegisterScene(scene, [](eng::Node*) {});
  }
  // Asks whether music is playing before it reads the clip, and returns an empty name when it is
  // not.
  auto current = [] { return eng::GetAudio().MusicPlaying() ? eng::GetAudio().CurrentMusic()->name : std::string(); };
  engine.LoadSceneAsync(Define::SCENE_TITLE);
  Seconds(0.1);
  EXPECT_EQ(current(), "Bgm1");
  engine.LoadSceneAsync(Define::SCENE_GAME);
  Seconds(0.1);
  EXPECT_EQ(current(), "Bgm2");
  music->Stop(false);
  Seconds(0.5);
  EXPECT_EQ(current(), "");
  engine.LoadSceneAsync(Define::SCENE_GAME);  // the same scene again: no new track
  Seconds(0.1);
  EXPECT_EQ(current(), "");
  engine.LoadSceneAsync(Define::SCENE_SPLASH);  // no track of its own
  Seconds(0.1);
  EXPECT_EQ(current(), "");
  // The splash scene in between makes this a real change of scene, so the track starts again,
  // unlike the reload of the game scene above.
  engine.LoadSceneAsync(Define::SCENE_GAME);
  Seconds(0.1);
  EXPECT_EQ(current(), "Bgm2");
}

TEST_F(AudioManagersTest, VibrateOnlyWhenTheSwitchIsOn) {
  auto haptics = std::make_shared<RecordingHapticsSdk>();
  // Replaces the haptics service with a counter; the switch is read at each call, so no new
  // manager is needed.
  SFXManager::Instance()->haptics = haptics;
  GameData::Instance()->SetIsVibrationOn(false);
  SFXManager::Instance()->Vibrate();
  EXPECT_EQ(haptics->taps, 0);
  GameData::Instance()->SetIsVibrationOn(true);
  SFXManager::Instance()->Vibrate();
  EXPECT_EQ(haptics->taps, 1);
}

TEST_F(AudioManagersTest, EveryInteractableButtonClicksWithoutDeduplication) {
  SFXManager::Instance();
  auto* button = eng::Engine::Get().SceneRoot()->Add<eng::ui::Button>("btnAny");
  // Two clicks with no frame between them would count as a repeat for an ordinary effect, so the
  // expected two plays show that clicks bypass the window.
  button->Click();
  button->Click();
  EXPECT_EQ(PlayTimes("Button").size(), 2u);
  // A button that is not interactable must stay silent, so the count remains at two.
  button->interactable = false;
  button->Click();
  EXPECT_EQ(PlayTimes("Button").size(), 2u);
}

TEST_F(AudioManagersTest, AnimationSoundEventsPlayChainable) {
  SFXManager::Instance();
  auto* animated = eng::Engine::Get().SceneRoot()->Add<eng::Node>("animated");
  animated->Add<SFXAnimatorPlayer>();
  eng::AnimationClip clip;
  clip.name = "Burst";
  clip.length = 0.2f;
  // The two sounds are 0.05 s apart, inside the window in which a normal repeat is swallowed. The
  // third event lacks the PlaySound prefix and must not add a play.
  clip.Event(0.05f, "PlaySound:Merge").Event(0.1f, "PlaySound:Merge").Event(0.15f, "Other");
  animated->EnsureAnimator()->AddState(clip);
  animated->GetAnimator()->Play("Burst");
  Seconds(0.3);
  EXPECT_EQ(PlayTimes("Merge").size(), 2u);  // 0.05 s apart, both heard
}

}  // namespace
