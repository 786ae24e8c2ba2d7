// A head tracker's client library for the tests: every entry point answers 0
// (success), and each read gives a new frame of the yaw and pitch the test
// set through FakeTrackerSetLook. The tests build it as a loadable module
// of the library's file name and point ZVR_HEADTRACKER_PATH at its folder.
#include "input/headtracker.h"

namespace {
float Yaw = 0, Pitch = 0;
uint16_t Signature = 0;
int Starts = 0, Stops = 0;
}  // namespace

extern "C" {
__attribute__((visibility("default"))) int NP_RegisterWindowHandle(unsigned long) { return 0; }
__attribute__((visibility("default"))) int NP_UnregisterWindowHandle() { return 0; }
__attribute__((visibility("default"))) int NP_RegisterProgramProfileID(unsigned short) { return 0; }
__attribute__((visibility("default"))) int NP_QueryVersion(unsigned short* version) {
  *version = 0x0400;
  return 0;
}
__attribute__((visibility("default"))) int NP_RequestData(unsigned short) { return 0; }
__attribute__((visibility("default"))) int NP_GetData(HeadTrackerData* data) {
  *data = HeadTrackerData{};
  data->frameSignature = ++Signature;
  data->yaw = Yaw;
  data->pitch = Pitch;
  return 0;
}
__attribute__((visibility("default"))) int NP_StartCursor() { return 0; }
__attribute__((visibility("default"))) int NP_StopCursor() { return 0; }
__attribute__((visibility("default"))) int NP_ReCenter() { return 0; }
__attribute__((visibility("default"))) int NP_StartDataTransmission() {
  ++Starts;
  return 0;
}
__attribute__((visibility("default"))) int NP_StopDataTransmission() {
  ++Stops;
  return 0;
}

// The test's controls: the look of the next frames, and the starts and
// stops of the data so far.
__attribute__((visibility("default"))) void FakeTrackerSetLook(float yaw, float pitch) {
  Yaw = yaw;
  Pitch = pitch;
}
__attribute__((visibility("default"))) int FakeTrackerStarts() { return Starts; }
__attribute__((visibility("default"))) int FakeTrackerStops() { return Stops; }
}
