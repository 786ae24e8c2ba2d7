#include "net/newguest.h"

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/packetio.h"
#include "core/texts.h"
#include "net/admission.h"
#include "net/connection.h"
#include "net/framing.h"
#include "net/mpframe.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/transport.h"
#include "platform/threads.h"
#include "state/racesettings.h"
#include "world/world.h"

namespace {

const int GUEST_LIST_BYTES = 68;
const int NEW_USER_REQUEST_BYTES = 36;
const int NEW_CONNECTION_BYTES = 60;
const uint8_t UDP_HELLO[4] = {'Z', 'V', 'R', 0};

void Debug(const char* text) {
  if (DebugMessages) AddMessage(text, &ColourLightGrey, -1);
}

void Lock() {
  if (NetworkLock) SysEnterCriticalSection(NetworkLock);
}
void Unlock() {
  if (NetworkLock) SysLeaveCriticalSection(NetworkLock);
}

bool PeerGone(const IPClientInfo* record) { return record->socket == SYS_NO_SOCKET || record->fatalError; }

// 24: the new guest asks to become a connection with the id it proposes.
void NewUserRequest(int peer, int n, const uint8_t* packet) {
  // Once packet 20 is on its way no packet 33 may follow it: the
  // connection would be made everywhere without its peer.
  if (JoinerState != JS_CONNECTING && JoinerState != JS_LIST_SENT) return;
  if (n != NEW_USER_REQUEST_BYTES) {
    KillJoiner();
    return;
  }
  // One request, after the guest list.
  if (JoinerState != JS_LIST_SENT) return;
  IPClientInfo* record = &IPClientTable[peer];
  record->admissionStage = AS_CONNECTING;
  if (IsTrackChanging()) {
    RefuseJoiner(1);
    return;
  }
  if (AnyConnectionLeaving()) {
    RefuseJoiner(3);
    return;
  }
  int id = packet[1];
  if (id == 0 || ConnectionById(id)) {
    RefuseJoiner(31);
    return;
  }
  uint8_t joined[NEW_CONNECTION_BYTES] = {20, (uint8_t)id};
  memcpy(joined + 4, packet + 4, 32);
  joined[4 + 23] = 0;  // the name ends inside its field; the plate may fill its 8
  memcpy(joined + 36, record->userName, 24);
  joined[36 + 23] = 0;
  SendGamePacket(joined, NEW_CONNECTION_BYTES);
  Debug("Sent new user packet");
  JoinerState = JS_PROTECTED;
}

// 22: the guest loaded the track and asks for the next piece of start info.
void StartInfoRequest(int peer) {
  if (JoinerState != JS_LIST_SENT || !CurrentWorld) return;
  IPClientInfo* record = &IPClientTable[peer];
  record->timestamp = TotalTimeMs;
  if (!StartInfo.begun) StartInfoBegin();
  int saved = record->trafficFlag;
  record->trafficFlag = 1;
  SendStartInfoStep(peer);
  if (!PeerGone(record)) record->trafficFlag = saved;
}

}  // namespace

int NewGuestPeer() {
  for (int i = IPClientCount - 1; i >= 0; --i)
    if (IPClientTable[i].connIndex == ConnectionCount) return i;
  return -1;
}

void AdmitJoiner(int joinerIndex) {
  if (joinerIndex < 0 || joinerIndex >= JoinerCount) return;
  IPClientInfo* joiner = &JoinerTable[joinerIndex];
  if (IPClientCount >= MAX_PEERS || ConnectionCount >= MAX_CONNECTIONS) {
    ClosePeerSocket(joiner);
    return;
  }
  joiner->admissionStage = AS_NEW_GUEST;
  joiner->timestamp = TotalTimeMs;
  // Its frames reach NewGuestFrame until packet 20 makes it a connection.
  joiner->connIndex = ConnectionCount;
  JoinerState = JS_CONNECTING;
  Lock();
  IPClientTable[IPClientCount++] = *joiner;
  Unlock();
  // The record moved: the joiner slot must not free what it owned.
  JoinerTable[joinerIndex] = JoinerTable[JoinerCount - 1];
  ClearPeerRecord(&JoinerTable[JoinerCount - 1]);
  --JoinerCount;
  const uint8_t connecting[8] = {32, 0, 0, 0, 0, 0, 0, 0};
  SendGamePacket(connecting, sizeof connecting);
  Debug("Informed guests of new guest");
}

void NewGuestFrame(int length, const uint8_t* frame) {
  int peer = NewGuestPeer();
  // Only game packets (type-1 frames) mean anything from the new guest.
  if (peer < 0 || !frame || length < 2 || frame[0] != FT_PACKET) return;
  const uint8_t* packet = frame + 1;
  int n = length - 1;
  switch (packet[0]) {
    case 44:
      // Said once the guest is a connection with its name (packet 20).
      IPClientTable[peer].tcpPositions = 1;
      break;
    case 24:
      if (MultiplayerHostFlag) NewUserRequest(peer, n, packet);
      break;
    case 22:
      if (MultiplayerHostFlag) StartInfoRequest(peer);
      break;
    default:
      break;
  }
}

