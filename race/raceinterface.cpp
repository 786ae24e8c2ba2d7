#include "race/raceinterface.h"

#include "race/raceview.h"
#include "ui/menutoolkit.h"

Colour YellowFlagColour = {255, 255, 120, 0};
Colour BlueFlagColour = {80, 80, 255, 0};

// The interface comes with the race-interface work: until then nothing is
// drawn over the scene.
void DrawRaceInterface(RaceView* view) { (void)view; }
void DrawFrameRateText(const char* text) { (void)text; }

void AddShifterRows(Page* host) {
  SliderRow(host, "Spring %.3f", 0.30f, &ShifterSettings.spring, 0.0f, 2.0f, nullptr, nullptr);
  SliderRow(host, "Damp %.3f", 0.36f, &ShifterSettings.damp, 0.0f, 1.0f, nullptr, nullptr);
  SliderRow(host, "Speed Limit %.3f", 0.42f, &ShifterSettings.speedLimit, 0.0f, 1.0f, nullptr, nullptr);
}
