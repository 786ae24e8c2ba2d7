#include "net/hostwindow.h"

void HostWindowInit() {}
void HostWindowTick() {}
void PaintHostStatus() {}
