#include "net/mpframe.h"

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/messages.h"
#include "core/packetio.h"
#include "core/cartables.h"
#include "core/colourtext.h"
#include "net/admission.h"
#include "net/clocksync.h"
#include "net/connection.h"
#include "net/framing.h"
#include "net/hostrequests.h"
#include "net/masterlink.h"
#include "net/newguest.h"
#include "net/packetbundle.h"
#include "net/ringbuffer.h"
#include "net/session.h"
#include "net/sessionuse.h"
#include "net/transport.h"
#include "net/positions.h"
#include "state/gamestate.h"
#include "race/mpreplay.h"
#include "race/raceservices.h"
#include "race/racetime.h"
#include "state/racesession.h"
#include "vehicle/car.h"
#include "core/config.h"

int32_t MultiplayerTime = 0;
int32_t InitTime = 0;
int32_t MultiplayerFrame = 0;
int32_t FrameDelay = 0;
int32_t StepLag = 0;
int32_t OwnFramesSent = 0;
int32_t LastBundleStamp = 0;
int32_t RaceStartFrame = 0;
int32_t StallCount = 0;
int32_t SessionEndCode = 0;
int32_t RejoinRequest = 0;
int32_t RejoinCount = 0;

namespace {

int FastestLapCountdown = 0;
int FastestLapPlayerId = 0;

void Debug(const char* text) {
  if (DebugMessages) AddMessage(text, &ColourLightGrey, -1);
}

void DebugInt(const char* format, int value) {
  if (DebugMessages) AddMessageInt(format, value, &ColourLightGrey);
}

int PeerOfConnection(int connIndex) {
  for (int i = 0; i < IPClientCount; ++i)
    if (IPClientTable[i].connIndex == connIndex) return i;
  return -1;
}

void MarkPeerFatal(int peer) {
  if (peer < 0 || peer >= IPClientCount) return;
  ClosePeer(&IPClientTable[peer], 0);
  IPClientTable[peer].fatalError = 1;
}

// A sender whose frame breaks the frame rules: the host closes that guest,
// and the connection upkeep has every machine remove it at one frame; a
// guest treats its host as lost.
void RejectSender(int c) {
  if (DebugMessages) AddMessageInt("Bad frame from connection %d", c, &ColourPaleRed);
  MarkPeerFatal(PeerOfConnection(MultiplayerHostFlag ? c : 0));
}

// A bundle: at least the five header bytes and no longer than a bundle can
// be (a longer one could not be forwarded, so only the host would file it),
// then packets whose length bytes, none of them 0, run exactly to its end.
bool BundleWellFormed(const uint8_t* frame, int length) {
  if (length < 5 || length > PACKET_BUNDLE_SIZE - 1) return false;
  PacketReader reader(frame, length, 5);
  while (reader.Remaining() > 0) {
    int n = reader.U8();
    if (n == 0 || !reader.Skip(n)) return false;
  }
  return reader.Ok();
}

// The least length of each frame type, and a bundle's own rule.
bool FrameWellFormed(const uint8_t* frame, int length) {
  if (length < 1) return false;
  switch (frame[0] & 0x7F) {
    case FT_BUNDLE:
      return BundleWellFormed(frame, length);
    case FT_PACKET:
      return length >= 2;
    case FT_FORWARD:
      return length >= 3;
    default:
      return true;
  }
}

void SendLeavePacket(int peer, int id, int reason) {
  const uint8_t packet[4] = {25, (uint8_t)id, (uint8_t)reason, 0};
  SendToConnection(peer, packet, 4);
}

// Bytes the entries of a bundle take in the ring: n entries from frame
// count fc, the first with the packets, those for executed frames dropped.
int RingBytesNeeded(int fc, int packetBytes, int n) {
  int bytes = fc >= MultiplayerFrame ? packetBytes + 1 : 0;
  if (n >= 2) {
    int first = fc + 1 > MultiplayerFrame ? fc + 1 : MultiplayerFrame;
    int last = fc + n - 1;
    if (last >= first) bytes += last - first + 1;
  }
  return bytes;
}

// Forwards a guest's bundle to the first NumToFoward peers but its own.
void ForwardBundle(int c, int length, const uint8_t* frame) {
  GameConnection* conn = &GameConnections[c];
  if (conn->NumToFoward > IPClientCount) {
    conn->NumToFoward = (uint8_t)IPClientCount;
    DebugInt("Corrected %d's NumToFoward", c);
  }
  int own = PeerOfConnection(c);
  int count = conn->NumToFoward;
  for (int i = 0; i < count && i < IPClientCount; ++i) {
    if (i == own) continue;
    IPClientInfo* record = &IPClientTable[i];
    int target = record->connIndex;
    if (target >= 0 && target < ConnectionCount && GameConnections[target].leaving) {
      if (own >= 0) SendLeavePacket(own, GameConnections[target].id, 0);
      Debug("Sent client leave packet again [2]");
      continue;
    }
    if (record->fatalError) {
      Debug("Won't forward to guest with fatal error [2]");
      continue;
    }
    int saved = record->trafficFlag;
    record->trafficFlag = 1;
    ForwardFrame(i, conn->id, length, frame);
    if (record->socket != SYS_NO_SOCKET) record->trafficFlag = saved;
  }
}

// A well-formed bundle of connection c (directly, or forwarded by the host).
void BundleReceived(int c, int length, const uint8_t* received) {
  GameConnection* conn = &GameConnections[c];
  if (conn->leaving) return;
  // Forwarding can fail the sender's own peer, which frees the buffer the
  // frame lies in: the ring takes it from a copy.
  uint8_t frame[PACKET_BUNDLE_SIZE];
  if (length > (int)sizeof frame) return;
  memcpy(frame, received, (size_t)length);
  int stamp = ReadU16At(frame, length, 1);
  int timing = (int16_t)ReadU16At(frame, length, 3);
  int fc = conn->frameCount;
  bool first = MultiplayerFrame == 0 && fc == 0;
  if (first) fc = stamp;
  // Stamps are 16 bits: the difference is taken modulo 2^16 and read signed.
  int n = (int16_t)(uint16_t)((unsigned)stamp + (unsigned)FrameDelay - (unsigned)fc);
  int packetBytes = length - 5;
  if (RingBytesNeeded(fc, packetBytes, n) > RingBufferRoom(conn)) {
    RejectSender(c);
    return;
  }
  conn->lateness = (int16_t)(uint16_t)((unsigned)MultiplayerTime - (unsigned)stamp);
  if (MultiplayerHostFlag) ForwardBundle(c, length, frame);
  conn->peerLateness = (int16_t)timing;
  if (first) {
    conn->firstStamp = (int16_t)stamp;
    conn->frameCount = stamp;
    DebugInt("SET Deduct %d", stamp);
  }
  if (!MultiplayerHostFlag && c == 0) ApplyClockCorrection(conn);
  RingBufferPut(conn, frame + 5, packetBytes);
  for (int k = 1; k < n; ++k) RingBufferEmptyFrame(conn);
}

// The one bundle a guest addresses to a connection through the host: the
// empty bundle that starts its frames on a new connection, stamped as its
// last bundle to the host. That bundle's frames end FrameDelay after its
// stamp in the host's count of the sender's frames, a few frames later when
// the sender completed several bundles in one hundredth. Packets would run
// on the target alone; another stamp would give the target frames that no
// other machine has, or more than its ring holds.
bool GreetingFits(int c, const uint8_t* inner, int innerLength) {
  if (innerLength != BUNDLE_HEADER_BYTES - 1) return false;
  int stamp = ReadU16At(inner, innerLength, 1);
  int ahead = (int16_t)(uint16_t)((unsigned)stamp + (unsigned)FrameDelay - (unsigned)GameConnections[c].frameCount);
  return ahead <= 0 && ahead >= -FrameDelay;
}

// Host: a guest addresses one connection through the host.
void AddressedFrameReceived(int c, int length, const uint8_t* frame) {
  const uint8_t* inner = frame + 2;
  int innerLength = length - 2;
  if (!FrameWellFormed(inner, innerLength)) {
    RejectSender(c);
    return;
  }
  // Only a bundle goes on: anything else would reach the target as if the
  // host had sent it.
  if ((inner[0] & 0x7F) != FT_BUNDLE) return;
  int targetId = frame[1];
  int target = ConnectionIndexById(targetId);
  if (target == c || !GreetingFits(c, inner, innerLength)) {
    RejectSender(c);
    return;
  }
  int peer = -1;
  char line[64];
  if (target) {
    if (DebugMessages) {
      snprintf(line, sizeof line, "Forwarding from %d to %d", c, target);
      AddMessage(line, &ColourLightGrey, -1);
    }
    peer = PeerOfConnection(target);
  } else if (JoinerState >= JS_CONNECTING && NewGuestPeer() >= 0) {
    DebugInt("Forwarding from %d to new guest", c);
    peer = NewGuestPeer();
  } else {
    snprintf(line, sizeof line, "No guest with UCID %d", targetId);
    AddMessage(line, &ColourPaleRed, -1);
    return;
  }
  if (peer < 0) {
    DebugInt("Did not find IPClientInfo with ConnIndex %d", target);
    return;
  }
  if (target && GameConnections[target].leaving) {
    int own = PeerOfConnection(c);
    if (own >= 0) SendLeavePacket(own, targetId, 0);
    Debug("Sent client leave packet again [1]");
    return;
  }
  if (IPClientTable[peer].fatalError) {
    Debug("Won't forward to guest with fatal error [1]");
    return;
  }
  // A greeting starts the sender's frames on a machine the host does not
  // forward them to yet. One that already receives them keeps them as they
  // are: another empty entry there would run the sender's next packets a
  // frame later than everywhere else.
  if (peer < GameConnections[c].NumToFoward) {
    DebugInt("Greeting from %d dropped: its frames go there already", c);
    return;
  }
  GameConnections[c].NumToFoward = (uint8_t)IPClientCount;
  ForwardFrame(peer, GameConnections[c].id, innerLength, inner);
}

// Guest: a frame of another connection that the host passed on.
void ForwardedFrameReceived(int length, const uint8_t* frame) {
  GameConnection* sender = ConnectionById(frame[1]);
  if (!sender) {
    AddMessage("Packet for unknown connection", &ColourPaleRed, -1);
    return;
  }
  int s = ConnectionIndexOf(sender);
  if (MultiplayerFrame == 0) DebugInt("Got forwarded packet from %d", s);
  const uint8_t* inner = frame + 2;
  int innerLength = length - 2;
  if (!FrameWellFormed(inner, innerLength)) {
    RejectSender(0);
    return;
  }
  int type = inner[0] & 0x7F;
  if (type == FT_BUNDLE) {
    // The host's own bundles and this machine's come directly, never so.
    if (s != 0 && s != OwnConnectionIndex) BundleReceived(s, innerLength, inner);
    return;
  }
  // The host's chat relay: one whole chat packet.
  if (type == FT_PACKET && innerLength == 69 && inner[1] == 1) HandleReceivedPacket(inner + 1, 68, s);
}

}  // namespace

