// Threads, critical sections and events, shaped as the program's workers use
// them: a thread with a chosen stack size, re-entrant critical sections, and
// auto- or manual-reset events that can be waited on with a time-out.
#pragma once
#include <cstddef>
#include <cstdint>

struct SysThread;
typedef unsigned (*SysThreadFunction)(void* argument);

// Starts a thread with the given stack size in bytes; null on failure.
SysThread* SysStartThread(SysThreadFunction function, void* argument, size_t stackSize);
// Waits for the thread to end and frees the record; returns its result.
unsigned SysJoinThread(SysThread* thread);
// Frees the record of a thread that ends by itself.
void SysDetachThread(SysThread* thread);

struct SysCriticalSection;
SysCriticalSection* SysCreateCriticalSection();
void SysDeleteCriticalSection(SysCriticalSection* section);
void SysEnterCriticalSection(SysCriticalSection* section);
void SysLeaveCriticalSection(SysCriticalSection* section);

struct SysEvent;
SysEvent* SysCreateEvent(bool manualReset, bool initiallySet);
void SysDeleteEvent(SysEvent* event);
void SysSetEvent(SysEvent* event);
void SysResetEvent(SysEvent* event);
// 1 when the event was set within the time (an auto-reset event is then
// cleared), 0 on time-out. A negative time waits for ever.
int SysWaitEvent(SysEvent* event, int timeoutMs);
