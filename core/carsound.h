// Car sound and sampled curves.
#pragma once

extern float CarVolume;
void SetCarVolume(float volume);
