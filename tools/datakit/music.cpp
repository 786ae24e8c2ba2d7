// The music: short pieces played by a small synthesiser (drums, bass, pads
// and an arpeggio), encoded as Ogg Vorbis into data\ogg, and the radio file
// that puts them on channels. "entry" plays at every start.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/music.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/synth.h"

using namespace synth;

namespace {

struct Chord {
  int root;    // MIDI note
  bool minor;
};

struct Piece {
  const char* name;
  double bpm;
  std::vector<Chord> chords;  // one a bar
  bool fourOnFloor;           // a kick on every beat
  double leadLevel;
  uint32_t seed;
};

double NoteFrequency(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// A naive sawtooth; the filters after it take the edge off.
double SawWave(double phase) { return 2.0 * (phase - std::floor(phase)) - 1.0; }

struct Mix {
  std::vector<double> left, right;
  explicit Mix(int frames) : left((size_t)frames), right((size_t)frames) {}
  // Adds a sound of length values starting at a frame, panned (0 left, 1
  // right); make(i) gives its i-th value.
  template <typename Make>
  void Add(int start, int length, double pan, Make make) {
    int end = std::min(start + length, (int)left.size());
    double* l = left.data();
    double* r = right.data();
    for (int at = std::max(start, 0); at < end; ++at) {
      double x = make(at - start);
      l[at] += x * (1 - pan);
      r[at] += x * pan;
    }
  }
};

void Kick(Mix& mix, int start) {
  double phase = 0;
  mix.Add(start, Samples(0.25), 0.5, [&](int i) {
    double t = i / RATE;
    phase += TAU * (45 + 110 * std::exp(-t / 0.03)) / RATE;
    return std::sin(phase) * std::exp(-t / 0.09) * 0.9;
  });
}

void Snare(Mix& mix, int start, Noise& noise) {
  LowPass tone(5000);
  mix.Add(start, Samples(0.2), 0.45, [&](int i) {
    double t = i / RATE;
    return (tone.Step(noise.Next()) * 0.6 + std::sin(TAU * 185 * t) * 0.3) * std::exp(-t / 0.06);
  });
}

void HiHat(Mix& mix, int start, Noise& noise, double level) {
  LowPass below(7000);
  double fall = std::exp(-1.0 / (RATE * 0.012)), envelope = level;
  mix.Add(start, Samples(0.05), 0.65, [&](int) {
    double n = noise.Next();
    double x = (n - below.Step(n)) * envelope;
    envelope *= fall;
    return x;
  });
}

void Note(Mix& mix, int start, double seconds, double note, double level, double pan, double cutoff,
          double attack, double release) {
  LowPass filter(cutoff);
  const double frequency = NoteFrequency(note);
  const double fall = std::exp(-4.0 / (release * RATE));
  const int held = Samples(seconds);
  double tail = 1.0;
  mix.Add(start, held + Samples(release), pan, [&](int i) {
    double t = i / RATE;
    double envelope = std::fmin(1.0, t / attack);
    if (i >= held) envelope *= (tail *= fall);
    return filter.Step(SawWave(frequency * t) + 0.5 * SawWave(frequency * 1.003 * t)) * envelope * level;
  });
}

std::vector<float> Render(const Piece& piece) {
  const double beat = 60.0 / piece.bpm;
  const int bars = (int)piece.chords.size();
  const double seconds = bars * 4 * beat + 1.0;
  Mix mix(Samples(seconds));
  Noise noise(piece.seed);
  for (int bar = 0; bar < bars; ++bar) {
    const Chord& chord = piece.chords[(size_t)bar];
    const int third = chord.minor ? 3 : 4;
    const double barStart = bar * 4 * beat;
    // Pad: the chord held through the bar, spread across the sides.
    const int pad[3] = {chord.root + 12, chord.root + 12 + third, chord.root + 19};
    for (int k = 0; k < 3; ++k)
      Note(mix, Samples(barStart), 4 * beat, pad[k], 0.09, 0.25 + 0.25 * k, 1800, 0.3, 0.6);
    for (int b = 0; b < 4; ++b) {
      const int at = Samples(barStart + b * beat);
      if (piece.fourOnFloor || b % 2 == 0) Kick(mix, at);
      if (b % 2 == 1) Snare(mix, at, noise);
      HiHat(mix, at, noise, 0.25);
      HiHat(mix, Samples(barStart + (b + 0.5) * beat), noise, 0.15);
      // Bass in eighths on the root, a fifth on the off-beat of beat 4.
      Note(mix, at, beat * 0.4, chord.root - 12, 0.35, 0.5, 500, 0.005, 0.08);
      Note(mix, Samples(barStart + (b + 0.5) * beat), beat * 0.4, chord.root - 12 + (b == 3 ? 7 : 0), 0.3,
           0.5, 500, 0.005, 0.08);
      // Arpeggio in sixteenths over the chord's tones.
      const int tones[4] = {chord.root + 24, chord.root + 24 + third, chord.root + 31, chord.root + 36};
      for (int s = 0; s < 4; ++s) {
        int pick = (int)((noise.Next() + 1.0) * 2.0) & 3;
        Note(mix, Samples(barStart + (b + s * 0.25) * beat), beat * 0.15, tones[pick], piece.leadLevel, 0.3,
             3500, 0.003, 0.1);
      }
    }
  }
  // Fade in and out, then scale to a comfortable peak.
  const int frames = (int)mix.left.size();
  const int fade = Samples(0.4);
  double peak = 1e-9;
  for (int i = 0; i < frames; ++i) {
    double g = std::fmin(1.0, std::fmin((double)i, (double)(frames - 1 - i)) / fade);
    mix.left[(size_t)i] *= g;
    mix.right[(size_t)i] *= g;
    peak = std::fmax(peak, std::fmax(std::fabs(mix.left[(size_t)i]), std::fabs(mix.right[(size_t)i])));
  }
  std::vector<float> out(2 * (size_t)frames);
  for (int i = 0; i < frames; ++i) {
    out[2 * (size_t)i] = (float)(mix.left[(size_t)i] / peak * 0.7);
    out[2 * (size_t)i + 1] = (float)(mix.right[(size_t)i] / peak * 0.7);
  }
  return out;
}

const Piece& EntryPiece() {
  static const Piece piece = {"entry", 100, {{57, true}, {53, false}, {48, false}, {55, false}}, false, 0.10, 101};
  return piece;
}

const std::vector<Piece>& RadioPieces() {
  static const std::vector<Piece> pieces = {
      {"cruise", 96, {{50, true}, {46, false}, {53, false}, {48, false}}, false, 0.08, 201},
      {"overtake", 128, {{52, true}, {52, true}, {48, false}, {50, false}, {52, true}}, true, 0.12, 202},
      {"dusk", 110, {{55, false}, {52, true}, {48, false}, {50, false}}, false, 0.10, 203},
  };
  return pieces;
}

}  // namespace

int WriteDefaultMusic(const std::string& data, std::string* error) {
  std::vector<Piece> pieces = RadioPieces();
  pieces.insert(pieces.begin(), EntryPiece());
  int serial = 4100;
  for (const Piece& piece : pieces) {
    std::string path = data + "/ogg/" + piece.name + ".ogg";
    if (!WriteOggVorbis(path, Render(piece), 2, 44100, 0.0f, serial++)) {
      *error = "cannot write " + path;
      return 0;
    }
  }

  // Channel 0 plays on the menus; "Music Channel " starts at 3.
  const char names[4][MUSIC_CHANNEL_NAME] = {"Menus", "Easy", "Racing", "Everything"};
  RadioTrack tracks[3];
  memset(tracks, 0, sizeof tracks);
  const uint8_t weights[3][4] = {{2, 3, 0, 1}, {1, 0, 3, 1}, {1, 2, 1, 1}};
  for (int t = 0; t < 3; ++t) {
    snprintf(tracks[t].name, sizeof tracks[t].name, "%s", RadioPieces()[(size_t)t].name);
    memcpy(tracks[t].weights, weights[t], 4);
  }
  std::string radio = data + "/ogg/radio.rad";
  if (!WriteRadioFile(nullptr, radio.c_str(), 4, names, 3, tracks)) {
    *error = "cannot write " + radio;
    return 0;
  }
  return 1;
}
