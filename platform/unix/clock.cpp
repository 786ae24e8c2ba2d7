// Clock service over std::chrono's steady clock.
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/unix/seamstate.h"

FakeClockState FakeClock;

namespace {
const auto ClockStart = std::chrono::steady_clock::now();
}  // namespace

uint32_t SysMilliseconds() {
  if (FakeClock.on) return FakeClock.ms;
  auto elapsed = std::chrono::steady_clock::now() - ClockStart;
  // Start a little above 0, as a timer that has been running since boot does.
  uint64_t ms = (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  // The narrowing wraps to 0 after 2^32 ms, about 49.7 days, so compare times by unsigned
  // difference.
  return (uint32_t)(ms + 100000u);
}

void SysSleep(int ms) {
  if (ms < 0) ms = 0;
  // Fake sleep returns at once and moves the time by the full request; the cap below applies to
  // real sleeps only.
  if (FakeClock.on) {
    FakeClock.ms += (uint32_t)ms;
    return;
  }
  // A negative cap means no limit; a cap of 0 turns each real sleep into a zero-length one.
  const int cap = FakeClock.sleepCap.load();
  if (cap >= 0 && ms > cap) ms = cap;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int SysTimerResolution() { return 1; }

void SysGetLocalTime(SysLocalTime* out) {
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  // The C library counts years from 1900 and months from 0.
  out->year = t.tm_year + 1900;
  out->month = t.tm_mon + 1;
  out->day = t.tm_mday;
  out->hour = t.tm_hour;
  out->minute = t.tm_min;
  out->second = t.tm_sec;
  out->weekday = t.tm_wday;
}

uint64_t SysSystemFileTime() {
  // Zero stands for no fake time, so the real clock is read. The result counts 100 ns units.
  uint64_t fake = FakeClock.fileTime;
  if (fake) return fake;
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // 11644473600 s lie between 1601 and 1970.
  return ((uint64_t)now.tv_sec + 11644473600ull) * 10000000ull + (uint64_t)now.tv_nsec / 100;
}
