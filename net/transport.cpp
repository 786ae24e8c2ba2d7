#include "net/transport.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "net/admission.h"
#include "net/connectionslots.h"
#include "net/connection.h"
#include "net/framing.h"
#include "net/masterlink.h"
#include "net/mpframe.h"
#include "net/newguest.h"
#include "net/session.h"
#include "net/votes.h"
#include "platform/threads.h"
#include "core/messages.h"
#include "core/messagebox.h"

IPClientInfo IPClientTable[MAX_PEERS];
int IPClientCount = 0;
IPClientInfo JoinerTable[MAX_JOINERS];
int JoinerCount = 0;
IPClientInfo MasterRecord = {0, -1, SYS_NO_SOCKET};
SysSocket ListenSocket = SYS_NO_SOCKET;
SysSocket UdpSocket = SYS_NO_SOCKET;
SysCriticalSection* NetworkLock = nullptr;
int TransportInitialised = 0;
uint32_t SessionRandom = 0;
int WinsockUsersActive[WU_COUNT];
int UdpHelloAnswered = 0;
uint32_t LastUdpSendMs = 0;

namespace {

// One receive buffer serves every peer in turn; each peer's own buffer keeps
// only what is left of a frame.
uint8_t SharedReceive[RECEIVE_BUFFER_BYTES];

// The full admission table has been reported since it last had room.
int JoinersFullReported = 0;

void Lock() {
  if (NetworkLock) SysEnterCriticalSection(NetworkLock);
}
void Unlock() {
  if (NetworkLock) SysLeaveCriticalSection(NetworkLock);
}

// A set-up failure: in the screen's message popup, else as a message line.
void ReportFailure(Page* screen, const char* text, const Colour* colour) {
  if (screen)
    ShowMessageBox(screen, text);
  else
    AddMessage(text, colour, -1);
}

void CloseSocketVariable(SysSocket* s) {
  if (*s != SYS_NO_SOCKET) SysCloseSocket(*s);
  *s = SYS_NO_SOCKET;
}

void FailPeer(IPClientInfo* record) {
  ClosePeer(record, 0);
  record->fatalError = 1;
}

// A connection failed (closed, a failed receive, a framing error): a peer is
// closed and flagged, a connection being admitted only loses its socket. It
// is found by its receive buffer, since a frame handler may have moved it
// (admission moves a joiner into the peer table).
void FailConnectionOf(const ReceiveBuffer* buffer) {
  if (!buffer) return;
  for (int i = 0; i < IPClientCount; ++i) {
    if (IPClientTable[i].receiveBuffer == buffer) {
      FailPeer(&IPClientTable[i]);
      return;
    }
  }
  for (int j = 0; j < JoinerCount; ++j) {
    if (JoinerTable[j].receiveBuffer == buffer) {
      ClosePeerSocket(&JoinerTable[j]);
      return;
    }
  }
}

// Reads what a connection sent and hands its frames out. 0 when the
// connection failed; a handler that closed it is no failure here.
int ReceiveFrom(IPClientInfo* record, int index, FrameHandler handler) {
  int n = SysReceive(record->socket, SharedReceive, RECEIVE_BUFFER_BYTES);
  if (n == 0) return 0;
  if (n < 0) return SysSocketError() == SOCKERR_WOULDBLOCK;
  if (!record->receiveBuffer) return 0;
  return !FeedReceived(record->receiveBuffer, index, SharedReceive, n, handler);
}

void AcceptJoiner() {
  SysSocketAddress peer;
  SysSocket s = SysAcceptSocket(ListenSocket, &peer);
  if (s == SYS_NO_SOCKET) {
    if (SysSocketError() != SOCKERR_WOULDBLOCK && DebugMessages) AddMessage("Accept failed", &ColourPaleRed, -1);
    return;
  }
  if (JoinerCount >= MAX_JOINERS) {
    // Said once while the table stays full, not for every refused socket.
    if (!JoinersFullReported) AddMessage("Too many joiners", &ColourPaleRed, -1);
    JoinersFullReported = 1;
    SysCloseSocket(s);
    return;
  }
  JoinersFullReported = 0;
  IPClientInfo* record = &JoinerTable[JoinerCount++];
  ClearPeerRecord(record);
  record->socket = s;
  SysSetNoDelay(s, 1);
  record->tcpAddress = peer;
  SysAddressText(&peer, record->addressText);
  record->receiveBuffer = NewReceiveBuffer();
  record->connIndex = -1;
  record->admissionStage = AS_NEW_GUEST;
  record->udpStage = 0;
  record->timestamp = record->acceptedAt = TotalTimeMs;
}

void PollPeers(FrameHandler handler) {
  Lock();
  for (int i = 0; i < IPClientCount; ++i) {
    IPClientInfo* record = &IPClientTable[i];
    if (record->socket == SYS_NO_SOCKET) continue;
    if (SysEnumNetworkEvents(record->socket, &record->networkEvents) != 0) {
      FailPeer(record);
      continue;
    }
    int events = record->networkEvents.events;
    ReceiveBuffer* buffer = record->receiveBuffer;
    // Read before acting on a close, so the last frames a peer sent count.
    if ((events & NETEV_READ) && !ReceiveFrom(record, record->connIndex, handler)) {
      FailConnectionOf(buffer);
      continue;
    }
    if ((events & NETEV_CLOSE) && i < IPClientCount && IPClientTable[i].socket != SYS_NO_SOCKET &&
        IPClientTable[i].receiveBuffer == buffer)
      FailPeer(&IPClientTable[i]);
  }
  // A failed peer stays, flagged, until the connection upkeep removes it.
  Unlock();
}

void FreeJoiner(int j) {
  ClosePeer(&JoinerTable[j], 1);
  JoinerTable[j] = JoinerTable[JoinerCount - 1];
  ClearPeerRecord(&JoinerTable[JoinerCount - 1]);
  --JoinerCount;
}

void PollJoiners(FrameHandler handler) {
  for (int j = 0; j < JoinerCount;) {
    IPClientInfo* record = &JoinerTable[j];
    if (record->socket != SYS_NO_SOCKET) {
      if (SysEnumNetworkEvents(record->socket, &record->networkEvents) != 0) {
        ClosePeerSocket(record);
      } else {
        int events = record->networkEvents.events;
        ReceiveBuffer* buffer = record->receiveBuffer;
        bool received = !(events & NETEV_READ) || ReceiveFrom(record, j, handler);
        if (!received) FailConnectionOf(buffer);
        // The admission handler may have taken this joiner out of the table
        // (into the peer table, or freed it), the last joiner moving into its
        // place: that one has not been looked at yet.
        if (j >= JoinerCount || JoinerTable[j].receiveBuffer != buffer) continue;
        if (received && (events & NETEV_CLOSE) && record->socket != SYS_NO_SOCKET) ClosePeerSocket(record);
      }
    }
    // The time-outs count from the last admission step whether or not the
    // connection sent anything since: bytes that are no admission step do
    // not keep a place in the table.
    if (record->socket != SYS_NO_SOCKET && record->admissionStage != AS_REFUSED &&
        TotalTimeMs - record->acceptedAt > JOINER_ADMISSION_LIMIT_MS) {
      AddMessage("Joining guest took too long", &ColourPaleRed, -1);
      ClosePeerSocket(record);
    }
    if (record->socket != SYS_NO_SOCKET) {
      uint32_t elapsed = TotalTimeMs - record->timestamp;
      switch (record->admissionStage) {
        case AS_CONNECTING:
        case AS_NEW_GUEST:
          if (elapsed > JOINER_CONNECTING_TIMEOUT_MS) {
            AddMessage(record->admissionStage == AS_CONNECTING ? "Connecting guest timed out" : "New guest timed out",
                       &ColourPaleRed, -1);
            ClosePeerSocket(record);
          }
          break;
        case AS_REFUSED:
          if (elapsed > JOINER_REFUSED_TIMEOUT_MS) ClosePeerSocket(record);
          break;
        case AS_TRACK_SENT:
          if (elapsed > JOINER_TRACK_SENT_TIMEOUT_MS) ClosePeerSocket(record);
          break;
        default:
          break;
      }
    }
    if (record->socket == SYS_NO_SOCKET) {
      FreeJoiner(j);  // the last joiner moves into its place
      continue;
    }
    ++j;
  }
}

}  // namespace

