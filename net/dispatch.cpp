#include "net/dispatch.h"

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/messages.h"
#include "core/packetio.h"
#include "net/clocksync.h"
#include "net/connection.h"
#include "net/hostrequests.h"
#include "net/mpframe.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/votes.h"
#include "race/gamestate.h"

namespace {

// 63: the connection with that id goes at the end of this frame. Only the
// host removes connections: the same packet in a guest's bundle would have
// every machine drop another player.
void RemovePacket(int index, const uint8_t* packet, int n) {
  if (n < 2 || index != 0) return;
  int c = ConnectionIndexById(packet[1]);
  if (!c) {
    AddMessage("Can't remove - Unknown!", &ColourPaleRed, -1);
    return;
  }
  GameConnections[c].remove = 1;
  if (DebugMessages) {
    char line[96];
    snprintf(line, sizeof line, "Leave @ %d : %s", MultiplayerFrame, GameConnections[c].name);
    AddMessage(line, &ColourLightGrey, -1);
  }
}

}  // namespace

void HandleGamePackets(GameConnection* conn, int index, int length, const uint8_t* bytes) {
  (void)conn;
  PacketReader reader(bytes, length);
  while (reader.Remaining() > 0) {
    int n = reader.U8();
    const uint8_t* packet = reader.Take(n);
    if (!packet) return;
    // The other packets come with the packet catalogue's handlers.
    switch (packet[0]) {
      case 63:
        RemovePacket(index, packet, n);
        break;
      default:
        break;
    }
  }
}

void ResetMultiplayerState(int connectionCount, int ownIndex) {
  ClearKickBanVote();
  InitTime = (int32_t)TotalTimeMs;
  OwnConnectionIndex = ownIndex;
  ConnectionCount = connectionCount;
  ClearSyncRecord();
  memset(GameConnections, 0, sizeof GameConnections);
  MultiplayerTime = 0;
  LastBundleStamp = 0;
  OwnFramesSent = 0;
  MultiplayerFrame = 0;
  RaceStartFrame = 0;
  SessionBusy = 0;
  TrackChangeAnnounced = 0;
  TrackChangeRunning = 0;
  StepLag = 0;
  FrameDelay = 0;
  StallCount = 0;
  SessionEndCode = 0;
  WindResendFlag = 0;
  LastSystemMessageCode = 0;
  GameState = 1;
  PacketBundle[0] = BUNDLE_HEADER_BYTES;
}
