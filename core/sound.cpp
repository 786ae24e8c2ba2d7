#include "core/sound.h"

int SoundPaused = 0;

int InitSound() { return 1; }
int LoadSoundSamples() { return 1; }
void UpdateSound() {}
void CloseSound() {}
void SyncMixPosition() {}
void PlaySample(int sample, float left, float right) {
  (void)sample;
  (void)left;
  (void)right;
}
void PauseSoundOutput() { SoundPaused = 1; }
void StartSoundOutput() { SoundPaused = 0; }
