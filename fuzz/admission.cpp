// Frames of any length and content from guests being admitted, on a host
// with a joiner in each admission stage and a new guest: through the
// joiners' handler, the new guest's handler and the player state blocks.
// Nothing is read or written outside the frame, the slots or the peer
// table, and the tables keep their bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/settingslinks.h"
#include "core/app.h"
#include "core/config.h"
#include "core/crc.h"
#include "core/texts.h"
#include "net/admission.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/framing.h"
#include "net/newguest.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/transport.h"
#include "platform/sockets.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "world/world.h"

namespace {

SysSocket Sink = SYS_NO_SOCKET;
SysSocketAddress SinkAddress;

// A socket every send succeeds on: a UDP socket connected to a local one
// that nobody reads.
SysSocket SinkSocket() {
  SysSocket s = SysOpenUdpSocket();
  SysConnectSocket(s, &SinkAddress);
  return s;
}

void Record(IPClientInfo* r, int connIndex) {
  ClearPeerRecord(r);
  r->socket = SinkSocket();
  r->tcpAddress = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 40000);
  strcpy(r->addressText, "127.0.0.1");
  r->connIndex = connIndex;
  r->timestamp = TotalTimeMs;
}

void SetUpOnce() {
  ResetTranslations();
  LinkSettings();
  SetConfigDefaults();
  BuildCrcTable();
  SysSocketStartup();
  Sink = SysOpenUdpSocket();
  SysSocketAddress local = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 0);
  SysBindSocket(Sink, &local);
  SysLocalAddress(Sink, &SinkAddress);
  UdpSocket = SysOpenUdpSocket();
  strcpy(Config.gamePass, "pw");
  strcpy(Config.gameAdmin, "ad");
  Config.maxConns = 12;
  CurrentRaceSession = new RaceSession();
  for (int i = 0; i < 10; ++i) {
    PlayerInfo info = {};
    info.playerId = (uint8_t)(30 + i);
    info.connectionIndex = (uint8_t)(i % 3);
    CurrentRaceSession->AddSlot(info);
  }
  CurrentWorld = new World();
  CurrentWorld->objects = new TrackObject*[20]{};
  CurrentWorld->objectCount = 20;
  CurrentWorld->layoutObjectCount = 19;
}

// Three connections with two guest peers, a new guest past them, and
// joiners fresh, asked for the password, sent the track, waiting for the
// UDP hello and checked by it.
void SetUpHost(uint8_t options) {
  MultiplayerActive = 1;
  MultiplayerHostFlag = 1;
  ResetMultiplayerState(3, 0);
  for (int c = 0; c < 3; ++c) GameConnections[c].id = (uint8_t)(10 + c);
  Config.connToMaster = options & 1;
  PacketBundle[0] = BUNDLE_HEADER_BYTES;
  IPClientCount = 3;
  for (int i = 0; i < 3; ++i) Record(&IPClientTable[i], i + 1);
  IPClientTable[2].udpAddress = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 40001);
  JoinerState = (options & 2) ? JS_LIST_SENT : JS_CONNECTING;
  ResetStartInfo();
  JoinerCount = 5;
  for (int j = 0; j < 5; ++j) Record(&JoinerTable[j], -1);
  JoinerTable[1].passwordStage = 1;
  JoinerTable[1].proofValue = 0x12340001;
  JoinerTable[2].passwordStage = 2;
  JoinerTable[3].passwordStage = 2;
  JoinerTable[3].udpStage = 1;
  JoinerTable[4].passwordStage = 2;
  JoinerTable[4].udpStage = 2;
  JoinerTable[4].udpAddress = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 40002);
}

void TearDownHost() {
  for (int i = 0; i < IPClientCount; ++i) {
    ClosePeer(&IPClientTable[i], 1);
    ClearPeerRecord(&IPClientTable[i]);
  }
  for (int j = 0; j < JoinerCount; ++j) {
    ClosePeer(&JoinerTable[j], 1);
    ClearPeerRecord(&JoinerTable[j]);
  }
  IPClientCount = JoinerCount = 0;
  JoinerState = JS_NONE;
  SessionBusy = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    SetUpOnce();
    ready = true;
  }
  if (size < 1) return 0;
  SetUpHost(data[0]);
  // Then [target][length][bytes]..., each frame in a buffer of exactly its size.
  size_t at = 1;
  while (at + 2 <= size) {
    int target = data[at++] % 8;
    int length = data[at++];
    if ((size_t)length > size - at) length = (int)(size - at);
    std::vector<uint8_t> frame(data + at, data + at + length);
    at += (size_t)length;
    if (target < 6) {
      // Joiner indices 0-4, and one past the table.
      if (length > 0) JoinerFrameReceived(target, length, frame.data());
    } else if (target == 6) {
      if (length > 0) NewGuestFrame(length, frame.data());
    } else {
      frame.resize(132, 0);
      ApplyPlayerStateBlock(frame.data(), length & 1);
    }
    if (IPClientCount < 0 || IPClientCount > MAX_PEERS || JoinerCount < 0 || JoinerCount > MAX_JOINERS ||
        ConnectionCount < 1 || ConnectionCount > MAX_CONNECTIONS || PacketBundle[0] > PACKET_BUNDLE_SIZE)
      abort();
    for (int j = 0; j < JoinerCount; ++j)
      if (!memchr(JoinerTable[j].userName, 0, sizeof JoinerTable[j].userName)) abort();
  }
  TearDownHost();
  return 0;
}
