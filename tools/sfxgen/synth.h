#pragma once
// A tiny additive synthesiser: oscillators with envelopes and pitch sweeps, filtered noise, mixed
// into a mono float buffer that is normalised and written as 16-bit PCM WAV.
#include <cstdint>
#include <string>
#include <vector>

namespace sfx {

inline constexpr int kRate = 44100;
inline constexpr double kPi = 3.14159265358979323846;

enum class Wave { Sine, Triangle, Square, Saw, Bell };

struct Envelope {
  double attack = 0.005, decay = 0.05, sustain = 0.7, release = 0.08;
  bool exponential = false;  // decay falls as exp(-5 t / decay) instead of a straight line
  // Level at time t of a note held for `hold` seconds (release follows the hold).
  double At(double t, double hold) const;
  // A note without sustain lasts through its decay even when held for less.
  double Held(double hold) const { return sustain <= 0 && hold < attack + decay ? attack + decay : hold; }
  double Length(double hold) const { return Held(hold) + release; }
};

// Envelope shortcut for plucked sounds: fast attack, exponential fall, no sustain.
Envelope Pluck(double decay, double attack = 0.003);

class Track {
 public:
  // A track of `seconds`; when looped, sounds running past the end wrap round to the start, so
  // the loop has no seam.
  Track(double seconds, bool loop);

  size_t Size() const { return samples_.size(); }
  double Seconds() const { return static_cast<double>(samples_.size()) / kRate; }

  // One note: frequency glides exponentially from f0 to f1 over the note's whole length.
  void Tone(double start, double hold, double f0, double f1, Wave wave, double amp, const Envelope& env,
            double vibratoHz = 0, double vibratoDepth = 0);
  // Noise through a band (one-pole high-pass then low-pass; 0 disables a side), with an envelope;
  // the low-pass cutoff may sweep from lp0 to lp1.
  void Noise(double start, double hold, double amp, const Envelope& env, double hp, double lp0, double lp1 = -1);

  // Scales so that the loudest sample sits at this level (dBFS).
  void Normalize(double dbfs);
  // Short fades at both ends (effects only; loops must not be faded).
  void FadeEdges(double seconds);
  bool WriteWav(const std::string& path) const;

 private:
  void Add(size_t index, double value);

  std::vector<double> samples_;
  bool loop_;
  uint32_t noiseSeed_ = 0x2545F491u;
};

// Equal-tempered frequency of a MIDI note number (69 = A4 = 440 Hz).
double Note(int midi);

}  // namespace sfx
