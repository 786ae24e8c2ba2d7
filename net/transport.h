// The transport: every game socket of the program (the host's TCP listen
// socket, the one UDP game socket, each peer's TCP connection), the table of
// peers, the host's table of connections accepted but not yet admitted, and
// the socket library's users. Polled once a display frame from the main thread.
#pragma once
#include <cstdint>

#include "platform/sockets.h"

struct Page;
struct ReceiveBuffer;
struct SendQueueNode;
struct SysCriticalSection;

const int MAX_PEERS = 24;
const int MAX_JOINERS = 6;

// Time-outs of a connection being admitted, by admission stage, in ms of TotalTimeMs.
const uint32_t JOINER_CONNECTING_TIMEOUT_MS = 6000;   // stages 0 and 1
const uint32_t JOINER_REFUSED_TIMEOUT_MS = 2000;      // stage 2: the refusal had time to arrive
const uint32_t JOINER_TRACK_SENT_TIMEOUT_MS = 12000;  // stage 3
const uint32_t NEW_GUEST_STEP_TIMEOUT_MS = 12000;     // an admitted guest's next step
// The longest a connection may stay in the admission table from its accept,
// whatever it sends: the table's places are few.
const uint32_t JOINER_ADMISSION_LIMIT_MS = 60000;

// Admission stages of a connection being admitted.
enum AdmissionStages {
  AS_CONNECTING = 0,
  AS_NEW_GUEST = 1,
  AS_REFUSED = 2,
  AS_TRACK_SENT = 3,
};

// The users of the socket library: it runs while any of them needs it.
enum WinsockUsers {
  WU_MULTIPLAYER = 0,
  WU_OUTSIM = 1,
  WU_INSIM = 2,
  WU_SKIN_DOWNLOAD = 3,
  WU_COUNT = 4,
};

// One TCP/UDP peer. Copied whole when the table is compacted, so the receive
// buffer and the send queue, which it owns, move with it.
struct IPClientInfo {
  int trafficFlag;            // nonzero while the peer may be sent game traffic
  int connIndex;              // its GameConnection, -1 while the host admits it
  SysSocket socket;           // SYS_NO_SOCKET when none
  SysSocketAddress tcpAddress;
  SysSocketAddress udpAddress;  // known after its UDP hello
  SysNetworkEvents networkEvents;
  char addressText[16];
  SendQueueNode* sendQueue;   // frames the socket could not take, oldest first
  int lastError;              // the last non-fatal error reported for this peer
  uint32_t proofValue;
  uint16_t checkState;
  uint16_t versionWord;
  uint8_t fatalError;         // the peer failed: nothing more is sent to it
  uint8_t masterRequestId;
  uint8_t admissionStage;     // AdmissionStages
  uint8_t passwordStage;      // 0 nothing sent, 1 request sent, 2 track sent
  uint8_t udpStage;           // 0 none, 1 waiting for the UDP hello, 2 answered
  uint8_t tcpPositions;       // send position records over TCP
  uint8_t administrator;
  uint32_t userId;
  char userName[24];
  uint32_t timestamp;         // TotalTimeMs of its last admission step
  uint32_t acceptedAt;        // TotalTimeMs of its accept
  ReceiveBuffer* receiveBuffer;
};

// Transport globals.
extern IPClientInfo IPClientTable[MAX_PEERS];
extern int IPClientCount;
extern IPClientInfo JoinerTable[MAX_JOINERS];
extern int JoinerCount;
extern IPClientInfo MasterRecord;        // the link to the master server
extern SysSocket ListenSocket;           // the host's TCP listen socket
extern SysSocket UdpSocket;              // the UDP game socket, host or guest
extern SysCriticalSection* NetworkLock;  // IPClientTable and IPClientCount
extern int TransportInitialised;
extern uint32_t SessionRandom;           // seed of the host's master request ids
extern int WinsockUsersActive[WU_COUNT];
// The guest's UDP state, cleared by Init.
extern int UdpHelloAnswered;
extern uint32_t LastUdpSendMs;

// A frame handler: (index, frame length 1-255, the frame's bytes).
typedef void (*FrameHandler)(int index, int length, const uint8_t* frame);

// 1 when the library runs for this user, 0 when it could not start (nothing
// is registered then).
int WinsockUse(int user);
void WinsockRelease(int user);

// Starts the transport as host (opening its sockets) or guest. 1 on success.
int Init(int hostFlag, Page* screen);
int SetupServerSocket(Page* screen);
int UDPConnect(const char* addressText, const char* portText);
void MultiplayerPoll();
// The accept and receive loop of MultiplayerPoll, with the handlers given:
// frames of peers go to peerHandler with their ConnIndex, frames of
// connections being admitted to joinerHandler with their joiner index.
void TransportPoll(FrameHandler peerHandler, FrameHandler joinerHandler);
void ShutdownNetwork();

// Empties a record: no socket, no buffers, ConnIndex -1 (it frees nothing).
void ClearPeerRecord(IPClientInfo* record);
void ClosePeerSocket(IPClientInfo* record);
void ClosePeer(IPClientInfo* record, int freeQueue);
// A peer sent away: what was sent to it still arrives. Its socket leaves
// the record and is closed once the peer has closed its side, or after a
// few seconds (closing with unread input would reset the connection and
// lose the last bytes, such as the message saying why it must go).
void ClosePeerAfterSending(IPClientInfo* record);
void RemovePeer(int index);
void RemovePeerOfConnection(int connIndex);
int FindConnectionIndex(int connIndex);
int LiveConnectionCount();
// Names the last socket error; 1 when it is fatal (the peer must go).
int ReportSocketError(int result, int* lastErrorSlot, int quiet);
// The name and fatality of an error code ("WOULDBLOCK", 0).
const char* SocketErrorName(int code);
int SocketErrorIsFatal(int code);
void SetAllowedCars(uint32_t carMask, uint32_t optionWord);

// Tests: puts an accepted connection of the joiner table into the peer table
// with the given ConnIndex and its traffic flag set, without the admission
// checks. The program admits guests only through admission.
int TestAdmitJoiner(int joinerIndex, int connIndex);
// Tests: puts a connected socket into the peer table as the peer of that
// connection (a guest's host is connection 0), with its traffic flag set.
// The program makes peers only through admission and the join sequence.
int TestAddPeer(SysSocket s, int connIndex);