void FrameReceived(int c, int length, const uint8_t* frame) {
  if (c == ConnectionCount) {
    NewGuestFrame(length, frame);
    return;
  }
  if (c < 0 || c > ConnectionCount) {
    AddMessage("Player number out of bounds", &ColourPaleRed, -1);
    return;
  }
  if (length < 1 || !frame) return;
  if (!FrameWellFormed(frame, length)) {
    RejectSender(c);
    return;
  }
  switch (frame[0] & 0x7F) {
    case FT_FORWARD:
      if (MultiplayerHostFlag)
        AddressedFrameReceived(c, length, frame);
      else if (c == 0)
        ForwardedFrameReceived(length, frame);
      break;
    case FT_POSITIONS:
      PositionFrameReceived(c, frame + 1, length - 1);
      break;
    case FT_PACKET:
      HandleReceivedPacket(frame + 1, length - 1, c);
      break;
    case FT_BUNDLE:
      BundleReceived(c, length, frame);
      break;
    default:
      break;
  }
}

bool AllConnectionsPastFrame() {
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c) {
    const GameConnection* conn = &GameConnections[c];
    if (!conn->leaving && conn->frameCount <= MultiplayerFrame) return false;
  }
  return true;
}

int SessionInUse = 0;

void MultiplayerFrameStep() {
  SessionInUseScope inUse;
  if (MprRecording) MprWriteFramesThrough(MultiplayerFrame - RaceStartFrame - MPR_WRITE_BEHIND);
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c) {
    if (GameConnections[c].frameCount > MultiplayerFrame) RingBufferTake(&GameConnections[c], c);
  }
  ++MultiplayerFrame;
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS;) {
    if (c != OwnConnectionIndex && GameConnections[c].remove)
      RemoveConnection(c);  // the last connection moved into place c
    else
      ++c;
  }
  RaceSession* session = CurrentRaceSession;
  if (session) {
    for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS;) {
      DriverSlot* slot = &session->slots[i];
      if (slot->info.connectionIndex < ConnectionCount) {
        ++i;
        continue;
      }
      char line[96];
      snprintf(line, sizeof line, "removed %s^8 (bad connection)", slot->info.name);
      AddMessage(line, &ColourPaleRed, -1);
      RemoveRaceCar(slot);
      session->RemoveSlot(i);
    }
    if (session->resultCount > 0) AnnounceFinishesWhenDue();
  }
  if (FastestLapCountdown > 0 && --FastestLapCountdown == 0) {
    DriverSlot* slot = session ? session->FindSlotByPlayerId(FastestLapPlayerId) : nullptr;
    if (slot && slot->car && slot->car->bestLap > 0) {
      char time[32], line[128];
      FormatRaceTime(time, sizeof time, "", 0, slot->car->bestLap);
      char car[32];
      CopyText(car, slot->setup.carName, sizeof car);
      snprintf(line, sizeof line, "Fastest lap : %s by %s^8 (%s)", time, slot->info.name, car);
      AddInfoMessage(line);
    }
  }
}

