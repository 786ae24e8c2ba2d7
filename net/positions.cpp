/*
 * Takes in 68-byte position records, places them on this machine's race clock and passes them on.
 * On the host, PollUdpPositions empties the relay list, drains the socket so that
 * HostDatagramReceived can fill it, then sends each live peer the entries that came from others.
 * On a guest the same poll hands records to GuestRecords, which the TCP path also uses, and sends
 * an empty datagram after a quiet spell. UdpHelloAnswered switches those keep-alives: a 4-byte
 * datagram sets it and RequestTcpPositions clears it.
 */
#include "net/positions.h"

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/messages.h"
#include "net/admission.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/framing.h"
#include "net/mpframe.h"
#include "net/session.h"
#include "net/transport.h"
#include "platform/sockets.h"
#include "state/gamestate.h"

int PacketsPerSecond = 3;

namespace {

constexpr int RECORD_BYTES = 68;
constexpr int RECORDS_PER_DATAGRAM = 3;
// Must stay above the 204 bytes of three records, the longest datagram the length test accepts.
constexpr int DATAGRAM_BYTES = 256;
constexpr int RELAY_ENTRIES = 24;
constexpr int HOST_STALE_STEPS = 50;
constexpr int GUEST_STALE_STEPS = 100;
constexpr uint32_t KEEP_ALIVE_MS = 2000;
// A poll reads at most this many datagrams, so a flood cannot hold the frame.
constexpr int DATAGRAMS_PER_POLL = 256;

const char* const HOST_UDP = "host UDP";
const char* const GUEST_UDP = "guest UDP";
const char* const GUEST_TCP = "guest TCP";

struct RelayEntry {
  int32_t step;
  uint8_t source;       // the connection index the record came from
  uint8_t reserved[3];
  uint8_t record[RECORD_BYTES];
};

RelayEntry RelayList[RELAY_ENTRIES];
int RelayCount = 0;

bool PositionDatagramLength(int n) { return n == RECORD_BYTES || n == 2 * RECORD_BYTES || n == 3 * RECORD_BYTES; }

// How many steps old the record is by this machine's clock (the stamp is
// the low 16 bits of the sender's multiplayer time).
int RecordAge(const uint8_t* record) {
  // Cutting the difference to 16 signed bits keeps the age right when the stamp wraps: at time
  // 65540 a stamp of 65534 gives 6. A record from ahead of this clock comes out negative.
  const uint16_t stamp = (uint16_t)(record[0] | (record[1] << 8));
  return (int16_t)(uint16_t)((uint32_t)MultiplayerTime - stamp);
}

// Byte 2 of a record is the key: a later record with the same key overwrites the earlier one, so a
// poll relays just the last one taken. With 24 keys held, a new key is dropped while known ones
// still update.
void AddToRelay(const uint8_t* record, int step, int source) {
  int at = 0;
  while (at < RelayCount && RelayList[at].record[2] != record[2]) ++at;
  if (at == RelayCount) {
    if (RelayCount == RELAY_ENTRIES) return;
    ++RelayCount;
  }
  RelayEntry& e = RelayList[at];
  e.step = step;
  e.source = (uint8_t)source;
  memset(e.reserved, 0, sizeof e.reserved);
  memcpy(e.record, record, RECORD_BYTES);
}

// A peer the host sends game traffic to: admitted, working, a guest.
bool LivePeer(int i) {
  if (i < 0 || i >= LiveConnectionCount() || i >= IPClientCount) return false;
  const IPClientInfo& peer = IPClientTable[i];
  return peer.trafficFlag && !peer.fatalError && peer.socket != SYS_NO_SOCKET && peer.connIndex >= 1 &&
         peer.connIndex < MAX_CONNECTIONS;
}

bool SameAddress(const SysSocketAddress& a, const SysSocketAddress& b) {
  return a.family == SYS_AF_INET && b.family == SYS_AF_INET && a.address == b.address && a.port == b.port;
}

}  // namespace

void HostDatagramReceived(const uint8_t* bytes, int n, const SysSocketAddress& from) {
  // Tested before the race check, because a joiner's hello must get through whatever GameState is.
  if (n == 4 && JoinerState == JS_WAIT_UDP) {
    AdmissionUdpHello(&from);
    return;
  }
  if (GameState != GAME_RACING || !PositionDatagramLength(n)) return;
  int source = -1;
  for (int i = 0; i < IPClientCount; ++i)
    if (LivePeer(i) && SameAddress(IPClientTable[i].udpAddress, from)) {
      source = i;
      break;
    }
  if (source < 0) return;
  const int connection = IPClientTable[source].connIndex;
  for (int at = 0; at < n; at += RECORD_BYTES) {
    const uint8_t* record = bytes + at;
    const int d = RecordAge(record);
    if (d >= HOST_STALE_STEPS) continue;
    // MultiplayerTime - d rebuilds the sender's full time from the 16-bit stamp: at time 5000,
    // with stamp 4990 and a race start at 3000, the step is 1990.
    const int step = MultiplayerTime - d - RaceStartFrame;
    if (PositionPacketIn(record, step, connection, HOST_UDP)) AddToRelay(record, step, connection);
  }
}

