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

// The race votes every machine counts alike: each connection's vote kind
// and timer live on its connection record (voteKind, voteTime); the vote
// that was decided and its countdown in packet frames are here.
enum RaceVoteKinds { VOTE_NONE = 0, VOTE_END_RACE = 1, VOTE_RESTART = 2, VOTE_QUALIFY = 3 };
extern int DecidedVoteKind;
extern int DecidedVoteCountdown;
// Every connection's vote and the decided vote dropped.
void ClearVotes();
// Asks the host for a driver slot for the local player (the automatic join).
void JoinRace();

// The refusals of race actions: the line "Can't <action> - a player is
// connecting" (or "- car is on the track"), shown only for this machine's
// own connection or -1 (the caller itself).
void RefuseWhileConnecting(const char* action, int connection);
void RefuseWhileCarOut(const char* action, int connection);
// Cancels every race vote and the kick/ban vote (a guest is connecting).
void CancelVotes();
