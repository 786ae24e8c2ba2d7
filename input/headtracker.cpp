/*
 * Binds a head tracker library at run time and turns its samples into look angles. LoadHeadTracker
 * fills Entry from the library or from the test table, and until then the data wrappers return -1.
 * ReadHeadTrackerLook fetches one sample per call, counts repeats in StaleFrames and unloads the
 * tracker when the fetch fails. LoadHeadTracker returns the new state without storing it in
 * HeadTrackerState, while UnloadHeadTracker does reset that variable.
 */
#include "input/headtracker.h"

#include <cstdio>

#include "core/log.h"
#include "core/window.h"
#include "platform/library.h"

int HeadTrackerState = TRACKER_NOT_STARTED;

// Kept to this file; named for the tests' seams.
namespace headtrackerstate {
const HeadTrackerEntryPoints* TestEntryPoints = nullptr;  // stands in for the library (tests)
int StaleFrames = 0;
uint16_t LastSignature = 0;
float LastYaw = 0, LastPitch = 0;
}  // namespace headtrackerstate
using namespace headtrackerstate;

namespace {

// The data fields asked for: pitch and yaw.
constexpr unsigned short DATA_PITCH_YAW = 6;
// The number the tracker's maker gives this program.
constexpr unsigned short PROGRAM_PROFILE_ID = 0x4F52;
constexpr int STALE_FRAMES = 30;
constexpr float TRACKER_SCALE = 16383.0f;
constexpr float PI_F = 3.14159265358979f;

SysLibrary* Library = nullptr;
HeadTrackerEntryPoints Entry;
bool Loaded = false;

// Stops at the first missing name with Entry partly filled, so the caller must call Forget on
// failure.
bool ResolveEntryPoints() {
  struct {
    const char* name;
    void** slot;
  } names[] = {
      {"NP_RegisterWindowHandle", (void**)&Entry.registerWindowHandle},
      {"NP_UnregisterWindowHandle", (void**)&Entry.unregisterWindowHandle},
      {"NP_RegisterProgramProfileID", (void**)&Entry.registerProgramProfileId},
      {"NP_QueryVersion", (void**)&Entry.queryVersion},
      {"NP_RequestData", (void**)&Entry.requestData},
      {"NP_GetData", (void**)&Entry.getData},
      {"NP_StartCursor", (void**)&Entry.startCursor},
      {"NP_StopCursor", (void**)&Entry.stopCursor},
      {"NP_ReCenter", (void**)&Entry.reCenter},
      {"NP_StartDataTransmission", (void**)&Entry.startDataTransmission},
      {"NP_StopDataTransmission", (void**)&Entry.stopDataTransmission},
  };
  for (auto& n : names) {
    *n.slot = SysLibrarySymbol(Library, n.name);
    if (!*n.slot) return false;
  }
  return true;
}

// With the test table Library is null, so just the copied pointers are cleared. Entry is emptied
// because its pointers lead into the freed library.
void Forget() {
  if (Library) SysFreeLibrary(Library);
  Library = nullptr;
  Entry = HeadTrackerEntryPoints{};
  Loaded = false;
}

float Clamp(float v, float low, float high) { return v < low ? low : v > high ? high : v; }

}  // namespace

int LoadHeadTracker() {
  if (TestEntryPoints) {
    Entry = *TestEntryPoints;
  } else {
    // Where the library is installed: a folder of at most 256 bytes.
    char folder[257];
    if (!SysHeadTrackerFolder(folder, sizeof folder)) return TRACKER_NOT_INSTALLED;
    char path[300];
    snprintf(path, sizeof path, "%s%s", folder, HEAD_TRACKER_LIBRARY_NAME);
    Library = SysLoadLibrary(path);
    if (!Library) return TRACKER_NOT_INSTALLED;
    if (!ResolveEntryPoints()) {
      Forget();
      return TRACKER_NOT_STARTED;
    }
  }
  Loaded = true;
  unsigned short version = 0;
  // The calls run left to right and the first non-zero result skips the rest.
  if (Entry.registerWindowHandle(SysWindowSystemId(MainWindow)) != 0 || Entry.queryVersion(&version) != 0 ||
      Entry.requestData(DATA_PITCH_YAW) != 0 || Entry.registerProgramProfileId(PROGRAM_PROFILE_ID) != 0) {
    Forget();
    return TRACKER_NOT_STARTED;
  }
  StaleFrames = 0;
  LastYaw = LastPitch = 0;
  return TRACKER_RUNNING;
}

void UnloadHeadTracker() {
  if (Loaded) {
    // Must come before Forget, which clears the pointer called here.
    Entry.unregisterWindowHandle();
    Forget();
  }
  HeadTrackerState = TRACKER_NOT_STARTED;
}

int HeadTrackerStartData() { return Loaded ? Entry.startDataTransmission() : -1; }
int HeadTrackerStopData() { return Loaded ? Entry.stopDataTransmission() : -1; }
int HeadTrackerGetData(HeadTrackerData* data) { return Loaded ? Entry.getData(data) : -1; }

int ReadHeadTrackerLook(float* heading, float* pitch, float* roll) {
  HeadTrackerData data = {};
  if (HeadTrackerGetData(&data) != 0) {
    LogLine("TrackIR : could not get data");
    UnloadHeadTracker();
    return -1;
  }
  // Invalid data jump straight to the limit, so the camera is released at once rather than after
  // 30 repeats.
  if (data.status != 0) {
    StaleFrames = STALE_FRAMES;
  } else if (data.frameSignature == LastSignature) {
    // Capped at the limit, so a long pause cannot overflow it. A new frame sets 0, the 29th repeat
    // still drives and the 30th does not.
    if (StaleFrames < STALE_FRAMES) ++StaleFrames;
  } else {
    StaleFrames = 0;
    LastSignature = data.frameSignature;
  }
  LastYaw = data.yaw;
  LastPitch = data.pitch;
  // The outputs stay untouched here, so the caller keeps its old angles. Otherwise pitch changes
  // sign: raw -16383 becomes 1, is held at 0.5 and gives half of pi.
  if (StaleFrames >= STALE_FRAMES) return 0;
  *heading = Clamp(data.yaw / TRACKER_SCALE, -1.0f, 1.0f) * PI_F;
  *pitch = Clamp(-data.pitch / TRACKER_SCALE, -0.133f, 0.5f) * PI_F;
  *roll = 0.0f;
  return 1;
}


void HeadTrackerLastSample(int* staleFrames, float* yaw, float* pitch) {
  *staleFrames = StaleFrames;
  *yaw = LastYaw;
  *pitch = LastPitch;
}
