// The race settings: the track, configuration, direction and lighting a race
// uses and its length, qualifying and wind. The setup screen, the command
// line, the intro and the multiplayer packets set them; a race session takes
// them when it starts.
#pragma once

extern char RaceTrackName[32];   // empty until a track is chosen
extern int RaceTrackConfig;      // configuration, counted from 1
extern int RaceReversed;         // 0 or 1
extern int RaceWeather;          // light scheme, counted from 0
// Race-length code: 0 practice; 1..100 laps as they are; 101..190 mean
// code x 10 - 900 laps; 191..238 a race of code - 190 hours.
extern int RaceLaps;
extern int RaceWind;             // 0 none, 1 light, 2 strong
extern int RaceQualifyMinutes;   // 0 no qualifying
