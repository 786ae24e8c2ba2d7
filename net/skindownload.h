// The skin download worker.
#pragma once

void InitSkinDownloadLocks();
void FreeSkinDownloadLocks();

// 1 while the download worker runs. Texture loads that may meet a skin the
// worker is writing are made between LockSkinState and UnlockSkinState.
int SkinWorkerRunning();
void LockSkinState();
void UnlockSkinState();
// After each bundle: takes the worker's finished downloads.
void TakeSkinResults();
