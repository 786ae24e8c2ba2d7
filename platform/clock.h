// Clock service: the millisecond timer the frame clock reads, sleep and
// local time. Tests install a fake clock that only moves when told to (and
// when the program sleeps, by the time slept).
#pragma once
#include <cstdint>

uint32_t SysMilliseconds();      // wraps after 49 days, like the multimedia timer
void SysSleep(int ms);
int SysTimerResolution();        // smallest sleep period in ms the timer offers

struct SysLocalTime {
  int year, month, day, hour, minute, second, weekday;  // month 1..12, weekday 0 = Sunday
};
void SysGetLocalTime(SysLocalTime* out);

// Fake clock for tests: while on, SysMilliseconds returns the fake time and
// SysSleep advances it instead of sleeping.
void SysUseFakeClock(bool on, uint32_t startMs = 0);
void SysAdvanceFakeClock(uint32_t ms);
// Tests: while set (0 and up), a sleep of the real clock lasts at most this
// many ms; -1 lets sleeps last as asked.
void SysShortenSleeps(int maxMs);

// The system time as a file time: 100-nanosecond units since 1 January 1601,
// UTC. Tests set a fake one (0 returns to the real time).
uint64_t SysSystemFileTime();
void SysSetFakeFileTime(uint64_t fileTime);
