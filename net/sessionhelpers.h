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

constexpr int TRACK_TABLE_SIZE = 7;
// The built-in track table, in table order.
extern const char* const TrackTableNames[TRACK_TABLE_SIZE];
// The index (0-6) of the track name in the table, compared without case,
// with its value and code when asked for; -1 (value 0, code none) when it is
// not there. The per-track values and codes come with the lock-step work.
int FindTrackIndex(const char* name, int* value = nullptr, const char** code = nullptr);
