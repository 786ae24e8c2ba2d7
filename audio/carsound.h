// Car sound and sampled curves.
#pragma once

// Factor on every car's sound: 1.15^level x 0.06109855 (level 0..20 of
// "Vol Car "; 20 gives 1.0).
extern float CarVolume;
void SetCarVolume(float level);
