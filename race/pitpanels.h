// The car panels of F11 and F12: the live settings a driver may change while
// driving (brake balance, anti-roll bars) and the pit instructions for the
// next stop (fuel, tyre change rule, tyres, cambers, pressures, wings). Both
// change values only in a multiplayer race; the pit lane code sends them once
// the countdowns set here run out, and a pit stop applies the pit setup.
#pragma once
#include <cstdint>

class Car;
struct Colour;

constexpr int PIT_PANEL_LAST_ROW = 14;
constexpr int LIVE_PANEL_LAST_ROW = 2;
// Steps of the pit lane code before a changed panel's values go out.
constexpr int PANEL_SEND_DELAY = 100;

// Keys: 256 previous shown row, 257 next (both wrap), 258 +1, 259 -1,
// 13 applies the row as it stands (toggles the symmetry row).
void PitInstructionsKey(Car* car, int key);
void LiveSettingsKey(Car* car, int key);
// The panels over the race view; nothing for a car without a driver slot.
void DrawPitInstructionsPanel(Car* car);
void DrawLiveSettingsPanel(Car* car);

// Whether the row is on the panel for this car: the pit panel's right-side
// rows only while the pit setup is asymmetric and its wing rows only for
// wings the car has; the live panel's brake balance only where the class
// lets it be adjusted and its anti-roll rows only for axles with a bar.
int PitRowShown(const Car* car, int row);
int LiveRowShown(const Car* car, int row);

// Row colours: the selected row pale yellow, others light grey; a value not
// yet agreed (differing from the driver slot's or the setup's) pale red.
const Colour* PanelRowColour(int row);
const Colour* PanelRowColourAgreed(int row, int agreed);

// A value row: "format" takes the new value and its change from the current
// one, both times scale; side -1 "LEFT", 1 "RIGHT" before it, 0 no label.
void PanelValueText(char* out, int size, const char* format, float current, float value, float scale);
void DrawPanelValueRow(float y, int side, const char* format, float current, float value, float scale,
                       uint32_t colour);

// The lines a panel drew last, for the panel's tests.
struct PanelLine {
  char text[64];
  float x, y, size, height;
  uint32_t colour;
};
constexpr int PANEL_LINES = 32;
extern PanelLine PanelLines[PANEL_LINES];
extern int PanelLineCount;
// The panel's box as drawn last: left, top, right, bottom.
extern float PanelBox[4];
