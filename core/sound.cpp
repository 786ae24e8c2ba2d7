/*
 * Drives no audio device: start-up reports success, pausing sets only a flag, and PlaySample just
 * overwrites LastPlayedSample with its arguments.
 */
#include "core/sound.h"

int SoundPaused = 0;

int InitSound() { return 1; }
int LoadSoundSamples() { return 1; }
void UpdateSound() {}
void CloseSound() {}
void SyncMixPosition() {}
PlayedSample LastPlayedSample = {-1, 0.0f, 0.0f};

void PlaySample(int sample, float left, float right) { LastPlayedSample = PlayedSample{sample, left, right}; }
void PauseSoundOutput() { SoundPaused = 1; }
void StartSoundOutput() { SoundPaused = 0; }
