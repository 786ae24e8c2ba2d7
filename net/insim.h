// InSim: the UDP interface for one external controller.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"

struct DriverSlot;
struct RaceResult;

// The UDP port to bind, as decimal text (from the command line or /insim).
extern char InSimPort[8];
// Set when InSim is wanted (a valid port was given).
extern int InSimEnabled;

namespace InSim {
// Opens the socket on InSimPort; 1 on success.
int Initialise();
}
void InSimShutdown();
// One datagram to the connected client; the socket call's result.
int InSimSend(const uint8_t* bytes, int length);
// The lap and split-time reports of a driver slot.
void InSimSendLap(const DriverSlot* slot, int lapTime);
void InSimSendSplit(const DriverSlot* slot, int split, int splitTime);
// Multiplayer started ("ISM") or ended ("MPE"), when a client is connected.
void InSimMultiplayerNotice(int on);
// A connection left ("CNL"), when the client wants car information.
void InSimConnectionLeft(int index);
// A message line for the client: "MSS" for a player's line, "MSO" otherwise.
void InSimCopyMessage(const char* line, const char* passed, int sender);
// True when a client is connected and wants car information; no client
// connects until the InSim work lands.
int InSimCarInfoOn();
// "PLL": a driver slot was removed.
void InSimSendPlayerLeft(int playerId);
// "RES": one result of the table.
void InSimSendResult(const RaceResult* result, int place);
// Sets the message store's copy hook (start-up).
void InstallInSimMessageCopy();
// "RST" at a race start and "REN" at its end, when a client wants car
// information.
void InSimSendRaceStart();
void InSimSendRaceEnd();
// Reports of the game packets: a new player ("NPL"), a player to the pits
// ("PLP"), a new connection ("NCN"), a renamed player ("CPR") and the
// slots cleared by a track change ("CLR").
void InSimSendNewPlayer(const DriverSlot* slot);
void InSimSendPlayerPits(int playerId);
void InSimSendNewConnection(int index);
void InSimSendRename(int index);
void InSimSendClear();
// The client's state: 2 while a client is connected (none connects until
// the InSim work lands).
extern int InSimClientState;
// Votes: a connection voted ("VTN"), a vote was decided ("VTA") or
// cancelled ("VTC"); the starting order ("REO").
void InSimSendVoteNotify(int connection, int kind);
void InSimSendVoteAction(int kind);
void InSimSendVoteCancel();
void InSimSendReorder(int count, const uint8_t* playerIds);
// Polls the InSim socket while no race runs (the entry screen calls it).
void InSimUpdate();

// The camera an external controller asks the layout editor's free camera
// for: position (world, or relative to the viewed car with the follow bit),
// heading and pitch (1/65536 turn), field of view (degrees), the time to get
// there (ms) and flags (0x10 the high view, 0x20 follow the viewed car).
// The editor takes it on its next frame while it is pending; nothing marks
// it pending until InSim's camera packet does.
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
