// The tracks of the default data: their names, the configurations each has,
// the short code and per-track value a name stands for, and the short code
// of the chosen track as layout files and results name it.
#pragma once
#include <cstdint>

constexpr int AvailableTrackCount = 7;

// The index (0-6) of a track name (without case) with its per-track value
// and short code ("" for none); -1 with value 0 and code "" when unknown.
int FindTrackIndex(const char* name, int32_t* value, const char** code);
extern const char* const TrackNames[AvailableTrackCount];
// The configurations each track of the default data has (1-based numbers
// run 1 .. the count).
extern const int TrackConfigCounts[AvailableTrackCount];

// The short code of the chosen track, "%c%c%d%c": the first two letters of
// the track name upper-cased ('X' for a missing one), the configuration and
// 'R' when reversed. The buffer holds at least 16 bytes.
void TrackConfigCode(char* out);
