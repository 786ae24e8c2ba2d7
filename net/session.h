// Multiplayer session globals the rest of the program reads.
#pragma once
#include <cstdint>

#include "state/gamestate.h"

extern int ClockAdjust;       // -50..50: ms gained or lost every 5 s
extern int MenuFrameTime;     // ms: the menus' minimum frame time

// Entries of the game's connection list (entry 0 is the host).
extern int ConnectionCount;
// The player name of a connection; "" for an index outside the list.
const char* ConnectionName(int index);
// The name of the host this guest joined.
extern char JoinedHostName[32];
// The cars the host's screens allow in the session (a copy of "MP Rules ").
extern uint32_t HostAllowedCars;
// The host's restart time limits in seconds: a restart vote before the
// first is too early; after the first result the second applies.
extern int HostRestartMinimum;
extern int HostRestartEnd;
extern int OwnConnectionIndex;
extern uint32_t AllowedCars;  // CarMask of the cars allowed in the session
extern uint32_t ActiveHostFlags;  // host rules in effect: 0x1 vote kick, 0x2 guests pick tracks, ...


// A track change was announced by the host, or runs on this machine.
extern int TrackChangeAnnounced;
extern int TrackChangeRunning;
// Tells the setup screen that a car arrived in the lobby.
extern int SessionReadyFlag;
// The host sends the wind state again (a guest joined while racing).
extern int WindResendFlag;

// Switches the session on or off: InSim is told, the host status file is
// written (on) or deleted (off).
void SetMultiplayerActive(int on);
// Ends multiplayer and shuts the transport down.
void StopMultiplayer();
// A new race object for a session: the multiplayer state reset with one
// connection, this machine's, with the local player's name and a fresh id.
void NewRaceObject(int sendJoinRequest, int hostFlag);
// Removes every connection but connection 0, without a message each.
void RemoveAllConnections();
// Removes connection n at this frame: its drivers, its record (the last
// moves into its place) and its peer.
void RemoveConnection(int n);
// Connection indices a and b trade places in the peer table and the slots.
void SwapConnectionIndex(int a, int b);
void ReportUserJoined(uint32_t userId);
void ReportUserLeft(uint32_t userId);

int IsMultiplayerHost();
int IsMultiplayerGuest();
int IsTrackChanging();
void ClearTrackLoadedFlags();
int AllGuestsLoadedTrack();
int AllConnectionsLoadedTrack();
void ClearReadyFlags();
void SetSessionReadyFlag();
int IsSelectedCarAllowed();
// On a layout with a start marker: a car stands within START_BLOCK_REACH
// (16.16 fixed point, 6 m) of it on the ground plane.
const int START_BLOCK_REACH = 0x60000;
int IsStartBlocked();
int IsOwnConnection(int index);
int CountConnectionSlots(int index);
// Message lines from players carry the connection's name: sets the message
// store's hook (start-up).
void InstallSessionMessageHooks();
