#include "net/newguest.h"

#include "net/admission.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/transport.h"
#include "platform/threads.h"
#include "core/messages.h"

void KillJoiner() {
  if (!MultiplayerHostFlag || MultiplayerReplayPlaying) return;
  // Every machine ends the admission at the same frame.
  const uint8_t failed[8] = {33, 0, 0, 0, 0, 0, 0, 0};
  SendGamePacket(failed, 8);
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

// The new guest's requests (new user, start info, TCP positions) come with
// the joining work; until then its frames are ignored and it times out.
void NewGuestFrame(int length, const uint8_t* frame) {
  (void)length;
  (void)frame;
}

// The greeting, the start time and the guest list come with the joining
// work; until then the new connection starts from its first bundle alone.
void WelcomeNewConnection(int index) { (void)index; }
void SendGuestList() {}

// The player state records come with the joining work: until then a block
// is neither sent nor applied.
void SendPlayerStateBlocks(int peer, int asPacket) {
  (void)peer;
  (void)asPacket;
}

void ApplyPlayerStateBlock(const uint8_t* block, int toCars) {
  (void)block;
  (void)toCars;
}
