// The main loop and its frame clock.
#include <cmath>

#include "core/app.h"
#include "core/clockstep.h"
#include "core/config.h"
#include "audio/sound.h"
#include "core/window.h"
#include "app/framedrain.h"
#include "graphics/renderengine.h"
#include "net/hostwindow.h"
#include "net/insim.h"
#include "net/session.h"
#include "net/skindownload.h"
#include "platform/clock.h"
#include "ui/buttons.h"
#include "state/gamestate.h"
#include "core/messages.h"
#include "ui/pages.h"

// The quotient NowMs / period at the last clock correction.
uint32_t LastClockAdjustQuotient = 0;

namespace {

// PreviousFrameMs stays put until AdvanceFrameClock, so a second call after a sleep measures the
// whole frame with the sleep included. The unsigned subtraction stays right when the counter
// wraps.
void MeasureFrame() {
  NowMs = SysMilliseconds();
  FrameRealMs = (int32_t)(NowMs - PreviousFrameMs);
}
}  // namespace

int64_t ClockStepOwedMs = 0;

// Adds what this frame still has room for and books the rest as owed, so no time is lost. If the
// most were 100 ms and 80 were taken, 50 more would give 20 now and 30 owed.
void AddClockStep(int64_t ms) {
  if (ms <= 0) return;
  const int64_t room = FrameStepMs > 0 ? MAX_FRAME_STEP_MS - (int64_t)FrameStepMs : MAX_FRAME_STEP_MS;
  const int64_t now = ms < room ? ms : room > 0 ? room : 0;
  FrameStepMs += (int32_t)now;
  TotalTimeMs += (uint32_t)now;
  ClockStepOwedMs += ms - now;
}

// Outside RUN_NORMAL minFrameTime applies even with gameLimitFps off.
int MinimumFrameTime() {
  int minimum = (Config.gameLimitFps || RunMode != RUN_NORMAL) ? Config.minFrameTime : 0;
  if ((GameState == GAME_MENUS || RaceViewWithoutCar) && minimum < MenuFrameTime) minimum = MenuFrameTime;
  return minimum;
}

void AdvanceFrameClock() {
  // A stall would be multiplied by the time factor, 3 seconds at factor 4 becoming 12, so time
  // returns to normal speed first.
  if (FrameRealMs > 2000 && TimeFactor > 1.5f) {
    TimeFactor = 1.0f;
    AddMessage("Time x 1.000", &ColourLightGrey, -1);
  }
  float step = (float)FrameRealMs * TimeFactor;
  FrameStepMs = (int32_t)std::nearbyint(step);
  PreviousFrameMs = NowMs;

  // Shifts the clock by 1 ms whenever NowMs has entered a new period: an adjustment of 10 has a
  // period of 500 ms, so 2 ms a second. Period 0 is 0, so the test for zero also prevents a
  // division by zero.
  if (ClockAdjust != 0) {
    int n = ClockAdjust < 0 ? -ClockAdjust : ClockAdjust;
    if (n > 50) n = 50;
    uint32_t quotient = NowMs / (uint32_t)ClockAdjustPeriods[n];
    if (quotient != LastClockAdjustQuotient) {
      LastClockAdjustQuotient = quotient;
      FrameStepMs += ClockAdjust > 0 ? 1 : -1;
    }
  }
  if (InSimTimeStop) FrameStepMs = 0;

  // A frame longer than one may be, or time owed by earlier ones, advances
  // the game by the most a frame takes; the rest waits for the next frames.
  const int64_t wanted = (int64_t)FrameStepMs + ClockStepOwedMs;
  // Both must be cleared first: AddClockStep works out the room from FrameStepMs and adds to the
  // owed time, so old values would count twice.
  ClockStepOwedMs = 0;
  FrameStepMs = 0;
  AddClockStep(wanted);
  // AddClockStep ignores negative time. A correction of -1 in a frame of 0 ms arrives here and
  // sets the clock back.
  if (wanted < 0) {
    FrameStepMs = (int32_t)wanted;
    TotalTimeMs += (uint32_t)FrameStepMs;
  }
  PublishSkinClock(TotalTimeMs);
  if (TotalTimeMs % 1000 <= 500) {
    BlinkColourRed = ColourRed;
    BlinkColourGreen = ColourGreen;
    BlinkColourBlue = ColourMidBlue;
  } else {
    BlinkColourRed = ColourPaleRed;
    BlinkColourGreen = ColourLeafGreen;
    BlinkColourBlue = ColourPaleYellow;
  }
}

int RunMainLoopFrame() {
  {
    StepRollingRandom();
    if (RunMode == RUN_HOST_WINDOW || RunMode == RUN_HOST_INVISIBLE) HostWindowTick();

    MeasureFrame();
    // Pace: never spin. Sleep "Min Sleep", or longer to reach the minimum
    // frame time, then measure again.
    {
      int sleep = Config.minSleep;
      int minimum = MinimumFrameTime();
      // With a minimum of 25 ms, 10 ms gone and a Min Sleep of 1, this sleeps 15 ms.
      if (FrameRealMs < minimum && minimum - FrameRealMs > sleep) sleep = minimum - FrameRealMs;
      if (sleep != 0) {
        SysSleep(sleep);
        MeasureFrame();
      }
    }

    AdvanceFrameClock();

    FrameCleared = 0;
    ClearButtons();
    bool drawing = RunMode == RUN_NORMAL || RunMode == RUN_HOST_GRAPHICS;
    if (!drawing || RenderWidth == 0 || RenderHeight == 0) {
      SkipDrawing = 1;
    } else {
      SkipDrawing = CheckDeviceLost();
      if (!SkipDrawing) ClearFrameWithBackground();
    }

    if (!drawing) ScreenScale = 1.0f;
    else if (Config.widthAffectsLod) ScreenScale = 1024.0f / ((float)RenderWidth * Config.userLod);
    else ScreenScale = 1.0f / Config.userLod;

    if (RenderWidth == 0 || RenderHeight == 0) {
      TextScale = 1.0f;
    } else {
      float r = (float)RenderWidth / (float)RenderHeight;
      // In a wide view one third of the width counts. At 1920 by 1080 without it, r is 1.778,
      // limit 0.75 and TextScale about 0.71.
      if (WideView) r *= 0.333333f;
      float limit = 1.333f / r;
      TextScale = 0.95f * (limit < 1.0f ? limit : 1.0f);
    }

    // Step returns the page to go on with; null leads to RequestQuit below.
    if (RootPage && RootPage->Step) RootPage = RootPage->Step(RootPage);

    if (!SkipDrawing) {
      if (!FrameCleared) ClearFrame();
      DrawInterfaceOverlay();
      if (FrameHook) FrameHook(FrameHookArgument);
      if (!SkipDrawing) EndGraphicsScene();
      if (!SkipDrawing) ReleaseLockedSurface();
      if (!SkipDrawing) PresentFrame();
    }

    if (RootPage) UpdateSound();
    else RequestQuit();

    KeyStates[4] = 0;
    KeyStates[5] = 0;
    // Must come after the page's step and before the next drain, so that each tap is seen in one
    // frame.
    EndFrameKeyStates();

    if (QuitRequested) return 0;
    PumpFrameMessages();
  }
  return !QuitRequested;
}

void RunMainLoop() {
  PumpFrameMessages();
  while (!QuitRequested && RunMainLoopFrame()) {
  }
}
