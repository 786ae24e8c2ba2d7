// The skin download worker.
#pragma once
#include <cstdint>

void InitSkinDownloadLocks();
void FreeSkinDownloadLocks();

// 1 while the download worker runs. Texture loads that may meet a skin the
// worker is writing are made between LockSkinState and UnlockSkinState.
int SkinWorkerRunning();
void LockSkinState();
void UnlockSkinState();
// The session is listed on the master server; automatic downloads need it.
extern int SessionOnline;
// The master server's skin-server value; bit 0 forbids downloaded skins.
extern uint32_t SkinServerFlags;

constexpr int SKIN_QUEUE_SIZE = 48;
// A queued skin: the car code ("HEL" for a helmet) and the skin name.
struct SkinRequest {
  char carCode[4];
  char skinName[16];
};
static_assert(sizeof(SkinRequest) == 20);

// Queues a download of the skin; 1 when queued or already queued, 0 when
// refused (onlineOnly and the session not listed, automatic downloads off,
// downloads forbidden, a dedicated host, a full queue, or a name that must
// not become a path).
int RequestSkinDownload(const char* carCode, const char* skinName, int onlineOnly);
// The requests waiting, oldest first.
int SkinRequestCount();
const SkinRequest* SkinRequestAt(int index);
void ClearSkinRequests();

// After each bundle: takes the worker's finished downloads.
void TakeSkinResults();

// 1 when the network conditions let an automatic request through: the
// session is listed and downloaded skins are not forbidden.
int SkinDownloadConditionsAllow();
