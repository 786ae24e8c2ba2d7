#include "net/skindownload.h"

#include "platform/threads.h"

namespace {
SysCriticalSection* QueueSection = nullptr;
SysCriticalSection* TextSection = nullptr;
SysCriticalSection* StateSection = nullptr;
}  // namespace

void InitSkinDownloadLocks() {
  if (!QueueSection) QueueSection = SysCreateCriticalSection();
  if (!TextSection) TextSection = SysCreateCriticalSection();
  if (!StateSection) StateSection = SysCreateCriticalSection();
}

void FreeSkinDownloadLocks() {
  SysDeleteCriticalSection(QueueSection);
  SysDeleteCriticalSection(TextSection);
  SysDeleteCriticalSection(StateSection);
  QueueSection = TextSection = StateSection = nullptr;
}

// The worker itself comes with the skin download work; until then it never
// runs.
int SkinWorkerRunning() { return 0; }

void LockSkinState() {
  if (StateSection) SysEnterCriticalSection(StateSection);
}

void UnlockSkinState() {
  if (StateSection) SysLeaveCriticalSection(StateSection);
}

// The worker comes with the skin download work; until then nothing finishes.
void TakeSkinResults() {}
