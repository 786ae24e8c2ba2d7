// The dedicated host's status window and its command line.
#pragma once

void HostWindowInit();
void HostWindowTick();
void PaintHostStatus();
// A key for the host window's command line; 0 when it is not active.
int HostCommandKey(int code);
// Set when the status window must be painted again.
extern int HostWindowRedraw;
