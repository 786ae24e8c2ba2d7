// The skin download worker.
#pragma once

void InitSkinDownloadLocks();
void FreeSkinDownloadLocks();
// After each bundle: takes the worker's finished downloads.
void TakeSkinResults();