int WinsockUse(int user) {
  if (user < 0 || user >= WU_COUNT) return 0;
  if (WinsockUsersActive[user]) return 1;
  int anyUser = 0;
  for (int u = 0; u < WU_COUNT; ++u) anyUser |= WinsockUsersActive[u];
  if (!anyUser && SysSocketStartup() != 0) return 0;
  WinsockUsersActive[user] = 1;
  return 1;
}

void WinsockRelease(int user) {
  if (user < 0 || user >= WU_COUNT || !WinsockUsersActive[user]) return;
  WinsockUsersActive[user] = 0;
  for (int u = 0; u < WU_COUNT; ++u) {
    if (WinsockUsersActive[u]) return;
  }
  SysSocketCleanup();
}

void ClearPeerRecord(IPClientInfo* record) {
  memset(record, 0, sizeof *record);
  record->socket = SYS_NO_SOCKET;
  record->connIndex = -1;
}

int Init(int hostFlag, Page* screen) {
  if (TransportInitialised) return 1;
  if (RunMode >= RUN_HOST_WINDOW) screen = nullptr;
  if (!WinsockUse(WU_MULTIPLAYER)) {
    ReportFailure(screen, "Init : WSAStartup failed", &ColourPaleRed);
    return 0;
  }
  ClearConnectionSlots();
  if (!NetworkLock) NetworkLock = SysCreateCriticalSection();
  Lock();
  for (int i = 0; i < MAX_PEERS; ++i) ClearPeerRecord(&IPClientTable[i]);
  IPClientCount = 0;
  Unlock();
  for (int j = 0; j < MAX_JOINERS; ++j) ClearPeerRecord(&JoinerTable[j]);
  JoinerCount = 0;
  SessionRandom = StepRollingRandom();
  ResetMasterConnection();
  MultiplayerHostFlag = 1;
  JoinerState = JS_NONE;
  if (!hostFlag) {
    MultiplayerHostFlag = 0;
  } else if (!SetupServerSocket(screen)) {
    if (RunMode == RUN_HOST_WINDOW) AddMessage("error", &ColourPaleRed, -1);
    ResetMasterLink();
    return 0;
  }
  UdpHelloAnswered = 0;
  LastUdpSendMs = 0;
  TransportInitialised = 1;
  return 1;
}

