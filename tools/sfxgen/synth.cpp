/*
 * Mixes oscillator tones and filtered noise into a buffer of doubles and writes it as a mono WAV.
 * Tone and Noise take their duration from the envelope's Length, scale each sample by Envelope::At
 * and pass it to Add, which sums it into samples_. Levels may go beyond 1.0 while mixing, so
 * Normalize belongs after the last sound, and WriteWav clamps whatever is still too loud. The
 * noise seed starts from the same constant in each track and runs on between Noise calls, so their
 * order affects the samples but a repeated recipe gives the same noise.
 */
#include "tools/sfxgen/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace sfx {
namespace {

double Oscillator(Wave wave, double phase) {
  double p = phase - std::floor(phase);
  switch (wave) {
    case Wave::Sine:
      return std::sin(2 * kPi * p);
    case Wave::Triangle:
      return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
    case Wave::Square:
      // A rounded square: softer than a hard edge and without harsh aliasing.
      return std::tanh(4 * std::sin(2 * kPi * p)) / std::tanh(4.0);
    case Wave::Saw: {
      // A few harmonics are enough for a bright but clean saw.
      double v = 0;
      for (int k = 1; k <= 6; ++k) v += std::sin(2 * kPi * p * k) / k;
      // The six terms add up to at most about 1.62, so the factor keeps the wave below 1.
      return v * 0.55;
    }
    case Wave::Bell:
      return std::sin(2 * kPi * p) * 0.7 + std::sin(2 * kPi * p * 2.0) * 0.2 + std::sin(2 * kPi * p * 3.01) * 0.1;
  }
  return 0;
}

void PutLe(std::ofstream& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

double Envelope::At(double t, double hold) const {
  if (t < 0) return 0;
  hold = Held(hold);
  auto held = [this](double u) {
    if (u < attack) return attack > 0 ? u / attack : 1.0;
    u -= attack;
    // After `decay` seconds exp(-5), under 1% of the fall, is left, and the level keeps nearing
    // the sustain after that.
    if (exponential) return sustain + (1.0 - sustain) * std::exp(-5.0 * u / decay);
    if (u < decay) return 1.0 - (1.0 - sustain) * (u / decay);
    return sustain;
  };
  if (t <= hold) return held(t);
  // The release starts from the level reached, so a note let go during its attack or decay does
  // not jump.
  double fromLevel = held(hold);
  double r = t - hold;
  if (r >= release || release <= 0) return 0;
  return fromLevel * (1.0 - r / release);
}

Envelope Pluck(double decay, double attack) {
  Envelope e;
  e.attack = attack;
  e.decay = decay;
  e.sustain = 0;
  e.release = 0.01;
  e.exponential = true;
  return e;
}

Track::Track(double seconds, bool loop)
    : samples_(static_cast<size_t>(std::llround(seconds * kRate)), 0.0), loop_(loop) {}

void Track::Add(size_t index, double value) {
  if (loop_) {
    samples_[index % samples_.size()] += value;
  } else if (index < samples_.size()) {
    samples_[index] += value;
  }
}

void Track::Tone(double start, double hold, double f0, double f1, Wave wave, double amp, const Envelope& env,
                 double vibratoHz, double vibratoDepth) {
  double length = env.Length(hold);
  auto first = static_cast<size_t>(std::max(0.0, start) * kRate);
  auto count = static_cast<size_t>(length * kRate);
  double phase = 0;
  double ratio = f1 / f0;
  for (size_t i = 0; i < count; ++i) {
    double t = static_cast<double>(i) / kRate;
    // Equal steps in time multiply the pitch equally: 320 to 640 Hz passes 452.5 Hz halfway. f0
    // must not be zero.
    double f = f0 * std::pow(ratio, std::min(1.0, t / length));
    if (vibratoDepth > 0) f *= 1.0 + vibratoDepth * std::sin(2 * kPi * vibratoHz * t);
    // Adding up the phase keeps the wave continuous while the frequency changes.
    phase += f / kRate;
    Add(first + i, Oscillator(wave, phase) * amp * env.At(t, hold));
  }
}

void Track::Noise(double start, double hold, double amp, const Envelope& env, double hp, double lp0, double lp1) {
  if (lp1 < 0) lp1 = lp0;
  double length = env.Length(hold);
  auto first = static_cast<size_t>(std::max(0.0, start) * kRate);
  auto count = static_cast<size_t>(length * kRate);
  double hpState = 0, lpState = 0;
  double hpA = hp > 0 ? 1.0 - std::exp(-2 * kPi * hp / kRate) : 0;
  for (size_t i = 0; i < count; ++i) {
    double t = static_cast<double>(i) / kRate;
    // Xorshift: the seed must never be zero, or it would stay zero.
    noiseSeed_ ^= noiseSeed_ << 13;
    noiseSeed_ ^= noiseSeed_ >> 17;
    noiseSeed_ ^= noiseSeed_ << 5;
    double x = static_cast<double>(noiseSeed_) / 4294967295.0 * 2 - 1;
    if (hp > 0) {
      hpState += hpA * (x - hpState);
      x -= hpState;
    }
    double lp = lp0 * std::pow(lp1 / lp0, std::min(1.0, t / length));
    if (lp > 0) {
      double a = 1.0 - std::exp(-2 * kPi * lp / kRate);
      lpState += a * (x - lpState);
      // The gain grows with the cutoff, from 1.25 at 1000 Hz to 3 at 8000 Hz.
      x = lpState * (1.0 + lp / 4000.0);
    }
    Add(first + i, x * amp * env.At(t, hold));
  }
}

void Track::Normalize(double dbfs) {
  double peak = 0;
  for (double s : samples_) peak = std::max(peak, std::fabs(s));
  if (peak <= 0) return;
  double gain = std::pow(10.0, dbfs / 20.0) / peak;
  for (double& s : samples_) s *= gain;
}

void Track::FadeEdges(double seconds) {
  // At most half the track, so the two fades never overlap; 0.002 s is 88 samples.
  auto n = std::min(samples_.size() / 2, static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < n; ++i) {
    double k = static_cast<double>(i) / static_cast<double>(n);
    samples_[i] *= k;
    samples_[samples_.size() - 1 - i] *= k;
  }
}

bool Track::WriteWav(const std::string& path) const {
  std::ofstream out(path, std::ios::binary);
  if (!out) {
    std::fprintf(stderr, "sfxgen: cannot write %s\n", path.c_str());
    return false;
  }
  const uint32_t dataBytes = static_cast<uint32_t>(samples_.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size leaves out the first 8 bytes of the 44-byte header, hence 36.
  PutLe(out, 36 + dataBytes, 4);
  out.write("WAVE", 4);
  out.write("fmt ", 4);
  PutLe(out, 16, 4);           // fmt chunk size
  PutLe(out, 1, 2);            // PCM
  PutLe(out, 1, 2);            // mono
  PutLe(out, kRate, 4);        // sample rate
  PutLe(out, kRate * 2, 4);    // byte rate
  PutLe(out, 2, 2);            // block align
  PutLe(out, 16, 2);           // bits per sample
  out.write("data", 4);
  PutLe(out, dataBytes, 4);
  for (double s : samples_) {
    // Without the clamp, a sample beyond full scale would not fit in 16 bits.
    double clamped = std::clamp(s, -1.0, 1.0);
    auto v = static_cast<int16_t>(std::lround(clamped * 32767.0));
    PutLe(out, static_cast<uint16_t>(v), 2);
  }
  return static_cast<bool>(out);
}

double Note(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

}  // namespace sfx
