/*
 * Keeps the mix state that car voices share and smooths a load factor that falls once more than
 * eight loud voices are counted.
 */
#include "vehicle/carsoundmix.h"

float DryMixBuffer[2 * SOUND_MIX_FRAMES];
float SoundLoadFactor = 1.0f;
int AudibleVoiceCount = 0;
SoundListener CarSoundListener;

void ResetSoundLoad() {
  SoundLoadFactor = 1.0f;
  AudibleVoiceCount = 0;
}

void UpdateSoundLoad() {
  float target = 1.0f - (float)(AudibleVoiceCount - 8) / 56.0f;
  if (target < 0.1f) target = 0.1f;
  if (target > 1.0f) target = 1.0f;
  SoundLoadFactor = 0.333f * target + 0.666f * SoundLoadFactor;
  AudibleVoiceCount = 0;
}
