// Where the cars' sounds are mixed: the float dry mix each car voice adds
// into, the sound load that gates quiet voices, and the listener they are
// heard from. The race view's engine-sound mix (race/enginesound.h) sets the
// listener, clears the mix and runs the echo and the ring over it.
#pragma once

#include "core/fixedmath.h"

// Frames of the scratch buffers: at most one less is mixed a call.
constexpr int SOUND_MIX_FRAMES = 22050;

// The dry mix that the car sound adds into: frame i for ring frame
// SoundRingPosition + i (stereo floats in 16-bit units).
extern float DryMixBuffer[2 * SOUND_MIX_FRAMES];

// The sound load: every car voice louder than 0.02 counts (the engine two),
// and voices are gated at 0.02 / SoundLoadFactor. 1.0 and 0 when a race view
// starts; UpdateSoundLoad once a frame eases the factor toward
// 1 - (count - 8) / 56 (0.1 to 1.0) and clears the count.
extern float SoundLoadFactor;
extern int AudibleVoiceCount;
void ResetSoundLoad();
void UpdateSoundLoad();

// Where the cars are heard from: the camera's position, its axes (rows
// right, up, forward, as ViewFrame holds them) and velocity, and the race
// camera kind (kind 2 hears cars at full level out to 16 m, others 3 m).
struct SoundListener {
  FixedVector position = {0, 0, 0};
  FixedMatrix axes = {{65536, 0, 0, 0, 65536, 0, 0, 0, 65536}};
  float velocity[3] = {0, 0, 0};
  int cameraKind = 3;
};
extern SoundListener CarSoundListener;
