// Start-up, the main loop and shutdown, and the globals they own: the frame
// clock every subsystem reads, the run mode, the shared random generator, the
// blinking colours and the chosen display mode.
#pragma once
#include <cstdint>

#include "core/colours.h"

struct ObjectNode;
struct Page;
struct AdapterRecord;

enum RunModes {
  RUN_NORMAL = 0,          // normal
  RUN_HOST_GRAPHICS = 1,   // dedicated host with graphics, no sound or music
  RUN_HOST_WINDOW = 2,     // dedicated host in a plain status window
  RUN_HOST_INVISIBLE = 3,  // dedicated host without a window
};

extern int RunMode;
// Every host run mode, the one with graphics as well: no driver at this
// machine's controls, names as the connection list, no layout editor.
inline int DedicatedRunMode() { return RunMode != RUN_NORMAL; }

// The start option of the command line (cfg, host, join or kill).
enum StartActions {
  START_INVALID = 0,
  START_NONE = 1,
  START_HOST = 2,
  START_JOIN = 3,
  START_KILL = 4,
};

extern int StartAction;

// Frame clock, written once a frame by the main loop.
extern uint32_t NowMs;        // timer time of the current frame
extern int32_t FrameRealMs;   // real ms since the previous frame
extern int32_t FrameStepMs;   // game ms of this frame
extern uint32_t TotalTimeMs;  // sum of all FrameStepMs since the end of start-up
extern float TimeFactor;      // game-time factor, 1.0 at start
extern uint32_t PreviousFrameMs;

extern uint32_t RollingRandom;   // x = (5x + 1) mod 65536
inline uint32_t StepRollingRandom() { return RollingRandom = (RollingRandom * 5 + 1) & 0xFFFF; }

extern Colour BlinkColourRed, BlinkColourGreen, BlinkColourBlue;
extern int SkipDrawing;
extern int FrameCleared;
extern float ScreenScale;
extern float TextScale;
extern int DesktopWidth, DesktopHeight;
extern int RenderWidth, RenderHeight;
extern int DisplayModeIndex;
extern int FunctionKeyModeIndex[4];
extern int ClockAdjustPeriods[51];   // entries 1..50
extern ObjectNode* BodyObjects[11];
extern int AnotherInstanceFound;

typedef void (*FrameHookFunction)(void* argument);
extern FrameHookFunction FrameHook;
extern void* FrameHookArgument;

extern Page* RootPage;

// The program's entry. Returns 0 when it ran and ended normally, 1 when
// start-up failed (the failure has been shown and logged).
int WinMain(const char* commandLine, int showCommand);

void SaveAllSettings();
void ClipCursorToWindow();
void ReleaseCursorClip();
void UpdateCursorClip();
void ToggleCursorClip();
void StartControllers();
void StopControllers();
const AdapterRecord* CurrentAdapterInfo();
void ReleaseLockedSurface();
extern int LockedSurfaceHeld;

// One frame's clock, steps 5 to 9 of the main loop, given the measured real
// time of the frame: resets an excessive time factor after a long frame,
// forms the game step, applies the clock correction and the time stop, and
// advances the total time and the blinking colours.
void AdvanceFrameClock();
// Fills ClockAdjustPeriods.
void BuildClockAdjustPeriods();
// Chooses the display mode from the selected adapter's modes (start-up).
void ChooseDisplayMode();
// The minimum frame time that applies this frame.
int MinimumFrameTime();

// Runs the main loop until a quit is requested.
void RunMainLoop();
// One pass of the main loop: the frame (pages, drawing, sound), then the
// message drain. 0 once a quit is requested.
int RunMainLoopFrame();
// Start-up stages; 1 when the program may enter the main loop.
int StartUp(const char* commandLine, int showCommand);
void ShutDown();
// Puts the program's globals back to their state before start-up (tests).
void ResetAppGlobals();