namespace {

// One try at the listen socket and the UDP socket on its port.
const char* OpenServerSockets(const char* ip, int port) {
  const char* failure = nullptr;
  SysSocketAddress address = SysMakeAddress(SYS_ADDRESS_ANY, port < 0 ? 0 : port);
  int addressOk = port >= 0;
  if (isdigit((unsigned char)ip[0])) addressOk = addressOk && SysParseAddress(ip, port, &address);

  CloseSocketVariable(&ListenSocket);
  CloseSocketVariable(&UdpSocket);
  ListenSocket = SysOpenTcpSocket();
  if (ListenSocket == SYS_NO_SOCKET) {
    failure = "SetupServerSocket : Error opening socket";
  } else {
    // A restarted host must get its port back at once.
    SysSetReuseAddress(ListenSocket, 1);
    if (!addressOk || SysBindSocket(ListenSocket, &address) != 0)
      failure = "SetupServerSocket : bind failed";
    else if (SysListenSocket(ListenSocket, 5) != 0)
      failure = "SetupServerSocket : listen failed";
    else if (SysEventSelect(ListenSocket, NETEV_READ | NETEV_ACCEPT | NETEV_CLOSE) != 0)
      failure = "SetupServerSocket : WSAEventSelect failed";
  }
  if (!failure) {
    // UDP on the same address and port (the port the listen socket got, when
    // the setting asks for any free one).
    SysSocketAddress bound;
    if (SysLocalAddress(ListenSocket, &bound) == 0) address.port = bound.port;
    UdpSocket = SysOpenUdpSocket();
    if (UdpSocket == SYS_NO_SOCKET)
      failure = "SetupUDPSocket : Error opening socket";
    else if (SysBindSocket(UdpSocket, &address) != 0)
      failure = "SetupUDPSocket : bind failed";
    else if (SysEventSelect(UdpSocket, NETEV_READ | NETEV_CLOSE) != 0)
      failure = "SetupUDPSocket : WSAEventSelect failed";
  }
  if (failure) {
    CloseSocketVariable(&ListenSocket);
    CloseSocketVariable(&UdpSocket);
  }
  return failure;
}

}  // namespace

