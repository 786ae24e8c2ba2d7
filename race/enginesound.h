// The engine-sound mix of the race view: every car's engine, wind, horn and
// tyre noise mixed into the sound output's ring ahead of its play position,
// with eight echo delay lines for the in-car sound.
#pragma once
#include <cstdint>
#include <vector>

constexpr int ECHO_LINE_COUNT = 8;
constexpr int SOUND_MIX_FRAMES = 8192;

// One echo delay line: a ring of stereo frames and its two gains.
struct EchoLine {
  int length = 0;                 // frames
  int position = 0;
  float gainLeft = 0.0f, gainRight = 0.0f;
  std::vector<float> samples;     // 2 x length

  void Create(int frames, float left, float right);
};

// The dry mix and the two echo scratch buffers (stereo floats).
extern float DryMixBuffer[2 * SOUND_MIX_FRAMES];
extern float EchoScratch[2][2 * SOUND_MIX_FRAMES];
void ClearEngineMixBuffers();

struct RaceView;
// Mixes the cars' engine sounds of this frame into the sound ring.
void MixEngineSounds(RaceView* view, int inCar, int engineRunning);
