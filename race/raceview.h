// The race view: the one in-race object, while a race, a replay or the intro
// replay is on screen; the rest of the program reaches it through these.
#pragma once

#include "core/fixedmath.h"

class Car;
class World;
struct RaceView;

// The wrong-way auto-kick is armed (the race view's reset arms it; a finish
// disarms it).
extern int AutoKickArmed;
// The race view, null while none exists.
extern RaceView* CurrentRaceView;
extern int RaceViewExists;   // defined with the game state
// Selects race camera kind 0-4; larger values are ignored; 0 without a race view.
int SetViewType(int type);
// The race camera kind 0-4 (0 the free camera, 1 and 2 outside cameras).
extern int ViewType;
// View type 1 or 2, or the layout editor open inside the race view.
int IsOutsideView();
// Starts the head tracker's data for the race view, when there is one.
void StartHeadTracker();
// The second world the race view may hold besides the current one, or null.
World* RaceViewSecondWorld();
// Rebuilds the race cars' and the world's graphics after a display change.
void RebuildRaceGraphics();
// The car the race view looks at, or null.
Car* GetViewedCar();
// Gives a time penalty of 2 s to the car nearest the position within the
// radius (metres) plus the car's bounding radius: offline at once, online
// through the host. Nothing without a race view.
void PenaliseNearestCar(const FixedVector& position, float radius);
