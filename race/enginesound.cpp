#include "race/enginesound.h"

#include <cstring>

#include "race/raceview.h"

float DryMixBuffer[2 * SOUND_MIX_FRAMES];
float EchoScratch[2][2 * SOUND_MIX_FRAMES];

void EchoLine::Create(int frames, float left, float right) {
  length = frames > 0 ? frames : 1;
  position = 0;
  gainLeft = left;
  gainRight = right;
  samples.assign((size_t)length * 2, 0.0f);
}

void ClearEngineMixBuffers() {
  memset(DryMixBuffer, 0, sizeof DryMixBuffer);
  memset(EchoScratch, 0, sizeof EchoScratch);
}

// The cars' voices come with the engine-sound work: until then the mix
// only follows the ring so that nothing is written twice.
void MixEngineSounds(RaceView* view, int inCar, int engineRunning) {
  (void)inCar;
  (void)engineRunning;
  if (!view) return;
}
