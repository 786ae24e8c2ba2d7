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
void PauseSoundOutput();
void StartSoundOutput();
