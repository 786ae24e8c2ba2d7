// The skin download worker.
#pragma once

void InitSkinDownloadLocks();
void FreeSkinDownloadLocks();
// After each bundle: takes the worker's finished downloads.
void TakeSkinResults();

// Set while the session is listed on the master server.
extern int SessionOnline;
// The master server's skin-server value; bit 0 forbids downloaded skins.
extern int SkinServerFlags;
// 1 when the network conditions let an automatic request through: the
// session is listed and downloaded skins are not forbidden.
int SkinDownloadConditionsAllow();
// Requests made so far (queued or refused).
extern int SkinDownloadRequestCount;
// Asks the download worker for "<car code>_<skin>" (priority as given): 1
// when queued, 0 when refused. The worker comes with the skin downloads;
// until then every request is refused.
int RequestSkinDownload(const char* carCode, const char* skin, int priority);
