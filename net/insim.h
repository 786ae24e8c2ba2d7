// InSim: the UDP control and information interface for one outside program
// (the client) on this or another machine. The client introduces itself with
// an init packet (admin password, reply port, option flags, car-information
// interval); from then on it asks for information, sends key presses, typed
// lines and chat, moves the view and the camera, holds and steps the game
// clock, switches the screen mode and starts OutSim. The program reports its
// state, players, connections, laps, splits, results, votes, messages and
// car positions. Everything runs on the main thread: the socket is polled
// once a frame by InSimUpdate.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"
#include "platform/sockets.h"

struct DriverSlot;
struct RaceResult;

// Link states.
enum InSimStates {
  INSIM_OFF = 0,         // no socket
  INSIM_WAITING = 1,     // socket open, no client
  INSIM_CONNECTED = 2,
};

// Init flags (byte 6 of the init packet).
enum InSimInitFlags {
  ISF_RACE = 0x1,        // race events, and car information every interval
  ISF_RELIABLE = 0x2,    // reliable packets are queued and resent until acknowledged
  ISF_MSS = 0x4,         // a connection's message lines go as MSS
  ISF_QUIET = 0x8,       // InSim's own error and warning lines are not shown
  ISF_KEEP_ALIVE = 0x10, // an ACK after 20 s without sending
  ISF_MCI = 0x20,        // car information as MCI instead of NLP
};

// State flags (u16, in STA and CPP).
enum InSimStateFlagBits {
  ISS_GAME = 0x1,
  ISS_REPLAY = 0x2,
  ISS_PAUSED = 0x4,
  ISS_FREE_CAMERA = 0x8,
  ISS_FREE_CAMERA_HIGH = 0x10,
  ISS_FOLLOW = 0x20,
  ISS_SCREEN_BIT8 = 0x40,
  ISS_SHOW_INTERFACE = 0x80,
  ISS_FRONT_END = 0x100,
  ISS_MULTI = 0x200,
  ISS_MP_SPEEDUP = 0x400,
  ISS_WINDOWED = 0x800,
  ISS_SOUND_PAUSED = 0x1000,
  ISS_LOOK_OVERRIDE = 0x2000,
};

constexpr int INSIM_MAX_DATAGRAM = 256;
constexpr int INSIM_RESEND_ENTRIES = 64;
constexpr uint32_t INSIM_RESEND_MS = 4000;
constexpr int INSIM_MAX_SENDS = 16;
constexpr uint32_t INSIM_KEEP_ALIVE_MS = 20000;
constexpr uint32_t INSIM_TIMEOUT_MS = 120000;

// The one link record.
struct InSimLinkRecord {
  int state;                  // InSimStates
  SysSocket socket;
  SysSocketAddress client;    // where the accepted init came from
  uint16_t replyPort;         // non-zero: replies go to the client's address at this port
  uint8_t flags;              // InSimInitFlags
  int interval;               // ms between car-information packets; 0 none
  uint32_t clock;             // taken at the start of each update and at init
  uint32_t lastSent, lastReceived, nextCarInfo, nextResendCheck;
  uint16_t requestId;         // of the last reliable packet; never 0 once used
  uint8_t lastState[28];      // the STA last built and sent
};
extern InSimLinkRecord InSimLink;

// One reliable packet waiting for its acknowledgement (264 bytes).
struct InSimResendEntry {
  uint32_t time;              // ms of the last send
  uint8_t count;              // sends so far, 1 after the first
  uint8_t length;
  uint16_t requestId;
  uint8_t bytes[INSIM_MAX_DATAGRAM];
};
static_assert(sizeof(InSimResendEntry) == 264);
// Kept in order of first sending.
extern InSimResendEntry InSimResendQueue[INSIM_RESEND_ENTRIES];
extern int InSimResendCount;

// The UDP port to bind, as decimal text (from the command line or /insim).
extern char InSimPort[8];
// Set when InSim is wanted (a valid port was given).
extern int InSimEnabled;
// While non-zero the main loop keeps the game step at 0 (the client holds
// the clock; STP steps it).
extern int InSimTimeStop;

