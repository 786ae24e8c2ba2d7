// Car sound: every car carries a synthesised engine and sample and waveform
// voices for tyres, scrapes, wind, horn, turbo and transmission.
//
// The engine is not a recording: each cylinder firing starts a pressure
// pulse shaped by the engine's pulse curve, the pulses drive a small
// mass-spring network per exhaust pipe, and the motion of the network's last
// mass is the engine sound. UpdateCarSound adds n frames of one car into the
// dry mix (vehicle/carsoundmix.h) that the race view mixes.
#pragma once
#include <cstdint>

#include "audio/sampledcurve.h"
#include "audio/sound.h"

// Factor on every car's sound: 1.15^level x 0.06109855 (level 0..20 of
// "Vol Car "; 20 gives 1.0).
extern float CarVolume;
void SetCarVolume(float level);

constexpr int ENGINE_PULSE_MAX = 12;
constexpr int PIPE_INPUTS = 12;
constexpr int PIPE_CHAIN_MASSES = 6;
constexpr int PIPE_DELAY_FRAMES = 64;
constexpr int SKID_SOUND_TYPES = 8;

// One mass of the pipe network.
struct PipeMass {
  float velocity, position, force, spare;
};

// One exhaust pipe: per cylinder input the value a pulse writes, the drive
// point it makes and two masses; then the pipe's chain of six masses.
struct PipeBlock {
  struct Input {
    float value, drive;
    PipeMass first, second;
  } inputs[PIPE_INPUTS];
  PipeMass chain[PIPE_CHAIN_MASSES];
};

// A pressure pulse of one firing: its own perturbed copy of the pulse curve
// and where it is.
struct EnginePulse {
  SampledCurve curve;
  int32_t segment;
  int32_t counter;   // frames since the firing
  int32_t block;     // pipe 0 or 1
  int32_t input;
};

struct CarSound {
  int32_t nextFiring;          // frame of the next firing within the block
  int32_t cylinderCounter;
  float previousFrequency;     // Hz, 33 at construction
  float previousVolume, previousLeft, previousRight, previousSamplesPerRadian;
  PipeBlock pipes[2];
  int32_t delayIndex;          // 0-63
  float delay[PIPE_DELAY_FRAMES];  // the second pipe's delay line
  Voice skid[SKID_SOUND_TYPES][2];  // left and right side
  Voice scrapeSoft[2], scrapeHard[2];
  Voice wind, windExternal, dumpValve;
  Voice horns[5];
  Voice turbo, engineWave, transmission;  // spare1 the previous rate, spare2 the filter state
  int32_t currentHorn;         // -1 none
  int32_t pulseCount;
  EnginePulse pulses[ENGINE_PULSE_MAX];

  // All zero, previous frequency 33, every voice given its sample.
  static CarSound* Create();
  static void Destroy(CarSound* sound);
};

class Car;

// Adds n frames of the car's sound to the dry mix. listener: the camera
// belongs to this car (no distance, pan or Doppler); cockpit: the view is
// inside a car; silent: the car is not heard but its voices move on.
void UpdateCarSound(Car* car, int n, int listener, int cockpit, int silent);

// The listener geometry of a car heard from the camera: level, Doppler
// factor and pan (-1 left .. 1 right). Positions in metres.
struct CarHearing {
  float level, doppler, pan;
};
CarHearing HearCar(const float carPosition[3], const float carVelocity[3], int silent);

// The firing frequency of an engine in Hz: cylinders x speed / 2 pi, halved
// for four-stroke engines (all but racing karts), times the Doppler factor.
float FiringFrequency(int cylinders, float engineSpeed, int kart, float doppler);

// Sample and waveform voices into the dry mix, behind the voice gate.
void RenderSampleVoice(int n, Voice* voice, float volume, float left, float right);
void RenderWaveVoice(int n, Voice* voice, float filter, int tableLength, const int32_t* table, float rate,
                     float volume, float left, float right);

// The firing order of mode 0-3 for cylinder counter k: pipe and input.
void FiringPipe(int mode, int k, int* pipe, int* input);
void SynthesiseEngineSound(CarSound* cs, int n, int mode, int pipeCount, float frequency, float volume, float left,
                           float right, float strength, float timeScale, const SampledCurve& curve,
                           float samplesPerRadian, int cylinders, int32_t* counter, const uint16_t* seeds,
                           float variation, float misfire, float doppler, float K, float M, float D, float G);
void StartEnginePulse(EnginePulse* pulse, int block, int input, float strength, float timeScale,
                      const SampledCurve& curve, float variation, uint16_t seed, float doppler);
// 1 when the pulse has ended; else writes its value to its input.
int StepEnginePulse(EnginePulse* pulse, CarSound* cs);
