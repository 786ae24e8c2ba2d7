// The skin download's queue, results and worker state, which its file keeps
// to itself, named here for the tests' seams (tools/testing/seams). Nothing
// else includes this.
#pragma once
#include <atomic>
#include <cstdint>

#include "net/skindownload.h"
#include "platform/threads.h"

namespace skinstate {
extern SysCriticalSection* QueueSection;
extern SysCriticalSection* MessageSection;
extern SysCriticalSection* SkinFileSection;
extern SkinRequest Queue[SKIN_QUEUE_SIZE];
extern int QueueCount;
extern SkinRequest DownloadedSkins[SKIN_QUEUE_SIZE];
extern int DownloadedCount;
extern char ResultText[96];
extern SkinRequest NotFoundSkin;
extern std::atomic<int> Busy;
extern std::atomic<int> Result;
extern std::atomic<uint32_t> CurrentWords[5];
extern std::atomic<int> CurrentSize;
extern std::atomic<uint32_t> SkinClock;
extern SysThread* WorkerThread;
}  // namespace skinstate
