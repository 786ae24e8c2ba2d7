/*
 * Holds the shared car volume, 1 until SetCarVolume stores another value as given.
 */
#include "core/carsound.h"

float CarVolume = 1.0f;

void SetCarVolume(float volume) { CarVolume = volume; }
