#include "net/hostwindow.h"

int HostWindowRedraw = 0;

void HostWindowInit() {}
void HostWindowTick() {}
void PaintHostStatus() {}
// The command line comes with the dedicated-host work.
int HostCommandKey(int code) {
  (void)code;
  return 0;
}
