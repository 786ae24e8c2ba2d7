// The host's link to the master server: one framed TCP connection through
// which the host lists itself, reports its races and players, and learns
// which guests the server vouches for. Opened on a worker thread (the master
// report worker); everything else runs on the main thread.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/sockets.h"

struct Page;

const int MASTER_PORT = 29339;
const int MASTER_REQUEST_BYTES = 76;
// The master server's address is the "Master Address " setting (host[:port],
// no built-in value); ZVR_MASTER_ADDRESS (host[:port]) overrides it.

enum MasterRequestKinds {
  MR_HOST_LIST = 0,
  MR_FIND_HOST = 1,
  MR_REGISTER_HOST = 2,
  MR_FIND_USER = 4,
  MR_STATUS = 5,
};

// Error codes of a connection attempt.
enum MasterErrors {
  ME_NONE = 0,
  ME_SOCKET = 2,
  ME_CONNECT = 3,
  ME_EVENT_SELECT = 4,
  ME_SEND = 5,
  ME_BIND = 6,
  ME_NO_ADDRESS = 7,   // the "Master Address " setting is empty
};

// Reconnection schedule (ms) and silence limits.
const uint32_t MASTER_KEEPALIVE_MS = 60000;
const uint32_t MASTER_TIMEOUT_MS = 120000;
const uint32_t MASTER_STATS_PERIOD_MS = 240000;
const int MASTER_MAX_FAILURES = 400;

// Link state. The connected flag and the error code are written by the
// worker that connects, so they are atomics.
extern std::atomic<int> MasterConnected;
extern std::atomic<int> MasterLinkError;
extern uint32_t MasterLastReceiveMs;   // TotalTimeMs of the last frame received
extern int MasterKeepAliveSent;
extern uint32_t MasterNextAttemptMs;
extern int MasterFailureCount;
extern int MasterLinkOff;              // the host switched the link off
// SkinServerFlags (net/skindownload.h) is set from the master server.
// The local user's id on the master server (0 until an acceptance sets it)
// and its user name (the "Online Name " setting; empty: none).
extern std::atomic<uint32_t> LocalUserId;
extern char OnlineUserName[24];
// Takes the user name from the settings (start-up, after the command line).
void TakeOnlineUser();
// The user's password ("Online Pass ") hashed from a seed; 0 without one.
uint32_t OnlinePasswordHash(uint16_t seed);
// What the host-list screen asks the server for (kinds 0 and 5).
extern uint32_t LobbyFilterWords[2];
extern uint8_t LobbyFilterByte;
extern uint8_t LobbyStatusByte;
// The lobby's meeting-room mode: 0 none, 1 the room above the list, 3 the
// room with a shorter list. The room lives on the link, so resetting the
// link ends it.
extern int MeetingRoomMode;

// Everything a connection attempt needs, taken on the main thread so the
// worker reads no settings: the address text, the address to bind to (empty:
// none) and the first request.
struct MasterAttempt {
  char address[256];
  int defaultPort;
  char bindAddress[16];
  uint8_t request[MASTER_REQUEST_BYTES];
};

// The address text: ZVR_MASTER_ADDRESS when set, else the "Master Address "
// setting (empty when neither is set); the default port 29339, or 80 with
// the "Port 80 " setting.
void MasterAddressText(char* out, int size, int* defaultPort);
// The 76-byte request of a kind (main thread: reads the settings and takes a
// fresh RollingRandom value).
void BuildMasterRequest(int kind, uint8_t out[MASTER_REQUEST_BYTES]);
void PrepareMasterAttempt(int kind, int bindFlag, MasterAttempt* attempt);
// Opens the link and sends the attempt's request; 1 when connected, else 0
// with MasterLinkError set. Runs on a worker thread; shows nothing.
int ConnectToMasterWith(const MasterAttempt* attempt);
// Both steps at once on the calling thread (tests).
int ConnectToMaster(int kind, int bindFlag);
// The join screen's and the host list's connection to the master server:
// a thread (1 MB stack) runs ConnectToMasterWith with the request of the kind.
// MasterThreadDone becomes 1 when it has ended (MasterConnected or
// MasterLinkError then tell how). 1 when started, 0 when no thread could be
// (none starts while the master report worker holds the link).
extern std::atomic<int> MasterThreadDone;
int StartMasterThread(int kind, int bindFlag);
// Waits for that thread to end (shutdown and tests).
void EndMasterThread();
// A request on the open link; a failed send closes the link (error 5).
int SendMasterRequest(int kind);
// One raw frame on the link; a failure resets the link. 1 when sent.
int SendToMaster(const uint8_t* bytes, int n);
// Reads what the link holds and hands every whole frame to the handler
// (index 0). 0 when the link failed or closed (it is then reset).
typedef void (*MasterFrameHandler)(int index, int length, const uint8_t* frame);
int ReceiveFromMaster(MasterFrameHandler handler);

// Reports.
int SendMasterStats(const uint8_t* data, int type, int n, int connIndex);
int SendMasterKeepAlive();
void SendMasterUserId(int connIndex, int type);
void ReportUserStatsByName(const char* userName);
void ReportRaceStartToMaster(int raceLengthCode, int qualifyMinutes);
void SendMasterHostInfo();
// The 16-byte host information ("HIP").
void BuildMasterHostInfo(uint8_t out[16]);
// A guest went out of sync (or 0: the host restarts).
void ReportOutOfSyncToMaster(uint32_t word);
// Skin query: car code "_" skin name, 20 bytes.
void SendSkinQueryToMaster(const char* carSkin);

// The link is down: the next attempt about a minute from now, the failure
// count from 0.
void ScheduleMasterReconnection();
// Once a display frame on a host with "Conn To Master " on, unless the link
// is switched off.
void MasterLinkStatus();
// The handler of frames from the master server.
void MasterPacketReceived(int index, int length, const uint8_t* bytes);

// Clears the master record and the error code.
void ResetMasterConnection();
// Closes the link and clears the connected flag.
void ResetMasterLink();
// Shows the error code's text: a message box on a screen, else a line.
void ReportMasterError(Page* screen);
// A multiplayer host, no replay playing, the link open.
int IsHostLinked();
int IsHostLinkedForStats();
