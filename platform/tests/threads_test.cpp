/*
 * Checks that critical sections guard a counter shared by two threads and may be entered twice by
 * their holder, that joining returns the worker's result, and that the fake clock advances only
 * through sleeps and explicit steps.
 */
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/clock.h"

namespace {

struct Shared {
  SysCriticalSection* section;
  int counter;
};

unsigned Worker(void* p) {
  Shared* s = (Shared*)p;
  for (int i = 0; i < 10000; ++i) {
    SysEnterCriticalSection(s->section);
    SysEnterCriticalSection(s->section);  // re-entrant, as the program's sections are
    ++s->counter;
    SysLeaveCriticalSection(s->section);
    SysLeaveCriticalSection(s->section);
  }
  return 7;
}

TEST(Threads, WorkersShareThroughSections) {
  Shared s = {SysCreateCriticalSection(), 0};
  SysThread* a = SysStartThread(Worker, &s, 64 * 1024);
  SysThread* b = SysStartThread(Worker, &s, 1 << 20);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysJoinThread(a), 7u);
  EXPECT_EQ(SysJoinThread(b), 7u);
  // Two workers add 10000 each; a smaller total means that increments were lost.
  EXPECT_EQ(s.counter, 20000);
  SysDeleteCriticalSection(s.section);
}

TEST(Clock, FakeClockMovesOnlyWhenTold) {
  SysUseFakeClock(true, 1000);
  EXPECT_EQ(SysMilliseconds(), 1000u);
  SysSleep(15);
  EXPECT_EQ(SysMilliseconds(), 1015u);
  SysAdvanceFakeClock(5);
  EXPECT_EQ(SysMilliseconds(), 1020u);
  // The fake clock is process-wide state, so it must not stay on for later tests.
  SysUseFakeClock(false);
}

}  // namespace
