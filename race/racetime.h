// Race times in hundredths of a second as text: the one formatter.
#pragma once

// prefix, a separator (a blank when spaced), then m:ss.hh below an hour and
// h:mm:ss.hh from an hour; negative times count as 0. Writes at most size
// bytes.
void FormatRaceTime(char* out, int size, const char* prefix, int spaced, int hundredths);
