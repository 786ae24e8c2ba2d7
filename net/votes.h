// The session's votes: the kick/ban vote the host runs against a guest, and
// the race votes (end race, restart, qualify) each connection holds until
// race control decides one.
#pragma once
#include <cstdint>

const int KICK_BAN_VOTE_MS = 12000;       // a kick/ban vote runs out after this
const int RACE_VOTE_DISPLAY_FRAMES = 2000;
const int GUEST_VOTE_INTERVAL_MS = 4000;  // a guest's race votes, at most one per this

enum KickBanVoteKinds { VOTE_NONE = 0, VOTE_KICK = 1, VOTE_BAN = 2 };
enum RaceVoteKinds { RACE_VOTE_END = 1, RACE_VOTE_RESTART = 2, RACE_VOTE_QUALIFY = 3 };

// The kick/ban vote, on the host and (as the host last announced it) on
// every guest.
struct KickBanVoteState {
  int kind;            // KickBanVoteKinds
  int target;          // connection index
  int timeLeft;        // ms, counted down on the host
  char userName[24];   // the target's user name when the vote began
};
extern KickBanVoteState CurrentKickBanVote;

// The decided race vote: its kind (0 none) and the packet frames left
// before it is carried out. Race control sets and counts them.
extern int DecidedVoteKind;
extern int DecidedVoteCountdown;
// The race-vote state; the layout editor on the host cancels a vote in
// state 1 once a second. Race control keeps it (0 until it does).
extern int RaceVoteState;
// TotalTimeMs of this guest's last race vote.
extern uint32_t LastRaceVoteTime;
// Set when a qualifying session starts; while set the next race starts in
// the order of the qualifying result. A race winner clears it.
extern int QualifyingGridPending;

// Host: packet 21 from a guest (sender), already checked for its sender.
void KickBanVoteReceived(int sender, const uint8_t* packet, int length);
// Key 1: a guest joins the running vote; the host completes it at once.
void JoinKickBanVote();
// A guest asks the host for a vote against a connection (the setup screen).
void SendKickBanVote(int kind, int target);
// Host: carries the vote out; the completer is the last voter.
void ExecuteKickBanVote(int completer);
// Packet 37 with a kind: "<voter> voted to ..." on every machine.
void ShowKickBanVote(const uint8_t* packet);
// Guest: packet 37 from the host.
void VoteStateReceived(const uint8_t* packet, int length);
// Forgets the kick/ban vote and every connection's vote-cast flag.
void ClearKickBanVote();
// Host: ends a running kick/ban vote for everyone ("Vote cancelled"); 1 when
// one ran. On a guest it only forgets it.
int CancelKickBanVote();
// Host, once a poll: runs the kick/ban vote down by the frame's real time.
void CountDownKickBanVote();

// Cancels the kick/ban vote and the race votes ("Vote cancelled").
void CancelVotes();
// Clears the decided race vote and every connection's race vote.
void ClearVotes();
// A decided race vote, or any connection's race vote.
int AnyRaceVote();
// 0 while a decided race vote is in the last 200 frames of its countdown:
// cars stop sending the packets a restart or end would overtake.
int NoVoteActionPending();
