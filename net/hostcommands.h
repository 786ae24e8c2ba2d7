// The host's commands: lines starting with "/" typed on the host (its status
// window's command line or its chat line) or sent by a guest. The local
// machine has every right; a guest has the rights its administrator flag
// gives it, and a few track commands while the session lets guests select
// tracks.
#pragma once
#include <cstdint>

enum HostCommandResults {
  HOST_COMMAND_NONE = 0,    // not a command: the line goes on as chat
  HOST_COMMAND_DONE = 1,    // handled (also when a precondition quietly failed)
  HOST_COMMAND_REPLY = 2,   // handled; HostCommandReply answers the sender
};

// The reply of the last command that returned HOST_COMMAND_REPLY: an English
// known message (each receiver shows its own wording).
constexpr int HOST_COMMAND_REPLY_BYTES = 64;
extern char HostCommandReply[HOST_COMMAND_REPLY_BYTES];
// The text the race-control commands store and send; empty at start.
constexpr int RACE_CONTROL_TEXT_BYTES = 64;
extern char RaceControlText[RACE_CONTROL_TEXT_BYTES];

// Runs a command line of a connection (0 the local machine).
int ExecuteHostCommand(const char* line, int connection);
// The same, the reply copied into the caller's buffer as well.
int ExecuteHostCommand(const char* line, int connection, char* reply, int replySize);

// Connection 0: a message line here in light grey; another connection: the
// message packet (43) to it; nothing when it has no peer.
void HostReply(const char* text, int connection);
// Race control: the stored text (packet 73) to a player, or the clear
// packet when the text is empty; player id 0 is everyone.
void SendRaceControlText(int playerId);
void SendRaceControlClear(int playerId);
// A penalty for a player: 1 drive-through, 3 stop-go, 5 30 s, 6 45 s.
void SendPenalty(int playerId, int kind);
// 1 with HostCommandReply set when the layout commands cannot run now.
int LayoutCommandRefused();
// 1 with HostCommandReply set unless the name has 3 to 23 characters.
int CheckUserName(const char* name);
// The IPv4 address of the one guest whose player name (colour codes removed)
// equals the name without case; 0 when none or several match.
int FindConnectionAddressByName(const char* name, uint32_t* address);

// Reset for tests: the stored texts emptied.
void ResetHostCommands();
