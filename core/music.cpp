/*
 * Keeps the music volume, 0.5 until set; values are stored unclamped.
 */
#include "core/music.h"

float MusicVolume = 0.5f;

void SetMusicVolume(float volume) { MusicVolume = volume; }
