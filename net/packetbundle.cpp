/*
 * Gathers game packets in one shared buffer until CompleteSend stamps it, sends it to the peers
 * that take traffic and files the same packets in this machine's own ring buffer, so that own
 * packets wait for their frame as received ones do. SendToHost, SendPacketViaHost and ForwardFrame
 * bypass that buffer and act at once.
 */
#include "net/packetbundle.h"

#include <cstring>

#include "core/messages.h"
#include "core/packetio.h"
#include "net/clocksync.h"
#include "net/connection.h"
#include "net/framing.h"
#include "net/hostrequests.h"
#include "net/mpframe.h"
#include "net/ringbuffer.h"
#include "net/session.h"
#include "net/skindownload.h"
#include "net/transport.h"

uint8_t PacketBundle[PACKET_BUNDLE_SIZE] = {BUNDLE_HEADER_BYTES};

namespace {

void Debug(const char* text) {
  if (DebugMessages) AddMessage(text, &ColourLightGrey, -1);
}

// Own entries are filed as the receivers file them; a ring that cannot take
// one means this machine has stopped executing frames for far too long.
void FileOwn(const uint8_t* bytes, int n) {
  if (OwnConnectionIndex < 0 || OwnConnectionIndex >= MAX_CONNECTIONS) return;
  if (!RingBufferPut(&GameConnections[OwnConnectionIndex], bytes, n))
    AddMessage("BUG : own ring buffer full", &ColourPaleRed, -1);
}

}  // namespace

int SendGamePacket(const void* bytes, int length) {
  if (MultiplayerReplayPlaying) return 0;
  // A packet must fit an empty bundle with its length byte.
  if (length < 1 || length > MAX_GAME_PACKET_BYTES || !bytes) return 0;
  int used = PacketBundle[0];
  if (used < BUNDLE_HEADER_BYTES || used > PACKET_BUNDLE_SIZE) used = PacketBundle[0] = BUNDLE_HEADER_BYTES;
  // With 200 bytes used, a 60-byte packet would need 261, so the bundle goes out first. Byte 0 is
  // read again afterwards because CompleteSend resets it and anything its last calls add is
  // already in the new bundle.
  if (used + length + 1 > PACKET_BUNDLE_SIZE) {
    if (DebugMessages) AddMessage("Emergency Complete Send", &ColourPaleRed, -1);
    CompleteSend();
    used = PacketBundle[0];
  }
  PacketWriter writer(PacketBundle, PACKET_BUNDLE_SIZE, used);
  writer.U8((uint8_t)length);
  writer.Bytes(bytes, length);
  if (!writer.Ok()) return 0;
  // Byte 0 moves only after both writes succeeded, so a refused packet leaves the earlier ones
  // intact.
  PacketBundle[0] = (uint8_t)writer.position;
  return 1;
}

