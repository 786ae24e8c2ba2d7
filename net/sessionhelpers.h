// Small helpers of the multiplayer session: race lengths and the track code.
#pragma once

// Laps of the race settings' length code: 1..100 as they are, 101..190 give
// code x 10 - 900, otherwise 0.
int SettingsLapCount();
// Hours of a timed race: codes 191..238 give code - 190, otherwise 0.
int SettingsHourCount();
// The short code of the chosen track, "%c%c%d%c": the first two letters of
// the track name upper-cased ('X' for a missing one), the configuration and
// 'R' when reversed. The buffer holds at least 16 bytes.
void TrackConfigCode(char* out);
