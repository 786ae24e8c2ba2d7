// The skin download worker.
#pragma once

void InitSkinDownloadLocks();
void FreeSkinDownloadLocks();
