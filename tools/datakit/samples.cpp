// The 25 sound samples (data\snd\<name>.raw) and their flags file
// (data\misc\wave.inf), made from code: tyre squeals, surfaces, scrapes and
// wind as seamless loops for the car sound, and short interface sounds.
#include <cmath>
#include <cstdio>
#include <functional>

#include "core/datafile.h"
#include "audio/sound.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/synth.h"

using namespace synth;

namespace {

// Builds each numbered sample as doubles from small generators, scales it to a chosen peak and
// stores it as raw 16-bit levels. WriteDefaultSounds goes through the numbers in order: MakeSample
// picks the generator, PeakOf the loudness and IsStereo the flag, so the three must agree about a
// number. The entries gathered on the way become the information file, written after the last
// sample. Fixed noise seeds keep the recipe the same from run to run.
constexpr int LOOP = 22050;  // loop length of the car sounds: 0.5 s
// The looped generators make this many samples beyond LOOP, 24255 in all, and hand the surplus to
// MakeLoop for the seam.
constexpr int FADE = 2205;

// A squeal: a tone that wavers around its pitch, over rough noise. Its pitch
// and the waver make whole cycles in the loop, so it repeats cleanly.
std::vector<double> Squeal(double pitch, double overtone, double noiseShare, uint32_t seed) {
  Noise noise(seed);
  Resonator band(pitch * 1.5, 900);
  std::vector<double> v(LOOP + FADE);
  for (int i = 0; i < (int)v.size(); ++i) {
    double t = i / RATE;
    // This is added to the phase, not the pitch. Dividing by 10 cancels the 10 Hz of the waver, so
    // the pitch swings by 2.5 percent: 1150 Hz moves about 29 Hz either way. In half a second that
    // makes 575 cycles of the tone and 5 of the waver.
    double waver = 0.025 * pitch / 10.0 * std::sin(TAU * 10.0 * t);
    double phase = TAU * pitch * t + waver;
    double tone = std::sin(phase) + 0.35 * std::sin(phase * overtone);
    v[i] = tone * (1 - noiseShare) + band.Step(noise.Next()) * 8 * noiseShare;
  }
  MakeLoop(v, FADE);
  return v;
}

// Filtered noise with a slow swell; crackle adds sparse clicks (gravel).
std::vector<double> Surface(double cutoff, double highCut, double crackle, double swell, uint32_t seed) {
  Noise noise(seed);
  LowPass low(cutoff);
  // Despite its name, highCut is the lower edge of what stays: Surface(1400, 120, ...) keeps
  // roughly the band from 120 to 1400.
  LowPass floor(highCut);
  std::vector<double> v(LOOP + FADE);
  for (int i = 0; i < (int)v.size(); ++i) {
    double t = i / RATE;
    double x = noise.Next();
    // One draw decides whether a click falls here and another gives its size; a crackle of 0.02
    // lets through only draws beyond 0.98. The click is added before the filters, so it takes on
    // the colour of the surface.
    if (crackle > 0 && std::fabs(noise.Next()) > 1 - crackle) x += 6 * noise.Next();
    double shaped = low.Step(x);
    shaped -= floor.Step(shaped);  // take away the rumble below highCut
    // At 2 Hz the swell makes exactly one cycle in the half-second loop, so the loudness meets
    // itself at the seam.
    v[i] = shaped * (1 + swell * std::sin(TAU * 2.0 * t));
  }
  MakeLoop(v, FADE);
  return v;
}

// Metal on tarmac: noise through a few ringing bands.
std::vector<double> Scrape(double scale, uint32_t seed) {
  Noise noise(seed);
  Resonator a(2300 * scale, 300), b(3700 * scale, 400), c(900 * scale, 500);
  std::vector<double> v(LOOP + FADE);
  for (double& x : v) {
    double n = noise.Next();
    // All three bands ring from the same noise value, so they sound as one scrape and not as three
    // layers.
    x = a.Step(n) + b.Step(n) * 0.8 + c.Step(n) * 0.6;
  }
  MakeLoop(v, FADE);
  return v;
}

// A two-tone horn; frequencies in whole multiples of 4 Hz loop in 0.25 s.
std::vector<double> Horn(double low, double high) {
  // No fade is needed here: in 0.25 s a tone of 400 Hz makes 100 cycles and one of 500 Hz makes
  // 125. A pitch that is not a multiple of 4 would click at each repeat.
  std::vector<double> v(LOOP / 2);
  for (int i = 0; i < (int)v.size(); ++i) {
    double t = i / RATE;
    v[i] = Saw(TAU * low * t, 8) + Saw(TAU * high * t, 8);
  }
  return v;
}

// Makes a mono sound whose pitch and loudness are functions of the time in seconds. One harmonic
// gives a plain sine, more give a saw.
std::vector<double> Tone(double seconds, const std::function<double(double)>& frequency,
                         const std::function<double(double)>& envelope, int harmonics) {
  std::vector<double> v(Samples(seconds));
  double phase = 0;
  for (int i = 0; i < (int)v.size(); ++i) {
    double t = i / RATE;
    // Adding up the phase step by step keeps the wave unbroken when the pitch changes, as in the
    // message sound's jump from 880 to 1320 Hz.
    phase += TAU * frequency(t) / RATE;
    v[i] = (harmonics > 1 ? Saw(phase, harmonics) : std::sin(phase)) * envelope(t);
  }
  return v;
}

// Rises in a straight line from 0 over attack seconds, while the exponential brings the level down
// to about 37 percent after each fall seconds.
double Decay(double t, double attack, double fall) { return std::fmin(1.0, t / attack) * std::exp(-t / fall); }

// A stereo run of notes, panned from left to right.
std::vector<double> Notes(const std::vector<double>& pitches, double step, double ring) {
  // The last note starts after all the steps and still gets its full ring: four notes at 0.12 with
  // a ring of 0.45 last 0.81 s. There must be at least one pitch, as the unsigned size would wrap
  // below zero.
  double length = step * (double)(pitches.size() - 1) + ring;
  std::vector<double> v(2 * (size_t)Samples(length));
  for (size_t n = 0; n < pitches.size(); ++n) {
    double pan = pitches.size() > 1 ? (double)n / (double)(pitches.size() - 1) : 0.5;
    int start = Samples(step * (double)n);
    // Each note is added on top of the earlier ones and runs to the end of the buffer, so the
    // notes overlap. The bound counts frames, half the number of values.
    for (int i = 0; start + i < (int)v.size() / 2; ++i) {
      double t = i / RATE;
      double x = (std::sin(TAU * pitches[n] * t) + 0.3 * std::sin(TAU * 2 * pitches[n] * t)) * Decay(t, 0.005, ring / 3);
      // The first note has weights 1 left and 0.5 right, the last 0.5 and 1; their sum stays 1.5
      // across the run.
      v[2 * (size_t)(start + i)] += x * (1 - 0.5 * pan);
      v[2 * (size_t)(start + i) + 1] += x * (0.5 + 0.5 * pan);
    }
  }
  return v;
}

std::vector<double> MakeSample(int number) {
  Noise noise(7000 + (uint32_t)number);
  switch (number) {
    case SND_SKID_ROAD_HEAVY_MAJOR: return Squeal(1150, 1.5, 0.3, 11);
    case SND_SKID_ROAD_HEAVY_MINOR: return Squeal(960, 1.5, 0.45, 12);
    case SND_SKID_ROAD_HEAVY_PRE: return Squeal(760, 2.0, 0.6, 13);
    case SND_SKID_ROAD_LIGHT: return Squeal(1420, 1.5, 0.4, 14);
    case SND_SKID_GRASS: return Surface(1400, 120, 0.0, 0.3, 21);
    case SND_SKID_DIRT: return Surface(2200, 150, 0.02, 0.2, 22);
    case SND_SKID_SAND: return Surface(6000, 900, 0.0, 0.15, 23);
    case SND_ROAD: return Surface(220, 30, 0.0, 0.1, 24);
    case SND_SCRAPE_HARD: return Scrape(1.0, 31);
    case SND_SCRAPE_SOFT: return Surface(600, 60, 0.05, 0.4, 32);
    case SND_WIND: return Surface(380, 40, 0.0, 0.35, 41);
    case SND_WIND_EXTERNAL: return Surface(800, 60, 0.0, 0.25, 42);
    case SND_DUMP_VALVE: return Surface(9000, 1500, 0.0, 0.1, 43);
    case SND_BUTTON_CLICK: {
      std::vector<double> v(Samples(0.012));
      // The click falls to about 37 percent every 90 samples, some 2 ms.
      for (int i = 0; i < (int)v.size(); ++i) v[i] = (std::sin(TAU * 2000 * i / RATE) + 0.4 * noise.Next()) * std::exp(-i / 90.0);
      return v;
    }
    case SND_MESSAGE:
      // The envelope below ramps over 4 ms at both ends, so the tone starts and stops without a
      // click.
      return Tone(0.16, [](double t) { return t < 0.07 ? 880.0 : 1320.0; },
                  [](double t) { return std::fmin(1.0, std::fmin(t, 0.16 - t) / 0.004); }, 1);
    case SND_SYS_MESSAGE:
      return Tone(0.1, [](double) { return 1047.0; }, [](double t) { return Decay(t, 0.003, 0.04); }, 1);
    case SND_INVALID_KEY:
      return Tone(0.15, [](double) { return 180.0; },
                  [](double t) { return std::fmin(1.0, std::fmin(t, 0.15 - t) / 0.005); }, 9);
    case SND_ERROR:
      // The pitch slides from 600 Hz down to 300 Hz over the 0.3 s.
      return Tone(0.3, [](double t) { return 600.0 - 1000.0 * t; }, [](double t) { return Decay(t, 0.005, 0.15); }, 5);
    case SND_WIN_RACE: return Notes({523.25, 659.25, 783.99, 1046.5}, 0.12, 0.45);
    case SND_FINISH_RACE: return Notes({783.99, 1046.5}, 0.15, 0.45);
    case SND_HORN1: return Horn(400, 500);
    case SND_HORN2: return Horn(352, 440);
    case SND_HORN3: return Horn(300, 380);
    case SND_HORN4: return Horn(500, 632);
    default: return Horn(252, 316);  // SND_HORN5
  }
}

// These are the two numbers MakeSample builds with Notes, the generator that interleaves two
// channels. Another sample made that way must be added here, or its flag will not match its data.
bool IsStereo(int number) { return number == SND_WIN_RACE || number == SND_FINISH_RACE; }

// Loud enough to hear, quiet enough for several to mix without clipping.
double PeakOf(int number) {
  if (number == SND_ROAD || number == SND_WIND || number == SND_WIND_EXTERNAL) return 9000;
  // This range test relies on the order of the sample numbers: a number inserted between the two
  // takes this peak as well.
  if (number >= SND_BUTTON_CLICK && number <= SND_FINISH_RACE) return 12000;
  return 10000;
}

}  // namespace

