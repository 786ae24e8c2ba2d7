#include "net/mpframe.h"

#include "net/admission.h"
#include "net/newguest.h"
#include "net/session.h"
#include "net/transport.h"
#include "core/messages.h"

void FrameReceived(int c, int length, const uint8_t* frame) {
  (void)length;
  (void)frame;
  if (c < 0 || c > ConnectionCount) {
    AddMessage("Player number out of bounds", &ColourPaleRed, -1);
    return;
  }
  // Bundles, packets, forwarding and positions come with the lock-step work.
}

void ConnectionUpkeep() {
  // Telling the other machines and removing the connection at one frame come
  // with the lock-step work; until then a failed peer is removed here at once.
  for (int i = IPClientCount - 1; i >= 0; --i) {
    if (!IPClientTable[i].fatalError) continue;
    if (MultiplayerHostFlag && JoinerState >= JS_CONNECTING && i == IPClientCount - 1) {
      KillJoiner();
    } else {
      RemovePeer(i);
    }
  }
}
