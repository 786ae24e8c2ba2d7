// The race settings: the track, configuration, direction and lighting a race
// uses and its length, qualifying and wind; a race session takes them when
// it starts. Written by the setup, host setup, join, lesson and training
// screens, the intro, the command line, packet dispatch and the start
// information a guest takes, the replays as they load, and the track choice.
// The world writes two: a layout with start markers drops qualifying
// (RaceQualifyMinutes 0), a course that does not close on itself is driven
// once (RaceLaps at most 1), and a layout's load can take the race length it
// carries.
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
