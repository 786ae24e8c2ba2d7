// The program's shared frame, screen and start-up state that core/app.h
// declares, kept here below every subsystem that reads it (the main loop and
// start-up in app/ write it), and the cursor's clip to the main window.
#include "core/app.h"

#include "core/cartables.h"
#include "core/config.h"
#include "core/window.h"
#include "platform/window.h"

int StartAction = START_NONE;

uint32_t NowMs = 0;
int32_t FrameRealMs = 0;
int32_t FrameStepMs = 0;
uint32_t TotalTimeMs = 0;
float TimeFactor = 1.0f;
uint32_t PreviousFrameMs = 0;
uint32_t RollingRandom = 0;
Colour BlinkColourRed, BlinkColourGreen, BlinkColourBlue;
int SkipDrawing = 0;
int FrameCleared = 0;
float ScreenScale = 1.0f;
float TextScale = 1.0f;
FrameHookFunction FrameHook = nullptr;
void* FrameHookArgument = nullptr;

int RunMode = RUN_NORMAL;
int DesktopWidth = 0, DesktopHeight = 0;
int RenderWidth = 0, RenderHeight = 0;
int DisplayModeIndex = -1;
int FunctionKeyModeIndex[4] = {-1, -1, -1, -1};
int ClockAdjustPeriods[51];
ObjectNode* BodyObjects[NUM_BODY_CODES];
int AnotherInstanceFound = 0;
Page* RootPage = nullptr;
int LockedSurfaceHeld = 0;

void ClipCursorToWindow() {
  if (MainWindow) SysClipCursor(MainWindow, true);
}

void ReleaseCursorClip() {
  if (MainWindow) SysClipCursor(MainWindow, false);
}

void UpdateCursorClip() {
  int bit = Config.startWindowed ? 0x100 : 0x200;
  if (Config.screenOptions & bit) ClipCursorToWindow();
  else ReleaseCursorClip();
}
