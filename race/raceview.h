// The race view: the one in-race object, while a race, a replay or the intro
// replay is on screen; the rest of the program reaches it through these.
#pragma once

class World;
struct RaceView;

// The race view, null while none exists.
extern RaceView* CurrentRaceView;
extern int RaceViewExists;
// Selects race camera kind 0-4; larger values are ignored; 0 without a race view.
int SetViewType(int type);
// Starts the head tracker's data for the race view, when there is one.
void StartHeadTracker();
// The second world the race view may hold besides the current one, or null.
World* RaceViewSecondWorld();
// Rebuilds the race cars' and the world's graphics after a display change.
void RebuildRaceGraphics();
