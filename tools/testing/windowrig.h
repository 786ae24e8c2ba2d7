// The main window of a test, fed by scripted input: the C locale, the fake
// clock, and the app's and window's globals at their start, then the window
// opened windowed with its messages handled.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/app.h"
#include "core/config.h"
#include "core/window.h"
#include "platform/clock.h"
#include "platform/window.h"

// The C locale, the fake clock at 100 seconds, and fresh app and window globals.
inline void StartWindowTest() {
  setenv("LANG", "C", 1);
  setenv("LC_ALL", "C", 1);
  SysUseFakeClock(true, 100000);
  ResetAppGlobals();
  ResetWindowGlobals();
  // As start-up leaves the frame clock: the first frame measures from here.
  NowMs = PreviousFrameMs = SysMilliseconds();
}

// The main window, windowed, with the message handlers installed, no scripted
// input left from before and the messages of its opening handled.
inline ::testing::AssertionResult OpenMainWindowForTest() {
  Config.startWindowed = 1;
  InstallMessageHandlers();
  if (CreateMainWindow(1, 0) != 1) return ::testing::AssertionFailure() << "CreateMainWindow failed";
  SysScriptReset();
  PumpMessages();
  return ::testing::AssertionSuccess();
}
