// InSim: the UDP interface for one external controller.
#pragma once

struct DriverSlot;

// The UDP port to bind, as decimal text (from the command line or /insim).
extern char InSimPort[8];
// Set when InSim is wanted (a valid port was given).
extern int InSimEnabled;

namespace InSim {
// Opens the socket on InSimPort; 1 on success.
int Initialise();
}
void InSimShutdown();
// 1 when an external controller is connected and asks for car information.
int InSimCarInfoOn();
// The lap and split-time reports of a driver slot.
void InSimSendLap(const DriverSlot* slot, int lapTime);
void InSimSendSplit(const DriverSlot* slot, int split, int splitTime);
// Multiplayer started ("ISM") or ended ("MPE"), when a client is connected.
void InSimMultiplayerNotice(int on);
// A connection left ("CNL"), when the client wants car information.
void InSimConnectionLeft(int index);
// A message line for the client: "MSS" for a player's line, "MSO" otherwise.
void InSimCopyMessage(const char* line, const char* passed, int sender);
// Sets the message store's copy hook (start-up).
void InstallInSimMessageCopy();
