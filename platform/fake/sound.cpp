// The null sound device's controls: tests open it, fail it, move its
// position by hand or let it play the ring as a sound card plays it.
#include "platform/sound.h"

#include "platform/unix/seamstate.h"

void SysUseNullSound(bool on) {
  NullSound.on = on;
  NullSound.open = false;
  NullSound.position = 0;
}

void SysSetNullSoundPosition(int64_t frames) { NullSound.position = frames; }

void SysSetNullSoundOpenFails(bool fails) { NullSound.openFails = fails; }

void SysPlayNullSound(int frameCount, std::vector<int16_t>* heard) {
  if (!NullSound.on || !NullSound.open || !NullSound.ring || NullSound.frameCount <= 0) return;
  for (int i = 0; i < frameCount; ++i) {
    const int at = (int)(NullSound.position % NullSound.frameCount);
    if (heard) {
      heard->push_back(NullSound.ring[2 * at]);
      heard->push_back(NullSound.ring[2 * at + 1]);
    }
    ++NullSound.position;
  }
}
