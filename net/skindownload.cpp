#include "net/skindownload.h"

#include <strings.h>

#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/remotename.h"
#include "platform/threads.h"

int SessionOnline = 0;
uint32_t SkinServerFlags = 0;

namespace {
SysCriticalSection* QueueSection = nullptr;
SysCriticalSection* TextSection = nullptr;
SysCriticalSection* StateSection = nullptr;

// The queue; the worker that fetches its first entry comes with the
// download work.
SkinRequest Queue[SKIN_QUEUE_SIZE];
int QueueCount = 0;

void Lock() {
  if (QueueSection) SysEnterCriticalSection(QueueSection);
}
void Unlock() {
  if (QueueSection) SysLeaveCriticalSection(QueueSection);
}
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

int RequestSkinDownload(const char* carCode, const char* skinName, int onlineOnly) {
  if (onlineOnly && !SessionOnline) return 0;
  if (!Config.autoGetSkins || (SkinServerFlags & 1) || RunMode != RUN_NORMAL) return 0;
  if (!IsSafeRemoteName(skinName) || strlen(carCode) > 3 || strlen(skinName) > 15) return 0;
  Lock();
  int result = 0;
  for (int i = 0; i < QueueCount; ++i)
    if (!strcasecmp(Queue[i].carCode, carCode) && !strcasecmp(Queue[i].skinName, skinName)) result = 1;
  if (!result && QueueCount < SKIN_QUEUE_SIZE) {
    SkinRequest& r = Queue[QueueCount++];
    memset(&r, 0, sizeof r);
    memcpy(r.carCode, carCode, strlen(carCode));
    memcpy(r.skinName, skinName, strlen(skinName));
    result = 1;
  }
  Unlock();
  return result;
}

int SkinRequestCount() { return QueueCount; }
const SkinRequest* SkinRequestAt(int index) { return index >= 0 && index < QueueCount ? &Queue[index] : nullptr; }
void ClearSkinRequests() { QueueCount = 0; }

// The worker comes with the skin download work; until then nothing finishes.
void TakeSkinResults() {}

int SkinDownloadConditionsAllow() { return SessionOnline && !(SkinServerFlags & 1); }
