// The head tracker, a library loaded at run time.
#pragma once

enum HeadTrackerStates {
  TRACKER_RUNNING = 0,
  TRACKER_NOT_INSTALLED = 1,
  TRACKER_NOT_STARTED = 2,
};
extern int HeadTrackerState;

// Loads the tracker library; returns the new state.
int LoadHeadTracker();
void UnloadHeadTracker();
