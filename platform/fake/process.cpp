// Tests forget a quit signal they sent themselves.
#include "platform/process.h"

#include "platform/unix/seamstate.h"

void SysClearQuitSignal() { QuitSignal = 0; }
