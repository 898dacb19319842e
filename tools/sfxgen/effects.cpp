// The short sound effects, each a small recipe of tones and noise.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tools/sfxgen/sounds.h"

namespace sfx {
namespace {

// Builds an envelope for held sounds. The hold given to Tone or Noise counts from the start of the
// attack, so the release begins then even if the decay is unfinished; with zero sustain the hold
// is first stretched to attack plus decay.
Envelope Env(double attack, double decay, double sustain, double release, bool exponential = false) {
  Envelope e;
  e.attack = attack;
  e.decay = decay;
  e.sustain = sustain;
  e.release = release;
  e.exponential = exponential;
  return e;
}

// A bright two-part coin ping.
void CoinPing(Track& t, double at, double pitch, double amp) {
  // pitch multiplies the frequencies, so all three tones keep their intervals. The longest tone
  // starts 0.06 s in and lasts 0.003 + 0.3 + 0.01 s, so a ping needs 0.373 s of track after `at`.
  t.Tone(at, 0.0, Note(83) * pitch, Note(83) * pitch, Wave::Square, amp * 0.5, Pluck(0.07));
  t.Tone(at + 0.06, 0.0, Note(88) * pitch, Note(88) * pitch, Wave::Square, amp * 0.55, Pluck(0.3));
  t.Tone(at + 0.06, 0.0, Note(100) * pitch, Note(100) * pitch, Wave::Sine, amp * 0.2, Pluck(0.2));
}

// With a hold of 0.0, Pluck lasts for its attack, its decay and a 0.01 s release: the first tone
// takes 0.061 s of the 0.09 s track. Sound past the end of an unlooped track is dropped, so a
// longer decay needs a longer track.
Track Button() {
  Track t(0.09, false);
  t.Tone(0, 0.0, 1100, 1500, Wave::Sine, 0.8, Pluck(0.05, 0.001));
  t.Tone(0, 0.0, 2200, 2600, Wave::Triangle, 0.15, Pluck(0.02, 0.001));
  t.Noise(0, 0.0, 0.12, Pluck(0.008, 0.0005), 3000, 9000);
  return t;
}

Track Merge() {
  Track t(0.32, false);
  t.Tone(0.0, 0.0, Note(76), Note(79), Wave::Bell, 0.6, Pluck(0.12));
  t.Tone(0.07, 0.0, Note(83), Note(84), Wave::Bell, 0.7, Pluck(0.22));
  t.Tone(0.0, 0.1, 320, 640, Wave::Sine, 0.3, Env(0.005, 0.1, 0, 0.02));
  return t;
}

Track Block() {
  Track t(0.16, false);
  t.Tone(0, 0.0, 190, 80, Wave::Sine, 0.9, Pluck(0.12, 0.001));
  t.Noise(0, 0.0, 0.5, Pluck(0.04, 0.0005), 80, 1800, 500);
  return t;
}

Track DestroyBlock() {
  Track t(0.42, false);
  t.Noise(0, 0.0, 0.9, Pluck(0.28, 0.001), 200, 5000, 600);
  t.Tone(0, 0.0, 420, 110, Wave::Square, 0.35, Pluck(0.25, 0.001));
  t.Tone(0.03, 0.0, 1500, 1300, Wave::Bell, 0.18, Pluck(0.12));
  t.Tone(0.08, 0.0, 2100, 1900, Wave::Bell, 0.14, Pluck(0.1));
  return t;
}

Track EndDestroyBlock() {
  Track t(0.75, false);
  const int notes[] = {88, 91, 96, 100};
  for (int i = 0; i < 4; ++i) {
    t.Tone(i * 0.07, 0.0, Note(notes[i]), Note(notes[i]), Wave::Bell, 0.45, Pluck(0.4));
  }
  t.Noise(0, 0.3, 0.06, Env(0.05, 0.2, 0.5, 0.3), 6000, 12000);
  return t;
}

Track UseItem() {
  Track t(0.5, false);
  t.Tone(0, 0.3, 300, 1300, Wave::Triangle, 0.45, Env(0.02, 0.2, 0.6, 0.15));
  // Runs a fifth above the first glide: both climb by the same ratio over 0.45 s, 1.5 times apart
  // but for the 0.02 s lag.
  t.Tone(0.02, 0.3, 450, 1950, Wave::Sine, 0.25, Env(0.02, 0.2, 0.6, 0.15));
  t.Noise(0, 0.3, 0.35, Env(0.05, 0.2, 0.5, 0.15), 500, 800, 7000);
  return t;
}

Track ManyCoins() {
  Track t(1.15, false);
  const double times[] = {0.0, 0.07, 0.13, 0.22, 0.28, 0.37, 0.45, 0.52, 0.61, 0.7};
  const double pitch[] = {1.0, 1.06, 0.94, 1.12, 1.0, 0.89, 1.06, 1.19, 1.0, 1.12};
  // Each ping rings past the start of the next, so they add up in the buffer. The last starts at
  // 0.7 s and ends near 1.07 s, inside the track.
  for (int i = 0; i < 10; ++i) CoinPing(t, times[i], pitch[i], i % 2 ? 0.5 : 0.6);
  return t;
}

Track Coin() {
  Track t(0.42, false);
  CoinPing(t, 0, 1.0, 0.8);
  return t;
}

Track Best() {
  Track t(1.2, false);
  const int run[] = {72, 76, 79, 84};
  for (int i = 0; i < 4; ++i) {
    // Each run note lasts 0.06 s plus a 0.06 s release, overlapping the next by 0.02 s. The fourth
    // ends at 0.42 s, where the chord below comes in.
    t.Tone(i * 0.1, 0.06, Note(run[i]), Note(run[i]), Wave::Square, 0.3, Env(0.005, 0.05, 0.6, 0.06));
    t.Tone(i * 0.1, 0.06, Note(run[i] + 12), Note(run[i] + 12), Wave::Sine, 0.15, Env(0.005, 0.05, 0.6, 0.06));
  }
  for (int n : {72, 76, 79, 84}) {
    t.Tone(0.42, 0.35, Note(n), Note(n), Wave::Triangle, 0.3, Env(0.01, 0.2, 0.7, 0.4), 5.5, 0.004);
  }
  t.Tone(0.42, 0.3, Note(88), Note(88), Wave::Bell, 0.25, Env(0.005, 0.3, 0.4, 0.4));
  t.Noise(0.42, 0.3, 0.05, Env(0.01, 0.3, 0.3, 0.3), 7000, 14000);
  return t;
}

Track Fail() {
  Track t(1.1, false);
  const int notes[] = {67, 64, 60};
  for (int i = 0; i < 3; ++i) {
    // Hold and release add up to the 0.2 s step, so each note fades out just as the next begins,
    // and the third ends at 0.6 s, where the slide starts.
    t.Tone(i * 0.2, 0.12, Note(notes[i]), Note(notes[i]), Wave::Triangle, 0.5, Env(0.01, 0.1, 0.6, 0.08));
  }
  t.Tone(0.6, 0.25, Note(59), Note(52), Wave::Triangle, 0.5, Env(0.01, 0.2, 0.6, 0.25), 6, 0.01);
  t.Tone(0.6, 0.25, Note(47), Note(40), Wave::Sine, 0.35, Env(0.01, 0.2, 0.6, 0.25));
  return t;
}

Track Count() {
  Track t(0.16, false);
  t.Tone(0, 0.06, 660, 660, Wave::Sine, 0.8, Env(0.003, 0.03, 0.6, 0.08));
  t.Tone(0, 0.06, 1320, 1320, Wave::Sine, 0.15, Env(0.003, 0.03, 0.6, 0.06));
  return t;
}

Track CountEnd() {
  Track t(0.55, false);
  t.Tone(0, 0.3, 1320, 1320, Wave::Sine, 0.7, Env(0.003, 0.1, 0.7, 0.2));
  t.Tone(0, 0.3, 1980, 1980, Wave::Triangle, 0.15, Env(0.003, 0.1, 0.6, 0.2));
  return t;
}

Track Collision() {
  Track t(0.08, false);
  t.Tone(0, 0.0, 340, 220, Wave::Sine, 0.7, Pluck(0.05, 0.0008));
  t.Noise(0, 0.0, 0.45, Pluck(0.015, 0.0005), 1500, 6000);
  return t;
}

Track Popup() {
  Track t(0.22, false);
  // The hold ends during the decay: at 0.05 s the level is 1 - 0.5 * 0.045 / 0.08, about 0.72, and
  // the release falls from there, not from the sustain of 0.5.
  t.Tone(0, 0.05, 380, 950, Wave::Sine, 0.7, Env(0.005, 0.08, 0.5, 0.08));
  t.Tone(0.07, 0.0, Note(84), Note(84), Wave::Bell, 0.3, Pluck(0.12));
  t.Noise(0, 0.05, 0.12, Env(0.01, 0.05, 0.4, 0.05), 1200, 2000, 6000);
  return t;
}

Track Freeze() {
  Track t(0.95, false);
  const int notes[] = {96, 100, 103, 108};
  for (int i = 0; i < 4; ++i) {
    t.Tone(i * 0.06, 0.2, Note(notes[i]), Note(notes[i]), Wave::Sine, 0.25, Env(0.01, 0.2, 0.5, 0.45), 7, 0.006);
  }
  t.Noise(0, 0.45, 0.3, Env(0.02, 0.3, 0.4, 0.4), 5000, 12000, 8000);
  t.Tone(0, 0.0, 2400, 900, Wave::Triangle, 0.15, Pluck(0.2));
  return t;
}

Track Rocket() {
  Track t(0.8, false);
  t.Noise(0, 0.4, 0.7, Env(0.05, 0.3, 0.6, 0.3), 150, 500, 5000);
  t.Tone(0, 0.45, 160, 900, Wave::Saw, 0.25, Env(0.03, 0.3, 0.6, 0.2));
  t.Tone(0.55, 0.0, 120, 45, Wave::Sine, 0.6, Pluck(0.2));
  t.Noise(0.55, 0.0, 0.4, Pluck(0.15), 60, 1500, 300);
  return t;
}

Track Hammer() {
  Track t(0.6, false);
  t.Tone(0, 0.0, 140, 50, Wave::Sine, 0.9, Pluck(0.25, 0.001));
  t.Noise(0, 0.0, 0.7, Pluck(0.06, 0.0005), 300, 7000, 1500);
  // The three ringing tones are not whole multiples of one another, which sounds metallic, and the
  // higher ones die away sooner.
  t.Tone(0, 0.0, 523, 520, Wave::Sine, 0.18, Pluck(0.45));
  t.Tone(0, 0.0, 1247, 1240, Wave::Sine, 0.12, Pluck(0.3));
  t.Tone(0, 0.0, 2011, 2000, Wave::Sine, 0.07, Pluck(0.2));
  return t;
}

}  // namespace

// Nothing is rendered until main calls an entry's function. The names become file names, and the
// tournament scene plays "Count", "Count End" and "Destroy Block" by the same strings.
std::vector<Sound> Effects() {
  return {
      {"Button", Button},           {"Merge", Merge},         {"Block", Block},
      {"Destroy Block", DestroyBlock}, {"End Destroy Block 2", EndDestroyBlock}, {"Use Item", UseItem},
      {"Many Coins", ManyCoins},     {"Best", Best},           {"Fail", Fail},
      {"Count", Count},             {"Count End", CountEnd},  {"Collision", Collision},
      {"Coin", Coin},               {"Popup", Popup},         {"Freeze", Freeze},
      {"Rocket", Rocket},           {"Hammer", Hammer},
  };
}

}  // namespace sfx
