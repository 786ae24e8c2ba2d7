// The race status line: one message in the upper middle of the screen (the
// decided vote's countdown, the pause, flags, pit stops, timing, the track
// line at the start), and for some lines a second, smaller line below.
#pragma once
#include <cstdint>

// The status line shows the race votes that race control counts.
#include "race/racecontrol.h"

struct RaceView;

// The upper message's size and line height, and the lower one's.
constexpr float STATUS_UPPER_SIZE = 0.0625f, STATUS_UPPER_HEIGHT = 0.125f;
constexpr float STATUS_LOWER_SIZE = 0.03125f, STATUS_LOWER_HEIGHT = 0.0625f;

// "Race ENDS : 3" and its siblings for the decided vote.
void DrawVoteStatus();
// The first line of the priority list that applies.
void DrawRaceStatusLine(RaceView* view);
