// The wrappers behind simobservers.h. Every program that links the
// simulation's test seams is linked with --wrap for these functions, so that
// each call of them from another part of the simulation comes here first.
#include "tools/testing/simobservers.h"

#include "world/trackobject.h"

void (*LoaderObjectHook)() = nullptr;

// The linker wraps the functions by their symbol names: a call of one of
// them goes to the __wrap_ symbol, and __real_ names the program's own.
TrackObject* RealCreateTrackObject(DataFile*, int) __asm__("__real__Z17CreateTrackObjectP8DataFilei");
TrackObject* WrapCreateTrackObject(DataFile*, int) __asm__("__wrap__Z17CreateTrackObjectP8DataFilei");

TrackObject* WrapCreateTrackObject(DataFile* stream, int version) {
  TrackObject* object = RealCreateTrackObject(stream, version);
  if (object && LoaderObjectHook) LoaderObjectHook();
  return object;
}
