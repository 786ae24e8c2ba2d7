// The null sound device's controls: tests open it, fail it and move its
// position by hand.
#include "platform/sound.h"

#include "platform/unix/seamstate.h"

void SysUseNullSound(bool on) {
  NullSound.on = on;
  NullSound.open = false;
  NullSound.position = 0;
}

void SysSetNullSoundPosition(int64_t frames) { NullSound.position = frames; }

void SysSetNullSoundOpenFails(bool fails) { NullSound.openFails = fails; }
