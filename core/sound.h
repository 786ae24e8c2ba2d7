// Sound output, samples and the voice mixer.
#pragma once

extern int SoundPaused;

int InitSound();
int LoadSoundSamples();
void UpdateSound();
void CloseSound();
void SyncMixPosition();
// Plays sample 0..24 on a free voice with the left and right volumes.
void PlaySample(int sample, float left, float right);
// The last PlaySample call (sample -1 before any), for tests.
struct PlayedSample {
  int sample;
  float left, right;
};
extern PlayedSample LastPlayedSample;
void PauseSoundOutput();
void StartSoundOutput();
