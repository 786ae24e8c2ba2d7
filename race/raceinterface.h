// The race interface: the cockpit instruments drawn into the car model's
// clock texture before the scene, and the 2D interface over the scene
// (letterbox, virtual mirror, status line and timing panel, start lights,
// map, dials and lamps, results table or race order, pedal bars, steering
// dial, car panels and the frame rate).
#pragma once
#include <cstdint>

#include "core/colours.h"

struct RaceView;
struct DriverSlot;
struct Page;
class Car;

extern Colour YellowFlagColour, BlueFlagColour;

// The options tab open over the race or the setup screen, 0 while the
// options screen is closed: the interface shows what that tab sets (the
// options screen keeps it).
extern int OptionsTabOpen;

// The bottom of the small map at the top left as the race interface drew it
// last, -1 when it drew none: a menu over the race starts its rows below.
extern float SmallMapBottom;

// Puts the race globals (the game state's and the interface's) back to their
// state before a race (tests).
void ResetRaceGlobals();

// Lamp bits: shift light, an indicator lit, handbrake applied, pit-lane
// speed limiter active.
enum RaceLampBits { LAMP_SHIFT = 1, LAMP_INDICATOR = 2, LAMP_HANDBRAKE = 4, LAMP_LIMITER = 8 };
int RaceLamps(RaceView* view);
// The driver slot whose car is the viewed car, or null.
DriverSlot* ViewedCarSlot(RaceView* view);

// The clock texture among the car model's textures (names without case, the
// last match wins): CLOCK_TEXTURE_..., or -1 when it has none.
enum ClockTextureKinds { CLOCK_TEXTURE_BLACK = 0, CLOCK_TEXTURE_WHITE = 1, CLOCK_TEXTURE_FORMULA = 2 };
int CarClockTexture(const Car* car);
// The race view's seven dials as it creates them: speed, engine speed, boost,
// clock, temperature, fuel and frame rate (start and sweep angles, scales).
void InitRaceViewDials(RaceView* view);
// The cockpit instruments: sets the view's dials for the clock texture kind
// (placement, scales, types and values).
void SetCockpitDials(RaceView* view, int kind);
// Draws the cockpit instruments into the viewed car's clock texture when
// they are wanted; 1 when drawn.
int DrawCockpitDials(RaceView* view);
// The dials on the screen: placed at extent e (see InterfaceExtent).
void SetScreenDials(RaceView* view, float e);
// Whether the screen dials are drawn in this view.
int ScreenDialsWanted();

// The interface extent e and top y0: 1 and -1, or 0.75 and -0.75 while
// letterboxed (intro mode or the wide-screen effect, never in the wide view).
int InterfaceLetterboxed(RaceView* view);
void InterfaceExtent(RaceView* view, float* e, float* y0);

// The viewed car's index in the race order, which the timing panel shows as
// its place; -1 without a viewed car or with fewer than two cars in order.
int RacePlaceIndex(const RaceView* view);

// The timing panel's lines as drawn last (for the panel's owner and tests).
// A line of a label and a time is drawn as two texts: the label ending a
// digit's width before the time, which starts at valueX; labelLength is the
// label's bytes in text (0 for a line drawn whole at x).
struct TimingLine {
  char text[64];
  float x, y, width, height;
  uint32_t colour;
  int labelLength;
  float valueX;
};
constexpr int TIMING_LINES = 16;
extern TimingLine TimingLines[TIMING_LINES];
extern int TimingLineCount;
void DrawTimingPanel(RaceView* view, Car* car, int place, float e);
// The timing panel's lap counter of the car ("2/4", or "2" in a race
// without laps); 0 when the panel shows none.
int LapCounterText(const Car* car, char* text, int size);

// The results table's row height for the number of results.
float ResultRowHeight(int results);
// The penalty text of a result's flags ("" none).
const char* ResultPenaltyText(int flags);
// The position column of a result row: character 149 disqualified, else the
// row number, or "?" while the finish is not announced.
void ResultPositionText(char* out, int size, int flags, int row, int numbered);
// The header of the total column outside qualifying: "TOTAL" while the
// winner has fewer than 2 laps, else "%d LAPS" with the winner's laps.
void ResultTotalHeader(char* out, int size, int winnerLaps);
// The race-order gap's colour: pale yellow ahead (gap not positive), pale
// blue behind.
const Colour* RaceOrderGapColour(int gap);
// The gap the race-order list shows beside a car that is not the viewed
// one: its timing-line stamp less the viewed car's (negative: it is ahead),
// when both are on the same lap and next timing line and either shows its
// timing; false when no gap is shown.
bool RaceOrderGap(const Car* viewed, const Car* car, int* gap);
// The bottom of the race-order list.
float RaceOrderBottom(int screenDials, int letterboxed, int connectionListShown, int connections, int optionsTab);

// The results table and the race-order list as display-only label Buttons
// of the frame: over the 3D view the Buttons give them their boxes.
void AddResultButtons(RaceView* view, int letterboxed);
// Rows ending at bottom; the viewed car gets the mark and others on its lap
// and timing line the gap.
void AddRaceOrderButtons(Car* viewed, float bottom);

// The connection list is on: "Show Names" 1, or the first 4 s of a
// multiplayer race, with no suspension view or options tab open.
int ConnectionListShown(RaceView* view);
// The suspension panel's balance texts: the first "%.2f %c" (arrow 155 up to
// 139, 149 near 0), the second "%c %.2f" (143, 144, 149); both unsigned.
void BalanceText(char* out, int size, float value, int second);
// The black box under the tyre and suspension panels with the car's two
// balance values.
void DrawBalanceBox(const Car* car);

// The frame rate's text colour: grey 255, or 160 while letterboxed.
uint32_t FrameRateColour(int letterboxed);

void DrawRaceInterface(RaceView* view);
// The dedicated modes' only texts, blended over the scene: the frame rate at
// (-0.98, -0.98) and the status line.
void DrawDedicatedRaceTexts(RaceView* view, const char* frameRate);
// The force-feedback shifter's three slider rows on the host page.
void AddShifterRows(Page* host);

// The running skin download, until its own work lands: its car code and
// skin name; 0 when none.
int RunningSkinDownload(const char** carCode, const char** skinName);
