// The race's length: laps or hours, of the current race session's code and
// of the race settings' code.
#pragma once

// Race-length code: 0 practice; 1..100 laps; 101..190 code x 10 - 900 laps;
// 191..238 code - 190 hours; anything else neither.
int LapCountOfCode(int code);
int HourCountOfCode(int code);
// Of the current race session's code; 0 without one.
int RaceLapCount();
int RaceHourCount();
// Of the race settings' code.
int SettingsLapCount();
int SettingsHourCount();
// A race session exists, it is no qualifying and it has a race length.
int IsRaceSession();
