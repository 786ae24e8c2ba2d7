// The engine-sound mix of the race view: once a frame the cars around the
// listener are synthesised into a float dry mix, an eight-line echo that
// depends on where the listening car is across the road is run over it, and
// the sum is added into the sound output's ring ahead of its play position.
#pragma once
#include <cstdint>
#include <vector>

#include "core/fixedmath.h"
#include "vehicle/carsoundmix.h"

constexpr int ECHO_LINE_COUNT = 8;
constexpr int ECHO_BLOCK_FRAMES = 256;
constexpr int AUDIBLE_CAR_COUNT = 4;

// One echo delay line: a ring of stereo float frames, its two gains and the
// low-pass state of what returns from it.
struct EchoLine {
  float gainLeft = 0.0f, gainRight = 0.0f;
  int position = 0;                // frame index of the next write
  int length = 0;                  // frames
  float lowLeft = 0.0f, lowRight = 0.0f;
  std::vector<float> samples;      // 2 x length, left and right

  void Create(int frames, float left, float right);
};

// round(267.27274 x 120^(k/8)), k = 1..8: 11 ms to 727 ms.
extern const int EchoLineLengths[ECHO_LINE_COUNT];

// The echo's return, frame i for ring frame SoundRingPosition + i, as the
// dry mix (vehicle/carsoundmix.h) that the car sound adds into.
extern float EchoReturnBuffer[2 * SOUND_MIX_FRAMES];
void ClearEngineMixBuffers();

class Car;
struct RaceView;

// The echo lines' gains from the listening car's place across the road (its
// path node's echo table) and the pan of the road's direction in view space.
void SetEchoGains(EchoLine lines[ECHO_LINE_COUNT], const Car* listener, const FixedMatrix& viewAxes);
// The gains from the car's lateral place p (0 left .. 1 right across the
// road), the node's 128-byte echo table and the pan x (-1 left .. 1 right).
void SetEchoGainsAt(EchoLine lines[ECHO_LINE_COUNT], float p, const uint8_t table[128], float panX);
// The echo over frames 0..n-1 of the dry mix: adds what returns from the
// lines into the echo-return buffer and feeds the lines.
void RunEchoLines(EchoLine lines[ECHO_LINE_COUNT], int n);
// Adds frames 0..n-1 of the dry mix and the echo return into the ring from
// ring frame `from`, saturating at +-32767; the ring frame after the last.
int AddMixToRing(int from, int n);

// The frame's engine sounds: the cars from the listener outward (the
// viewed car first with inCar), the four nearest active ones heard; then
// the echo and the ring, ahead of the play position only.
void MixEngineSounds(RaceView* view, int inCar, int engineRunning);
