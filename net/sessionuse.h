// Game code at work on the session's connections, slots and cars (a frame's
// packets being applied, the cars' step) marks itself: a bundle completed
// inside it (a flag, a lap, a full bundle) is sent, but the end of a guest's
// session that the bundle's connection upkeep would bring, which removes
// those connections, slots and cars, waits for the next upkeep outside it.
#pragma once

extern int SessionInUse;

struct SessionInUseScope {
  SessionInUseScope() { ++SessionInUse; }
  ~SessionInUseScope() { --SessionInUse; }
  SessionInUseScope(const SessionInUseScope&) = delete;
  SessionInUseScope& operator=(const SessionInUseScope&) = delete;
};
