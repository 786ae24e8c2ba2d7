// Small sound-making helpers of the data kit: noise, filters, envelopes and
// oscillators at 44,100 values a second, all repeatable from their seeds.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

namespace synth {

constexpr double RATE = 44100.0;
constexpr double TAU = 6.283185307179586;

struct Noise {
  uint32_t state;
  explicit Noise(uint32_t seed) : state(seed ? seed : 1) {}
  // White noise in -1..1 (xorshift32).
  double Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (double)state / 2147483648.0 - 1.0;
  }
};

// One-pole low-pass at the cut-off frequency.
struct LowPass {
  double a, y = 0;
  explicit LowPass(double cutoff) : a(1.0 - std::exp(-TAU * cutoff / RATE)) {}
  double Step(double x) { return y += a * (x - y); }
};

// Two-pole resonator (band-pass) at a centre frequency.
struct Resonator {
  double b1, b2, gain, y1 = 0, y2 = 0;
  Resonator(double centre, double bandwidth) {
    double r = std::exp(-M_PI * bandwidth / RATE);
    b1 = 2 * r * std::cos(TAU * centre / RATE);
    b2 = -r * r;
    gain = 1 - r;
  }
  double Step(double x) {
    double y = gain * x + b1 * y1 + b2 * y2;
    y2 = y1;
    y1 = y;
    return y;
  }
};

inline int Samples(double seconds) { return (int)std::lround(seconds * RATE); }

// A band-limited-enough sawtooth from a few harmonics.
inline double Saw(double phase, int harmonics) {
  double v = 0;
  for (int k = 1; k <= harmonics; ++k) v += std::sin(phase * k) / k;
  return v * 0.6;
}

// Blends the last fade values into the first ones and drops them, so the
// sound loops without a click.
inline void MakeLoop(std::vector<double>& v, int fade) {
  int n = (int)v.size() - fade;
  for (int i = 0; i < fade; ++i) {
    double t = (double)i / fade;
    v[i] = v[i] * t + v[n + i] * (1 - t);
  }
  v.resize(n);
}

// Scales to the peak level (in 16-bit units) and rounds.
inline std::vector<int16_t> ToLevels(const std::vector<double>& v, double peak) {
  double top = 1e-9;
  for (double x : v) top = std::fmax(top, std::fabs(x));
  std::vector<int16_t> out(v.size());
  for (size_t i = 0; i < v.size(); ++i) out[i] = (int16_t)std::lround(v[i] / top * peak);
  return out;
}

}  // namespace synth