static void GuestRecords(const uint8_t* bytes, int n, bool overTcp) {
  for (int at = 0; at + RECORD_BYTES <= n; at += RECORD_BYTES) {
    const uint8_t* record = bytes + at;
    const int d = RecordAge(record);
    // Over TCP a record from ahead of this clock is not taken.
    if (d >= GUEST_STALE_STEPS || (overTcp && d < 0)) continue;
    // Passed as connection 0, the host's, whichever driver the record describes, since it reached
    // this guest through the host.
    PositionPacketIn(record, MultiplayerTime - d - RaceStartFrame, 0, overTcp ? GUEST_TCP : GUEST_UDP);
  }
}

void GuestDatagramReceived(const uint8_t* bytes, int n) {
  if (n == 4) {
    UdpHelloAnswered = 1;
    return;
  }
  if (GameState == GAME_RACING && PositionDatagramLength(n)) GuestRecords(bytes, n, false);
}

namespace {

// Every entry not from the peer, three records a datagram.
void RelayTo(int peer) {
  const int connection = IPClientTable[peer].connIndex;
  const bool tcp = IPClientTable[peer].tcpPositions != 0;
  uint8_t datagram[RECORDS_PER_DATAGRAM * RECORD_BYTES];
  int count = 0;
  // Sends what has gathered and starts over; seven entries for a peer go out as 3, 3 and 1. The
  // early return keeps the closing call from sending an empty datagram.
  auto flush = [&] {
    if (!count) return;
    if (tcp)
      SendToConnectionType3(peer, datagram, count * RECORD_BYTES);
    else
      SendUdpToConnection(peer, datagram, count * RECORD_BYTES);
    count = 0;
  };
  for (int k = 0; k < RelayCount; ++k) {
    if (RelayList[k].source == connection) continue;
    memcpy(datagram + count * RECORD_BYTES, RelayList[k].record, RECORD_BYTES);
    if (++count == RECORDS_PER_DATAGRAM) flush();
  }
  flush();
}

}  // namespace

int SendUdpToHost(const uint8_t* bytes, int n) {
  if (UdpSocket == SYS_NO_SOCKET || n < 0) return -1;
  // Noted before the send and whatever its result, so a failing send also puts off the next
  // keep-alive.
  LastUdpSendMs = TotalTimeMs;
  return SysSend(UdpSocket, bytes, n);
}

int SendUdpToConnection(int peer, const uint8_t* bytes, int n) {
  if (UdpSocket == SYS_NO_SOCKET || peer < 0 || peer >= IPClientCount || n < 0) return -1;
  const SysSocketAddress& to = IPClientTable[peer].udpAddress;
  if (to.family != SYS_AF_INET) return -1;
  int r = SysSendTo(UdpSocket, bytes, n, &to);
  if (r < 0 && DebugMessages) ReportSocketError(r, &IPClientTable[peer].lastError, 1);
  return r;
}

int ReceiveUdp() {
  if (UdpSocket == SYS_NO_SOCKET) return 0;
  uint8_t bytes[DATAGRAM_BYTES];
  if (MultiplayerHostFlag) {
    SysSocketAddress from = {};
    int n = SysReceiveFrom(UdpSocket, bytes, DATAGRAM_BYTES, &from);
    // A zero-length datagram, as guests send to keep the path open, is no error here: the function
    // returns 1 and the poll goes on draining.
    if (n < 0) return 0;
    HostDatagramReceived(bytes, n, from);
  } else {
    // The socket is connected to the host: nothing else reaches it.
    int n = SysReceive(UdpSocket, bytes, DATAGRAM_BYTES);
    if (n < 0) return 0;
    GuestDatagramReceived(bytes, n);
  }
  return 1;
}

void PollUdpPositions() {
  RelayCount = 0;
  for (int k = 0; k < DATAGRAMS_PER_POLL && ReceiveUdp(); ++k) {
  }
  if (MultiplayerHostFlag) {
    if (RelayCount)
      for (int i = 0; i < IPClientCount; ++i)
        if (LivePeer(i)) RelayTo(i);
    RelayCount = 0;
  } else if (UdpHelloAnswered && TotalTimeMs - LastUdpSendMs > KEEP_ALIVE_MS) {
    static const uint8_t nothing = 0;
    // The send renews LastUdpSendMs, so an idle guest sends one about every two seconds, not one a
    // frame.
    SendUdpToHost(&nothing, 0);
  }
}

void RequestTcpPositions() {
  if (MultiplayerHostFlag) return;
  const uint8_t packet[4] = {44, 0, 0, 0};
  for (int i = 0; i < IPClientCount; ++i)
    if (IPClientTable[i].connIndex == 0) SendToConnection(i, packet, 4);
  AddMessage("Requested TCP packets for position updates", &ColourLightGrey, -1);
  // Stops the keep-alives until another 4-byte datagram arrives from the host.
  UdpHelloAnswered = 0;
}

void PositionFrameReceived(int c, const uint8_t* records, int length) {
  // Only the host sends position frames, and only whole records.
  if (MultiplayerHostFlag || c != 0 || !records || !PositionDatagramLength(length)) return;
  GuestRecords(records, length, true);
}
