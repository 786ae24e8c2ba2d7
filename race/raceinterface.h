// The race interface drawn over the scene: mirror frame, status line,
// timing panel, start lights, map, dials, race order, input bars, steering
// dial, car panels and the frame rate.
#pragma once

#include "graphics/colours.h"

struct RaceView;

extern Colour YellowFlagColour, BlueFlagColour;
void DrawRaceInterface(RaceView* view);
// The frame rate text of the dedicated modes at (-0.98, -0.98).
void DrawFrameRateText(const char* text);
// The force-feedback shifter's three slider rows on the host page.
struct Page;
void AddShifterRows(Page* host);