int SetupServerSocket(Page* screen) {
  char ip[sizeof Config.gameIp + 1];
  memcpy(ip, Config.gameIp, sizeof Config.gameIp);
  ip[sizeof Config.gameIp] = 0;
  const int port = GamePortNumber();
  const char* failure = OpenServerSockets(ip, port);
  // Any free port: the number the listen socket got may be taken for UDP by
  // another program; a few more tries take other numbers.
  for (int attempt = 1; failure && port == 0 && attempt < 8; ++attempt) failure = OpenServerSockets(ip, port);
  if (!failure) return 1;
  ReportFailure(screen, failure, &ColourPaleRed);
  return 0;
}

int UDPConnect(const char* addressText, const char* portText) {
  const char* failure = nullptr;
  int port = -1;
  if (portText && portText[0]) {
    char* end = nullptr;
    long value = strtol(portText, &end, 10);
    if (*end == 0 && value >= 0 && value <= 65535) port = (int)value;
  }
  CloseSocketVariable(&UdpSocket);
  UdpSocket = SysOpenUdpSocket();
  SysSocketAddress host;
  if (UdpSocket == SYS_NO_SOCKET)
    failure = "UDPConnect : could not create socket";
  else if (!SysParseAddress(addressText, port, &host) || SysConnectSocket(UdpSocket, &host) != 0)
    failure = "UDPConnect : connect failed";
  else if (SysEventSelect(UdpSocket, NETEV_READ | NETEV_CLOSE) != 0)
    failure = "UDPConnect : WSAEventSelect failed";
  if (!failure) return 1;
  AddMessage(failure, &ColourGrey, -1);
  CloseSocketVariable(&UdpSocket);
  return 0;
}

namespace {

struct LingeringSocket {
  SysSocket socket;
  uint32_t since;
};
LingeringSocket Lingering[MAX_PEERS];
int LingeringCount = 0;
const uint32_t LINGER_MS = 3000;

void CloseLingering(int k) {
  SysCloseSocket(Lingering[k].socket);
  Lingering[k] = Lingering[--LingeringCount];
}

// Reads away what the peers sent away still send; closes a socket once its
// peer has closed too, or when it has waited long enough.
void ServiceLingeringSockets() {
  for (int k = 0; k < LingeringCount;) {
    uint8_t scrap[512];
    int n = -1;
    for (int reads = 0; reads < 64; ++reads)
      if ((n = SysReceive(Lingering[k].socket, scrap, (int)sizeof scrap)) <= 0) break;
    bool ended = n == 0 || (n < 0 && SysSocketError() != SOCKERR_WOULDBLOCK);
    if (ended || TotalTimeMs - Lingering[k].since > LINGER_MS)
      CloseLingering(k);
    else
      ++k;
  }
}

}  // namespace

void ClosePeerAfterSending(IPClientInfo* record) {
  SysSocket s = record->socket;
  if (s == SYS_NO_SOCKET || LingeringCount == MAX_PEERS) return;
  if (SysSetBlocking(s, 0) != 0 || SysShutdownSend(s) != 0) return;   // ClosePeer closes it then
  Lingering[LingeringCount++] = {s, TotalTimeMs};
  record->socket = SYS_NO_SOCKET;
}

