#include "net/newguest.h"

#include "net/admission.h"
#include "net/session.h"
#include "net/transport.h"
#include "platform/threads.h"
#include "core/messages.h"

void KillJoiner() {
  if (!MultiplayerHostFlag || MultiplayerReplayPlaying) return;
  // Telling every machine (game packet 33) comes with the lock-step work.
  if (DebugMessages) AddMessage("Killed joiner", &ColourLightGrey, -1);
  if (NetworkLock) SysEnterCriticalSection(NetworkLock);
  if (IPClientCount > 0) {
    IPClientInfo* last = &IPClientTable[IPClientCount - 1];
    ClosePeer(last, 1);
    ClearPeerRecord(last);
    --IPClientCount;
  }
  if (NetworkLock) SysLeaveCriticalSection(NetworkLock);
  JoinerState = JS_NONE;
}
