// State that the host window and the session helpers keep to themselves,
// named here for the tests' seams (tools/testing/seams). Nothing else
// includes this.
#pragma once
#include <cstdint>

#include "net/sessionhelpers.h"
#include "ui/textentry.h"

namespace netstate {

// The host window's command line and redraw schedule.
extern TextEntry CommandLine;
extern int CommandLineActive;
extern int RedrawPending;
extern uint32_t FirstDue, SecondDue;
extern uint32_t LastRunTime;
extern int HasRun;
void ResetCommandLine();

// The most recently freed ids, newest first.
extern uint8_t RecentIds[RECENT_ID_COUNT];

}  // namespace netstate
