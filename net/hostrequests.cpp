#include "net/hostrequests.h"

#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "net/connection.h"
#include "net/framing.h"
#include "net/session.h"
#include "net/transport.h"

int LastSystemMessageCode = 0;
ReceivedPacketHook ReceivedPacketObserver = nullptr;

namespace {

// 1: a chat line, shown with its sender; the host passes it on to every
// other guest as its own forwarded frame.
void ChatPacket(const uint8_t* packet, int length, int sender) {
  if (length != 68) return;
  char text[65];
  memcpy(text, packet + 4, 64);
  text[64] = 0;
  if (text[0]) AddMessage(text, &ColourGreen, sender);
  if (!MultiplayerHostFlag || sender < 0 || sender >= ConnectionCount) return;
  uint8_t frame[2 + 1 + 68];
  frame[0] = 2;
  frame[1] = GameConnections[sender].id;
  frame[2] = 1;
  memcpy(frame + 3, packet, 68);
  for (int i = 0; i < IPClientCount; ++i) {
    int c = IPClientTable[i].connIndex;
    if (c == sender || c < 1 || c >= ConnectionCount || IPClientTable[i].fatalError) continue;
    SendRawFrame(i, frame, (int)sizeof frame);
  }
}

// 25: from a guest, it asks to leave; from the host, that connection is
// leaving.
void LeavePacket(const uint8_t* packet, int length, int sender) {
  if (MultiplayerHostFlag) {
    if (sender >= 1 && sender < ConnectionCount) GameConnections[sender].kick = 1;
    return;
  }
  if (length < 3) return;
  GameConnection* conn = GuestConnectionById(packet[1]);
  if (!conn) {
    if (DebugMessages) AddMessage("Can't say bye - Unknown!", &ColourPaleRed, -1);
    return;
  }
  char line[96];
  if (packet[2] == 1) {
    snprintf(line, sizeof line, "%s^8 timed out", conn->name);
    AddMessage(line, &ColourPaleRed, -1);
  } else if (packet[2] == 2) {
    snprintf(line, sizeof line, "Lost connection to %s", conn->name);
    AddMessage(line, &ColourPaleRed, -1);
  } else if (DebugMessages) {
    snprintf(line, sizeof line, "Bye : %s", conn->name);
    AddMessage(line, &ColourPaleRed, -1);
  }
  conn->leaving = 1;
}

}  // namespace

void HandleReceivedPacket(const uint8_t* packet, int length, int sender) {
  if (!packet || length < 1) return;
  if (ReceivedPacketObserver) ReceivedPacketObserver(packet, length, sender);
  // The host's requests and the other messages come with their work.
  switch (packet[0]) {
    case 1:
      ChatPacket(packet, length, sender);
      break;
    case 25:
      LeavePacket(packet, length, sender);
      break;
    case 43:
      if (!MultiplayerHostFlag && length >= 2) LastSystemMessageCode = packet[1];
      break;
    default:
      break;
  }
}
