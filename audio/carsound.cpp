/*
 * Keeps the factor on car sounds; each level step adds 15 percent.
 */
#include "audio/carsound.h"

#include <cmath>

float CarVolume = 1.0f;

void SetCarVolume(float level) { CarVolume = (float)(std::pow(1.15, (double)level) * 0.06109855); }
