// The dedicated host's status window and its command line.
#pragma once

void HostWindowInit();
void HostWindowTick();
void PaintHostStatus();
