// Race actions, refusals and votes.
#pragma once

// Set when a qualifying session starts; while set the next race starts in
// the order of the qualifying result. A race winner clears it.
extern int QualifyingGridPending;
// Runs down the host's kick/ban vote by the frame's real time.
void CountDownKickBanVote();
// Clears the kick/ban vote without a word.
void ClearKickBanVote();
// Cancels a running kick/ban vote ("Vote cancelled"); 1 when one ran.
int CancelKickBanVote();
// Asks the host for a driver slot for the local player (packet 3).
void SendJoinRequest();
// 1 while no vote action (restart, end, track change) is about to run: the
// race may still send its flag, impact and wheel-state packets.
int NoVoteActionPending();
// Clears the race votes at a race start (restart, end and qualify votes).
void ResetVoteState();
// Asks the host for a driver slot for the local player (the automatic join).
void JoinRace();

// The refusals of race actions: the line "Can't <action> - a player is
// connecting" (or "- car is on the track"), shown only for this machine's
// own connection or -1 (the caller itself).
void RefuseWhileConnecting(const char* action, int connection);
void RefuseWhileCarOut(const char* action, int connection);
// Cancels every race vote and the kick/ban vote (a guest is connecting).
void CancelVotes();
// The local player's vote in the running kick or ban vote (key 1).
void JoinKickBanVote();