void TransportPoll(FrameHandler peerHandler, FrameHandler joinerHandler) {
  if (ListenSocket != SYS_NO_SOCKET) {
    SysNetworkEvents events;
    if (SysEnumNetworkEvents(ListenSocket, &events) != 0) {
      AddMessage("WSAEnumNetworkEvents failed", &ColourPaleRed, -1);
      ShutdownNetwork();
      return;
    }
    if (events.events & NETEV_ACCEPT) AcceptJoiner();
  }
  PollPeers(peerHandler);
  PollJoiners(joinerHandler);
  ServiceLingeringSockets();
  if (JoinerState == JS_CONNECTING || JoinerState == JS_LIST_SENT) {
    int peer = NewGuestPeer();
    if (peer >= 0 && TotalTimeMs - IPClientTable[peer].timestamp > NEW_GUEST_STEP_TIMEOUT_MS) KillJoiner();
  }
}

void MultiplayerPoll() {
  if (TransportInitialised && !MultiplayerReplayPlaying) TransportPoll(FrameReceived, JoinerFrameReceived);
  CountDownKickBanVote();
}

void ShutdownNetwork() {
  if (!TransportInitialised) return;
  CloseSocketVariable(&ListenSocket);
  CloseSocketVariable(&UdpSocket);
  while (LingeringCount) CloseLingering(LingeringCount - 1);
  Lock();
  for (int i = 0; i < IPClientCount; ++i) ClosePeer(&IPClientTable[i], 1);
  Unlock();
  // Connections still waiting for admission go too: a later session must not
  // find them, nor their sockets stay open.
  for (int j = 0; j < JoinerCount; ++j) {
    ClosePeer(&JoinerTable[j], 1);
    ClearPeerRecord(&JoinerTable[j]);
  }
  JoinerCount = 0;
  ResetMasterLink();
  MultiplayerHostFlag = 1;
  JoinerState = JS_NONE;
  TransportInitialised = 0;
}

void ClosePeerSocket(IPClientInfo* record) {
  if (record->socket != SYS_NO_SOCKET) SysCloseSocket(record->socket);
  record->socket = SYS_NO_SOCKET;
  if (record->udpStage != 0) JoinerState = JS_NONE;
}

void ClosePeer(IPClientInfo* record, int freeQueue) {
  ClosePeerSocket(record);
  if (record->receiveBuffer) {
    if (record->receiveBuffer == CurrentReceiveBuffer) {
      AddMessage("OK : Avoiding buffer crash", &ColourPaleRed, -1);
      CurrentReceiveBuffer = nullptr;
    }
    FreeReceiveBuffer(record->receiveBuffer);
    record->receiveBuffer = nullptr;
  }
  if (freeQueue) FreeSendQueue(record);
  record->trafficFlag = 0;
  record->lastError = 0;
}

void RemovePeer(int index) {
  Lock();
  if (index >= 0 && index < IPClientCount) {
    ClosePeer(&IPClientTable[index], 1);
    // Close the gap keeping the order: the peers stay in the order they
    // were admitted, and a guest being admitted stays last.
    for (int i = index; i < IPClientCount - 1; ++i) IPClientTable[i] = IPClientTable[i + 1];
    --IPClientCount;
    ClearPeerRecord(&IPClientTable[IPClientCount]);
  }
  Unlock();
}

void RemovePeerOfConnection(int connIndex) {
  Lock();
  for (int i = 0; i < IPClientCount; ++i) {
    if (IPClientTable[i].connIndex == connIndex) {
      RemovePeer(i);
      break;
    }
  }
  for (int c = 0; c < MAX_CONNECTIONS; ++c) GameConnections[c].NumToFoward = (uint8_t)IPClientCount;
  Unlock();
}

int FindConnectionIndex(int connIndex) {
  for (int i = 0; i < IPClientCount; ++i) {
    if (IPClientTable[i].connIndex == connIndex) return i;
  }
  char line[64];
  snprintf(line, sizeof line, "Could not find connection %d's client info", connIndex);
  AddMessage(line, &ColourPaleRed, -1);
  return -1;
}

int LiveConnectionCount() { return IPClientCount - (JoinerState >= JS_CONNECTING ? 1 : 0); }

void SetAllowedCars(uint32_t carMask, uint32_t optionWord) {
  AllowedCars = carMask;
  ActiveHostFlags = optionWord;
}
