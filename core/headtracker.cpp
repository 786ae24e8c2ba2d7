/*
 * LoadHeadTracker reports the tracker as not installed without changing HeadTrackerState.
 */
#include "core/headtracker.h"

int HeadTrackerState = TRACKER_NOT_STARTED;

int LoadHeadTracker() { return TRACKER_NOT_INSTALLED; }

void UnloadHeadTracker() { HeadTrackerState = TRACKER_NOT_STARTED; }
