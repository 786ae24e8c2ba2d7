// The race view: the one in-race object, while a race, a replay or the intro
// replay is on screen.
#pragma once

struct RaceView;

// The race view, null while none exists.
extern RaceView* CurrentRaceView;