void AnnounceFinishesWhenDue() {
  RaceSession* session = CurrentRaceSession;
  if (session && MultiplayerFrame - session->lastResultFrame > FrameDelay) session->AnnounceFinishes();
}

void ArmFastestLap(int playerId) {
  FastestLapCountdown = FASTEST_LAP_DELAY_FRAMES;
  FastestLapPlayerId = playerId;
}

void UpdateMultiplayerTime() {
  uint32_t now = TotalTimeMs, start = (uint32_t)InitTime;
  MultiplayerTime = now > start ? (int32_t)((now - start) / 10) : 0;
}

void ConnectionUpkeep() {
  for (int i = 0; i < IPClientCount; ++i) {
    IPClientInfo* record = &IPClientTable[i];
    int c = record->connIndex;
    bool joiner = MultiplayerHostFlag && c == ConnectionCount;
    if (!joiner && (c < 0 || c >= ConnectionCount)) continue;
    int reason = LEAVE_LOST;
    if (!joiner) {
      GameConnection* conn = &GameConnections[c];
      bool live = record->socket != SYS_NO_SOCKET && !record->fatalError;
      if (live && conn->frameCount < OwnFramesSent - CONNECTION_TIMEOUT_FRAMES) {
        MarkPeerFatal(i);
        reason = LEAVE_TIMED_OUT;
      } else if (live && MultiplayerHostFlag && conn->kick && !SessionBusy) {
        // The message that says why it goes is on its way: let it arrive.
        ClosePeerAfterSending(record);
        MarkPeerFatal(i);
        reason = LEAVE_KICKED;
      }
    }
    if (!record->fatalError) continue;

    if (!MultiplayerHostFlag) {
      // The host is gone: the session ends here, whatever the other peers
      // do, unless code up the stack still works on it.
      if (SessionInUse) return;
      switch (LastSystemMessageCode) {
        case 1:
          // Sent away by the host: its reason stays for the user to read.
          if (LastSystemMessageText[0])
            snprintf(SessionEndNotice, sizeof SessionEndNotice, "%s", LastSystemMessageText);
          break;
        case 2:
          AddInfoMessage("Initial synchronisation failed");
          if (RejoinCount < 2) {
            ++RejoinCount;
            RejoinRequest = 1;
          }
          break;
        case 3:
          AddErrorMessage("Lost synchronisation with host");
          break;
        default:
          AddErrorMessage("Lost connection to host");
          break;
      }
      RemoveAllConnections();
      SessionEndCode = 1;
      return;
    }
    if (joiner) {
      if (JoinerState == JS_NONE) {
        // A peer past the connection list with nobody being admitted: it
        // can only go.
        AddMessage("UNEXPECTED : Joiner Fatal Error while JS_NONE", &ColourPaleRed, -1);
        RemovePeer(i);
        return;
      }
      if (JoinerState == JS_PROTECTED) {
        AddMessage("Joiner Fatal Error while JS_PROTECTED", &ColourPaleRed, -1);
        JoinerState = JS_P_ERROR;
        continue;
      }
      AddMessage("Joiner Fatal Error", &ColourPaleRed, -1);
      KillJoiner();
      return;  // the peer table changed
    }
    GameConnection* conn = &GameConnections[c];
    if (conn->leaving) continue;
    for (int j = 0; j < IPClientCount; ++j)
      if (j != i && !IPClientTable[j].fatalError) SendLeavePacket(j, conn->id, reason);
    char line[96];
    if (reason == LEAVE_TIMED_OUT) {
      snprintf(line, sizeof line, "%s^8 timed out", conn->name);
      AddMessage(line, &ColourPaleRed, -1);
    } else if (reason == LEAVE_LOST) {
      snprintf(line, sizeof line, "Lost connection to %s", conn->name);
      AddMessage(line, &ColourPaleRed, -1);
    } else if (DebugMessages) {
      snprintf(line, sizeof line, "Bye : %s", conn->name);
      AddMessage(line, &ColourPaleRed, -1);
    }
    conn->leaving = 1;
    conn->kick = 1;
    const uint8_t remove[4] = {63, conn->id, 0, 0};
    SendGamePacket(remove, 4);
  }
}

