// The "Display" tab: what the race screen shows and the colours of the
// dashboard clocks and the central text; its "Interface" button opens the
// interface colour page.
#pragma once

#include "core/colours.h"
#include "screens/options.h"

// "Editor Options " bits of this page ("Show virtual start lights :"; the
// layout editor keeps 0x10 for its own look option).
constexpr int EDITOR_VIRTUAL_START_LIGHTS = 0x100;
// "Screen Options " bits of this page.
constexpr int SCREEN_RESULTS_KEY = 0x800, SCREEN_POSITION_LIST = 0x1000, SCREEN_ABSOLUTE_TIMES = 0x2000;

struct DisplayOptions : OptionPage {
  // The colour rows edit these; each change goes on to the settings.
  Colour ClockNeedle, ClockText, SplitText;
};

Page* OpenDisplayOptions(Page* owner);