void RefuseJoiner(int k) {
  int peer = NewGuestPeer();
  uint8_t message[68] = {43, 0, 1, 0};
  snprintf((char*)message + 4, 64, "%s", KnownMessageEnglish(k));
  if (peer >= 0) {
    IPClientInfo* record = &IPClientTable[peer];
    record->trafficFlag = 1;
    SendToConnection(peer, message, sizeof message);
    // The connection upkeep drops a failed new guest.
    record->fatalError = 1;
  }
  AddMessage(KnownMessageText(k), &ColourPaleRed, -1);
}

void KillJoiner() {
  if (!MultiplayerHostFlag || MultiplayerReplayPlaying) return;
  // Every machine ends the admission at the same frame.
  const uint8_t failed[8] = {33, 0, 0, 0, 0, 0, 0, 0};
  SendGamePacket(failed, 8);
  Debug("Killed joiner");
  Lock();
  // Only the new guest's own peer goes, wherever it stands.
  int peer = NewGuestPeer();
  if (peer >= 0) {
    ClosePeer(&IPClientTable[peer], 1);
    for (int i = peer; i < IPClientCount - 1; ++i) IPClientTable[i] = IPClientTable[i + 1];
    --IPClientCount;
    ClearPeerRecord(&IPClientTable[IPClientCount]);
  }
  Unlock();
  JoinerState = JS_NONE;
}

void SendGuestList() {
  int peer = NewGuestPeer();
  if (peer < 0) return;
  ResetStartInfo();
  uint8_t list[GUEST_LIST_BYTES];
  PacketWriter writer(list, sizeof list);
  char name[32] = {};
  memcpy(name, Config.gameName, sizeof name - 1);
  writer.Bytes(name, 32);
  writer.U8((uint8_t)(ConnectionCount - 1));
  writer.U8((uint8_t)RaceTrackConfig);
  writer.U8((uint8_t)RaceReversed);
  writer.U8((uint8_t)RaceWeather);
  char track[32] = {};
  memcpy(track, RaceTrackName, sizeof track - 1);
  writer.Bytes(track, 32);
  IPClientInfo* record = &IPClientTable[peer];
  record->trafficFlag = 1;
  SendRawFrame(peer, list, GUEST_LIST_BYTES);
  if (PeerGone(record)) {
    Debug("Error sending guest list");
    KillJoiner();
    return;
  }
  if (AnyConnectionLeaving()) {
    AddMessage("Removed new guest - player disconnecting", &ColourPaleRed, -1);
    KillJoiner();
    return;
  }
  JoinerState = JS_LIST_SENT;
  Debug("Sent guest list to new guest");
  record->trafficFlag = 0;
  record->timestamp = TotalTimeMs;
  if (record->udpAddress.family) SysSendTo(UdpSocket, UDP_HELLO, 4, &record->udpAddress);
}

void WelcomeNewConnection(int index) {
  if (index <= 0 || index >= ConnectionCount) return;
  if (!MultiplayerHostFlag) {
    // A guest greets the new connection through the host with an empty
    // bundle of its last stamp: the host forwards this guest's bundles to
    // it from then on, and the new guest starts this connection's frames
    // there.
    const uint16_t stamp = (uint16_t)LastBundleStamp;
    const uint8_t empty[5] = {FT_BUNDLE, (uint8_t)stamp, (uint8_t)(stamp >> 8), 0, 0};
    SendPacketViaHost(GameConnections[index].id, empty, sizeof empty);
    if (DebugMessages) {
      char line[32];
      snprintf(line, sizeof line, "New User UCID %d", GameConnections[index].id);
      AddMessage(line, &ColourLightGrey, -1);
    }
    return;
  }
  int peer = -1;
  for (int i = 0; i < IPClientCount; ++i)
    if (IPClientTable[i].connIndex == index) peer = i;
  if (peer < 0) return;
  // A new guest that failed while protected, or whose link has failed since,
  // gets nothing more: the connection upkeep removes it everywhere.
  if (JoinerState == JS_P_ERROR) {
    AddMessage("JS_P_ERROR - won't try to send start info", &ColourLightGrey, -1);
    return;
  }
  if (PeerGone(&IPClientTable[peer])) {
    AddMessage("Won't send start info to guest with fatal error", &ColourLightGrey, -1);
    return;
  }
  IPClientInfo* record = &IPClientTable[peer];
  GameConnections[index].voteProtected = record->administrator;
  record->trafficFlag = 1;
  uint8_t start[12] = {34};
  WriteU32At(start, 12, 4, (uint32_t)GameConnections[index].frameCount);
  WriteU32At(start, 12, 8, (uint32_t)RaceStartFrame);
  SendToConnection(peer, start, sizeof start);
  // The empty bundle carries the stamp of the host's last bundle, as a
  // guest's greeting does: every other machine's frames of the host end
  // there, so the new guest's start there too. The current time would put
  // the new guest one frame late whenever this frame's bundle is still to
  // be sent, and the host's next packets would run a frame later there.
  uint16_t stamp = (uint16_t)LastBundleStamp;
  const uint8_t empty[6] = {5, FT_BUNDLE, (uint8_t)stamp, (uint8_t)(stamp >> 8), 0, 0};
  SendFrame(peer, empty, 0);
}
