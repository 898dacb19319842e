// The two music loops: a chord progression with pad, bass, arpeggio, melody and soft drums. Every
// part is written on a beat grid and rendered into a looping track, so tails that run past the
// last bar wrap round to the first and the loop has no seam.
#include <vector>

#include "tools/sfxgen/sounds.h"

namespace sfx {
namespace {

// Times count in beats from the start of the song, not of the bar: beat 4 opens the second bar.
struct MelodyNote {
  double beat, beats;
  int midi;
};

// The number of chords sets the length of the loop. A chord needs at least one note, since Render
// reads chord[0] and takes indexes modulo its size.
struct Song {
  double bpm;
  std::vector<std::vector<int>> chords;  // one chord a bar (4/4)
  std::vector<MelodyNote> melody;
  bool lively;
};

Envelope Env(double attack, double decay, double sustain, double release) {
  Envelope e;
  e.attack = attack;
  e.decay = decay;
  e.sustain = sustain;
  e.release = release;
  return e;
}

void Kick(Track& t, double at, double amp) {
  t.Tone(at, 0.0, 120, 42, Wave::Sine, amp, Pluck(0.2, 0.001));
  t.Noise(at, 0.0, amp * 0.15, Pluck(0.01, 0.0005), 200, 3000);
}

void Snare(Track& t, double at, double amp) {
  t.Noise(at, 0.0, amp, Pluck(0.14, 0.001), 900, 6000, 3000);
  t.Tone(at, 0.0, 200, 160, Wave::Triangle, amp * 0.6, Pluck(0.07, 0.001));
}

void Hat(Track& t, double at, double amp, double decay) { t.Noise(at, 0.0, amp, Pluck(decay, 0.0008), 7000, 14000); }

Track Render(const Song& song) {
  // At 90 bpm a beat is 0.667 s and a bar 2.667 s, so eight chords make a loop of 21.33 s.
  const double beat = 60.0 / song.bpm;
  const double bar = beat * 4;
  const int bars = static_cast<int>(song.chords.size());
  Track t(bar * bars, true);

  for (int b = 0; b < bars; ++b) {
    const std::vector<int>& chord = song.chords[b];
    const double start = b * bar;

    // Pad: the chord held over the bar, fading in and out gently.
    for (int n : chord) {
      // Hold plus release is 0.45 s longer than the bar, so each pad fades under the start of the
      // next chord, and the last one under the first bar.
      t.Tone(start, bar - 0.25, Note(n), Note(n), Wave::Triangle, song.lively ? 0.035 : 0.05,
             Env(0.35, 0.4, 0.8, 0.7), 4.5, 0.002);
    }

    // Bass on the chord's root, two octaves down.
    const int root = chord[0] - 24;
    if (song.lively) {
      for (int i = 0; i < 8; ++i) {
        // The third and seventh eighth notes jump up an octave. The bass follows the first number
        // of the chord, whatever its role: {61, 64, 69} gives 37 and 49.
        int n = (i % 4 == 2) ? root + 12 : root;
        t.Tone(start + i * beat / 2, beat * 0.3, Note(n), Note(n), Wave::Triangle, 0.26, Env(0.004, 0.1, 0.5, 0.05));
        t.Tone(start + i * beat / 2, beat * 0.3, Note(n), Note(n), Wave::Sine, 0.18, Env(0.004, 0.1, 0.5, 0.05));
      }
    } else {
      t.Tone(start, beat * 1.4, Note(root), Note(root), Wave::Sine, 0.32, Env(0.01, 0.4, 0.6, 0.2));
      // The second half of the bar moves up seven semitones, a fifth: a chord on 60 has the bass
      // notes 36 and 43.
      t.Tone(start + beat * 2, beat * 1.4, Note(root + 7), Note(root + 7), Wave::Sine, 0.26, Env(0.01, 0.4, 0.6, 0.2));
    }

    // Arpeggio over the chord, an octave up.
    if (song.lively) {
      static const int pattern[] = {0, 1, 2, 1};
      for (int i = 0; i < 16; ++i) {
        int n = chord[pattern[i % 4] % chord.size()] + 12;
        // A pluck of 0.103 s fits within a sixteenth, 0.129 s at 116 bpm, so the notes stay apart.
        t.Tone(start + i * beat / 4, 0.0, Note(n), Note(n), Wave::Square, 0.045, Pluck(0.09));
      }
    } else {
      static const int pattern[] = {0, 1, 2, 3, 2, 1, 2, 3};
      for (int i = 0; i < 8; ++i) {
        // The pattern reaches index 3, so a chord of three notes would wrap to its first note; the
        // menu chords all have four.
        int n = chord[pattern[i] % chord.size()] + 12;
        t.Tone(start + i * beat / 2, 0.0, Note(n), Note(n), Wave::Bell, 0.09, Pluck(0.35));
      }
    }

    // Drums.
    for (int i = 0; i < 4; ++i) {
      double at = start + i * beat;
      if (song.lively) {
        Kick(t, at, 0.45);
        if (i % 2 == 1) Snare(t, at, 0.2);
        Hat(t, at + beat / 2, 0.08, 0.07);
        Hat(t, at, 0.04, 0.025);
      } else {
        if (i % 2 == 0) Kick(t, at, 0.32);
        Hat(t, at + beat / 2, 0.035, 0.035);
      }
    }
  }

  for (const MelodyNote& m : song.melody) {
    // Held for 85% of the written length. In the calm song a one-beat note at 90 bpm is held for
    // 0.567 s, and its 0.35 s release runs into the next note.
    double at = m.beat * beat, hold = m.beats * beat * 0.85;
    if (song.lively) {
      t.Tone(at, hold, Note(m.midi), Note(m.midi), Wave::Square, 0.09, Env(0.005, 0.08, 0.6, 0.08), 5.5, 0.003);
      t.Tone(at, hold, Note(m.midi + 12), Note(m.midi + 12), Wave::Sine, 0.03, Env(0.005, 0.08, 0.5, 0.08));
    } else {
      t.Tone(at, hold, Note(m.midi), Note(m.midi), Wave::Bell, 0.16, Env(0.01, 0.3, 0.55, 0.35), 5, 0.003);
    }
  }
  // Must follow the last part, as it scales the whole mix: until then only the ratios between the
  // levels matter. The peak ends at about 0.316 of full scale.
  t.Normalize(-10.0);
  return t;
}

Track MenuLoop() {
  Song song;
  song.bpm = 90;
  song.lively = false;
  // Cmaj7 Am7 Fmaj7 G, twice.
  std::vector<std::vector<int>> four = {{60, 64, 67, 71}, {57, 60, 64, 67}, {53, 57, 60, 64}, {55, 59, 62, 67}};
  song.chords = four;
  song.chords.insert(song.chords.end(), four.begin(), four.end());
  // The melody fills the 32 beats of the eight bars; a note placed later would wrap round to the
  // start.
  song.melody = {
      {0, 1, 76},    {1, 1, 79},    {2, 0.5, 81},  {2.5, 1.5, 79}, {4, 1, 76},    {5, 1, 72},    {6, 2, 74},
      {8, 1, 72},    {9, 0.5, 74},  {9.5, 0.5, 76}, {10, 2, 81},   {12, 1.5, 79}, {13.5, 0.5, 74}, {14, 2, 74},
      {16, 1, 76},   {17, 1, 79},   {18, 1, 84},   {19, 0.5, 83}, {19.5, 0.5, 81}, {20, 1.5, 79}, {21.5, 0.5, 76},
      {22, 2, 72},   {24, 1, 81},   {25, 1, 79},   {26, 1, 77},   {27, 1, 76},   {28, 2, 74},   {30, 1, 71},
      {31, 1, 74},
  };
  return Render(song);
}

Track GameLoop() {
  Song song;
  song.bpm = 116;
  song.lively = true;
  // D A Bm G, twice, ending on A to lead back round.
  std::vector<std::vector<int>> four = {{62, 66, 69}, {61, 64, 69}, {59, 62, 66}, {59, 62, 67}};
  song.chords = four;
  song.chords.insert(song.chords.end(), four.begin(), four.end());
  // Has to come after the insert, so that only the second time round ends on A.
  song.chords.back() = {61, 64, 69};
  song.melody = {
      {0, 0.5, 81},   {0.5, 0.5, 78},  {1, 0.5, 81},   {1.5, 0.5, 83},  {2, 1, 81},     {3, 1, 78},
      {4, 0.5, 76},   {4.5, 0.5, 78},  {5, 0.5, 76},   {5.5, 0.5, 73},  {6, 2, 76},     {8, 0.5, 78},
      {8.5, 0.5, 81}, {9, 1, 83},      {10, 1, 86},    {11, 1, 83},     {12, 1.5, 81},  {13.5, 0.5, 78},
      {14, 1, 76},    {15, 1, 74},     {16, 0.5, 86},  {16.5, 0.5, 85}, {17, 0.5, 83},  {17.5, 0.5, 81},
      {18, 1, 78},    {19, 1, 81},     {20, 0.5, 76},  {20.5, 0.5, 76}, {21, 0.5, 78},  {21.5, 0.5, 81},
      {22, 2, 85},    {24, 1, 83},     {25, 0.5, 81},  {25.5, 0.5, 78}, {26, 1, 74},    {27, 1, 78},
      {28, 2, 76},    {30, 1, 73},     {31, 1, 76},
  };
  return Render(song);
}

}  // namespace

std::vector<Sound> Music() { return {{"Bgm1", MenuLoop}, {"Bgm2", GameLoop}}; }

}  // namespace sfx
