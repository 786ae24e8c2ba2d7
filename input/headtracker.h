// The head tracker: a client library loaded at run time whose data turn the
// driver's head movement into the camera's look heading and pitch.
#pragma once
#include <cstdint>

enum HeadTrackerStates {
  TRACKER_RUNNING = 0,
  TRACKER_NOT_INSTALLED = 1,
  TRACKER_NOT_STARTED = 2,
};
extern int HeadTrackerState;

// The record the library fills each frame.
struct HeadTrackerData {
  uint16_t status;           // non-zero: no valid data
  uint16_t frameSignature;   // changes with every new frame
  uint32_t ioData;
  float roll, pitch, yaw;    // -16383..16383 for a full turn of the tracker's scale
  float x, y, z;
};

// The library's entry points.
struct HeadTrackerEntryPoints {
  int (*registerWindowHandle)(unsigned long window);
  int (*unregisterWindowHandle)();
  int (*registerProgramProfileId)(unsigned short id);
  int (*queryVersion)(unsigned short* version);
  int (*requestData)(unsigned short dataFields);
  int (*getData)(HeadTrackerData* data);
  int (*startCursor)();
  int (*stopCursor)();
  int (*reCenter)();
  int (*startDataTransmission)();
  int (*stopDataTransmission)();
};

// 0 running, 1 not installed, 2 failed (the library is unloaded again).
int LoadHeadTracker();
void UnloadHeadTracker();
int HeadTrackerStartData();
int HeadTrackerStopData();
int HeadTrackerGetData(HeadTrackerData* data);

// One frame of the race view's camera: reads the data and turns it into
// look angles (radians; roll 0). 1 while the data drive the camera, 0 once
// they are stale (invalid, or the same frame 30 times), -1 when the library
// failed (logged; the tracker is unloaded).
int ReadHeadTrackerLook(float* heading, float* pitch, float* roll);
// The last data read: the frames they did not change (at most 30; 30 too
// while the tracker reports no valid data) and its raw yaw and pitch
// (-16383..16383).
void HeadTrackerLastSample(int* staleFrames, float* yaw, float* pitch);

// Tests: entry points standing in for a loaded library (null: none).
void UseHeadTrackerEntryPoints(const HeadTrackerEntryPoints* entryPoints);
