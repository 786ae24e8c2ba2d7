// Threads and critical sections, shaped as the program's workers use them: a
// thread with a chosen stack size and re-entrant critical sections.
#pragma once
#include <cstddef>
#include <cstdint>

struct SysThread;
typedef unsigned (*SysThreadFunction)(void* argument);

// Starts a thread with the given stack size in bytes; null on failure.
SysThread* SysStartThread(SysThreadFunction function, void* argument, size_t stackSize);
// Waits for the thread to end and frees the record; returns its result.
unsigned SysJoinThread(SysThread* thread);

struct SysCriticalSection;
SysCriticalSection* SysCreateCriticalSection();
void SysDeleteCriticalSection(SysCriticalSection* section);
void SysEnterCriticalSection(SysCriticalSection* section);
void SysLeaveCriticalSection(SysCriticalSection* section);