namespace InSim {
// Opens the socket on InSimPort ("Game IP " when it begins with a digit, else
// any address); 1 when open (waiting for a client), else 0 with the reason
// shown.
int Initialise();
}
// Drops a client, closes the socket, releases the socket library: off.
void InSimShutdown();
// Back to waiting for a client; the resend queue is emptied.
void InSimClose();
// The init packet (24 bytes) from the sender.
void InSimInit(const uint8_t* packet, const SysSocketAddress* sender);
// The per-frame work; the entry screen calls it every frame while enabled.
void InSimUpdate();
// Reads and handles one datagram of the socket; 0 when none was waiting.
int InSimReceive();
// Handles one datagram from the sender (at most 256 bytes).
void InSimHandleDatagram(const uint8_t* bytes, int length, const SysSocketAddress* sender);
// One datagram to the client; the socket call's result (-1 when no client).
int InSimSend(const void* bytes, int length);
// An 8-byte packet of the tag and a u32.
int InSimSendTagged(const char* tag, uint32_t value);
// Fills the next request id into the last two bytes, sends and, with the
// reliable flag, queues the packet.
int InSimSendReliable(uint8_t* bytes, int length);
// Removes one resend-queue entry, closing the gap.
void InSimDropReliable(int index);
// A client is connected and wants race events; senders of race events test
// it first.
int InSimCarInfoOn();

// Senders that build their packet here.
void InSimSendVoteNotify(int connection, int kind);   // VTN
void InSimSendVoteCancel();                           // VTC
void InSimSendVoteAction(int kind);                   // VTA
// RES: one result of the table; its place is its index there. The slot of
// the result's driver, when it is still there, is looked up by name.
void InSimSendResult(const RaceResult* result, int place);
void InSimSendLap(const DriverSlot* slot, int lapTime);             // LAP
void InSimSendSplit(const DriverSlot* slot, int split, int splitTime);  // SP1-SP3
// NPL for a driver slot (the slot must be in the current session).
void InSimSendNewPlayer(const DriverSlot* slot);
void InSimSendNewConnection(int index);               // NCN
void InSimSendNodeLap();                              // NLP
void InSimSendCarInfo();                              // MCI
// REO from the starting-order game packet (count at byte 1, ids from 4).
void InSimSendGridOrder(const uint8_t* orderPacket);
// ISM; multiplayer active flag 0 sends zeros after the tag.
void InSimSendMultiplayerStart(int active);

// Reports that the owners of their events call (each builds its packet and
// sends it through InSimSendReliable or InSimSend).
// Multiplayer started (ISM) or ended (MPE).
void InSimMultiplayerNotice(int on);
// CNL: connection n is removed (called before its record goes).
void InSimConnectionLeft(int index);
// MSO or MSS for a message line (the message store's copy hook).
void InSimCopyMessage(const char* line, const char* passed, int sender);
void InstallInSimMessageCopy();
// PLL: a driver slot was removed (called before it goes).
void InSimSendPlayerLeft(int playerId);
// RST at a race or qualifying start, REN when the race view ends.
void InSimSendRaceStart();
void InSimSendRaceEnd();
// PLP (a driver to the pits), CPR (connection renamed: its name before and
// its driver's player id, 0 without one), CLR (race list cleared).
void InSimSendPlayerPits(int playerId);
void InSimSendRename(int index, const char* oldName, int playerId);
void InSimSendClear();

// Internal, open to tests.
uint16_t InSimStateFlags();
int InSimViewedPlayerIndex();
void InSimBuildState(uint8_t out[28]);
int InSimPlayerFlags(const DriverSlot* slot);
void InSimSetScreenMode(const uint8_t* packet);
// The link and the queue back to their start, without touching the socket
// library (tests).
void ResetInSim();

// The camera an external controller asks the layout editor's free camera
// for: position (world, or relative to the viewed car with the follow bit),
// heading and pitch (1/65536 turn), field of view (degrees), the time to get
// there (ms) and flags (0x10 the high view, 0x20 follow the viewed car).
// The editor takes it on its next frame while it is pending.
struct ExternalCameraRecord {
  FixedVector position;
  uint16_t heading, pitch;
  float fov;
  int time;
  int flags;
  int pending;
};
constexpr int CAMERA_REQUEST_HIGH_VIEW = 0x10;
constexpr int CAMERA_REQUEST_FOLLOW = 0x20;
extern ExternalCameraRecord ExternalCameraRequest;
