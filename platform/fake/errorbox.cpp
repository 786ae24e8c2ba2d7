// Tests keep the error box shut (as ZVR_NO_ERROR_BOX=1 does).
#include "platform/errorbox.h"

#include "platform/unix/seamstate.h"

void SysSuppressErrorBox(bool suppress) { ErrorBoxSuppressed = suppress; }
