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

// The worker comes with the skin download work; until then nothing finishes.
void TakeSkinResults() {}

int SessionOnline = 0;
int SkinServerFlags = 0;
int SkinDownloadRequestCount = 0;

int SkinDownloadConditionsAllow() { return SessionOnline && !(SkinServerFlags & 1); }

int RequestSkinDownload(const char* carCode, const char* skin, int priority) {
  ++SkinDownloadRequestCount;
  (void)carCode;
  (void)skin;
  (void)priority;
  return 0;
}