int CompleteSend() {
  int used = PacketBundle[0];
  if (used < BUNDLE_HEADER_BYTES || used > PACKET_BUNDLE_SIZE) used = BUNDLE_HEADER_BYTES;
  // Only the low 16 bits travel: time 70000 is stamped 4464.
  uint16_t stamp = (uint16_t)MultiplayerTime;
  PacketWriter header(PacketBundle, PACKET_BUNDLE_SIZE, 1);
  header.U8(FT_BUNDLE);
  header.U16(stamp);
  header.U16(0);
  LastBundleStamp = stamp;
  int frameLength = used - 1;

  if (MultiplayerActive && IPClientCount > 0) {
    if (MultiplayerHostFlag) SyncRequestStep();
    // The sync step may have added a packet.
    used = PacketBundle[0] >= BUNDLE_HEADER_BYTES ? PacketBundle[0] : BUNDLE_HEADER_BYTES;
    frameLength = used - 1;
    // From here until the reset below, byte 0 is the frame length, one less than the bytes used,
    // so no packet may be appended in between.
    PacketBundle[0] = (uint8_t)frameLength;
    for (int i = 0; i < IPClientCount; ++i) {
      IPClientInfo* record = &IPClientTable[i];
      if (!record->trafficFlag) continue;
      int c = record->connIndex;
      if (c >= 0 && c < ConnectionCount && GameConnections[c].leaving) {
        Debug("Won't send to leaving guest");
        continue;
      }
      if (record->fatalError) {
        Debug("Won't send to guest with fatal error");
        continue;
      }
      // The timing word differs from peer to peer, so it is rewritten in the shared buffer before
      // each send; a guest sends 0.
      int16_t lateness = MultiplayerHostFlag && c >= 0 && c < MAX_CONNECTIONS ? GameConnections[c].lateness : 0;
      WriteU16At(PacketBundle, PACKET_BUNDLE_SIZE, 4, (uint16_t)lateness);
      SendFrame(i, PacketBundle, 0);
    }
    WriteU16At(PacketBundle, PACKET_BUNDLE_SIZE, 4, 0);
  } else {
    PacketBundle[0] = (uint8_t)frameLength;
  }

  // The 5 bytes taken off are type, stamp and timing word. One 8-byte packet gives a frame length
  // of 14 and files 9 bytes: its length byte and itself.
  FileOwn(PacketBundle + BUNDLE_HEADER_BYTES, frameLength - 5);
  ++OwnFramesSent;
  // Empty entries fill the frames the stamp promises. At time 1000 with a delay of 50 and 1040
  // entries filed, the bundle becomes the 1041st and nine empty ones bring the count to 1050.
  while (OwnFramesSent < MultiplayerTime + FrameDelay) {
    FileOwn(nullptr, 0);
    ++OwnFramesSent;
  }
  PacketBundle[0] = BUNDLE_HEADER_BYTES;

  // This comes after the reset of byte 0, so packets added by these calls open the next bundle.
  if (MultiplayerActive && !MultiplayerReplayPlaying) {
    ConnectionUpkeep();
    TakeSkinResults();
  }
  return 0;
}

void SendToHost(const uint8_t* packet, int length) {
  if (length < 1 || !packet) return;
  if (MultiplayerHostFlag) {
    HandleReceivedPacket(packet, length, 0);
    return;
  }
  for (int i = 0; i < IPClientCount; ++i) {
    if (IPClientTable[i].connIndex == 0) {
      SendToConnection(i, packet, length);
      return;
    }
  }
}

int SendPacketViaHost(int targetId, const uint8_t* packet, int length) {
  // The wrapped length, two bytes more, has to fit the single length byte: 253 gives 255.
  if (length >= 254) {
    AddErrorMessage("SendPacketViaHost - MAXIMUM SIZE EXCEEDED");
    return 0;
  }
  if (length < 1 || !packet || MultiplayerHostFlag) return 0;
  uint8_t frame[1 + MAX_FRAME_BYTES];
  PacketWriter writer(frame, sizeof frame);
  writer.U8((uint8_t)(length + 2));
  writer.U8(FT_FORWARD);
  writer.U8((uint8_t)targetId);
  writer.Bytes(packet, length);
  if (!writer.Ok()) return 0;
  for (int i = 0; i < IPClientCount; ++i) {
    if (IPClientTable[i].connIndex == 0) {
      return SendFrame(i, frame, 0);
    }
  }
  return 0;
}

int ForwardFrame(int peer, int senderId, int length, const uint8_t* frame) {
  if (length < 1 || length > MAX_FRAME_BYTES - 2 || !frame) return 0;
  uint8_t wrapped[1 + MAX_FRAME_BYTES];
  PacketWriter writer(wrapped, sizeof wrapped);
  writer.U8((uint8_t)(length + 2));
  writer.U8(FT_FORWARD);
  writer.U8((uint8_t)senderId);
  writer.Bytes(frame, length);
  if (!writer.Ok()) return 0;
  // A position is stale by the next frame: it never waits in a queue.
  return SendFrame(peer, wrapped, (frame[0] & 0x7F) == FT_POSITIONS);
}
