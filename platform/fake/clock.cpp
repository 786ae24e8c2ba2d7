// The fake clock's controls: it moves only when told to.
#include "platform/clock.h"

#include "platform/unix/seamstate.h"

void SysUseFakeClock(bool on, uint32_t startMs) {
  FakeClock.ms = startMs;
  FakeClock.on = on;
}

void SysAdvanceFakeClock(uint32_t ms) { FakeClock.ms += ms; }

void SysShortenSleeps(int maxMs) { FakeClock.sleepCap = maxMs < 0 ? -1 : maxMs; }

void SysSetFakeFileTime(uint64_t fileTime) { FakeClock.fileTime = fileTime; }
