#include "net/packetbundle.h"

#include <cstring>

#include "net/session.h"

PacketBundle OutgoingBundle;

void SendGamePacket(const void* bytes, int length) {
  if (MultiplayerReplayPlaying) return;
  if (length <= 0 || length >= PACKET_BUNDLE_SIZE) return;
  // A full bundle is completed and sent first; until sending exists the
  // oldest packets give way.
  if (OutgoingBundle.length + 1 + length > PACKET_BUNDLE_SIZE) OutgoingBundle.length = 0;
  OutgoingBundle.bytes[OutgoingBundle.length] = (uint8_t)length;
  memcpy(OutgoingBundle.bytes + OutgoingBundle.length + 1, bytes, (size_t)length);
  OutgoingBundle.length += 1 + length;
}