int WriteRawSample(const std::string& path, const std::vector<int16_t>& values) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  bool ok = true;
  for (int16_t v : values) {
    // The low byte goes first whatever the machine's own order: -2 becomes FE FF. The cast to
    // unsigned keeps the sign out of the shift.
    unsigned char bytes[2] = {(unsigned char)(v & 0xFF), (unsigned char)((uint16_t)v >> 8)};
    ok = ok && fwrite(bytes, 1, 2, f) == 2;
  }
  return (fclose(f) == 0 && ok) ? 1 : 0;
}

// Writes the count, then the flags and repeats of each entry. An entry carries no name or number,
// so its position alone ties it to its sample.
int WriteWaveInfo(const std::string& path, int version, const std::vector<WaveInfoEntry>& entries) {
  DataFile file;
  if (!file.Create(nullptr, path.c_str(), "QZWINF", 0, version)) return 0;
  file.WriteInt((int32_t)entries.size());
  for (const WaveInfoEntry& e : entries) {
    file.WriteWord(e.flags);
    file.WriteWord(e.repeats);
  }
  return file.Close();
}

// Stops at the first failure with the path in error, leaving the files written so far. The snd and
// misc folders must already exist, since opening a file does not create them.
int WriteDefaultSounds(const std::string& data, std::string* error) {
  std::vector<WaveInfoEntry> entries;
  for (int i = 0; i < SOUND_SAMPLE_COUNT; ++i) {
    std::string path = data + "/snd/" + SoundSampleNames[i] + ".raw";
    if (!WriteRawSample(path, ToLevels(MakeSample(i), PeakOf(i)))) {
      *error = "cannot write " + path;
      return 0;
    }
    entries.push_back({IsStereo(i) ? SAMPLE_STEREO : 0, 1});
  }
  std::string info = data + "/misc/wave.inf";
  if (!WriteWaveInfo(info, 247, entries)) {
    *error = "cannot write " + info;
    return 0;
  }
  return 1;
}
