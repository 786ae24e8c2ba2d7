/*
 * Runs a kick or ban vote from the first ballot to its end, and clears or reports the race votes
 * held by the connections. On the host, ballots arrive in KickBanVoteReceived, which either
 * announces the new count to the guests or carries the vote out; CountDownKickBanVote cancels it
 * when time runs out. Guests mirror the announcements through VoteStateReceived.
 * CurrentKickBanVote and the kickBanVoteCast flags belong together, so ClearKickBanVote resets
 * both.
 */
#include "net/votes.h"

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/messages.h"
#include "net/bans.h"
#include "net/connection.h"
#include "net/hostrequests.h"
#include "net/insim.h"
#include "net/masterlink.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/skindownload.h"

KickBanVoteState CurrentKickBanVote = {};
int DecidedVoteKind = 0;
int DecidedVoteCountdown = 0;
uint32_t LastRaceVoteTime = 0;
int RaceVoteState = 0;
int QualifyingGridPending = 0;

void GameConnection::SetVote(int kind) {
  voteKind = kind;
  voteTime = RACE_VOTE_DISPLAY_FRAMES;
}

namespace {

// Indices taken from packets can be as high as 255, so both the number of connections in use and
// the array size bound them.
bool ValidIndex(int c) { return c >= 0 && c < ConnectionCount && c < MAX_CONNECTIONS; }

// Counting starts at 1, so a flag on connection 0, the host's own, adds nothing.
int VotesCast() {
  int votes = 0;
  for (int c = 1; c < ConnectionCount && c < MAX_CONNECTIONS; ++c) votes += GameConnections[c].kickBanVoteCast ? 1 : 0;
  return votes;
}

// With kind 0 the packet ends the vote, and target tells how: 1 for completed, 0 for cancelled.
void SendVoteState(int kind, int target, int votes, int needed, int sender) {
  const uint8_t packet[8] = {37, (uint8_t)kind, (uint8_t)target, (uint8_t)votes, (uint8_t)needed, (uint8_t)sender, 0, 0};
  SendToLivePeers(packet, 8);
}

void ShowCompleted(int completer) {
  char line[96];
  snprintf(line, sizeof line, "%s^8 completed the vote", ConnectionName(completer));
  AddMessage(line, &ColourLightGrey, -1);
}

}  // namespace

void KickBanVoteReceived(int sender, const uint8_t* packet, int length) {
  if (!MultiplayerHostFlag || length < 8 || !ValidIndex(sender)) return;
  int kind = packet[1], target = packet[2];
  if (kind != VOTE_KICK && kind != VOTE_BAN) return;
  // Connection 0 can't be voted against, nor can one marked voteProtected.
  if (target < 1 || !ValidIndex(target) || GameConnections[target].voteProtected) return;
  KickBanVoteState& vote = CurrentKickBanVote;
  // While a vote runs, a ballot of another kind, for another target, or from someone who already
  // voted is dropped and doesn't extend the time.
  if (vote.kind && (vote.kind != kind || vote.target != target || GameConnections[sender].kickBanVoteCast)) return;
  GameConnections[sender].kickBanVoteCast = 1;
  int votes = VotesCast();
  // Half the connections, rounded up, with the host included in ConnectionCount: 5 connections
  // need 3 votes, 4 need 2.
  int needed = (ConnectionCount + 1) / 2;
  if (votes >= needed) {
    ExecuteKickBanVote(sender);
    return;
  }
  // The name is taken only from the first ballot. Later ballots must leave it alone, because
  // ExecuteKickBanVote compares it to notice that the index now belongs to someone else.
  if (!vote.kind) {
    memcpy(vote.userName, GameConnections[target].userName, sizeof vote.userName);
    vote.userName[sizeof vote.userName - 1] = 0;
  }
  vote.kind = kind;
  vote.target = target;
  // Each accepted ballot that leaves the vote open gives it the full time again.
  vote.timeLeft = KICK_BAN_VOTE_MS;
  SendVoteState(kind, target, votes, needed, sender);
  const uint8_t shown[8] = {37, (uint8_t)kind, (uint8_t)target, (uint8_t)votes, (uint8_t)needed, (uint8_t)sender, 0, 0};
  ShowKickBanVote(shown);
}

void SendKickBanVote(int kind, int target) {
  const uint8_t packet[8] = {21, (uint8_t)kind, (uint8_t)target, 0, 0, 0, 0, 0};
  SendToHost(packet, 8);
}

void JoinKickBanVote() {
  const KickBanVoteState& vote = CurrentKickBanVote;
  if (!vote.kind) {
    AddMessage("No vote in progress", &ColourPaleRed, -1);
    return;
  }
  if (MultiplayerHostFlag)
    ExecuteKickBanVote(0);
  else
    SendKickBanVote(vote.kind, vote.target);
}

void ExecuteKickBanVote(int completer) {
  KickBanVoteState& vote = CurrentKickBanVote;
  int target = vote.target;
  // The connection must still be the one voted against: its user name is
  // the one the vote began with.
  if (vote.kind && target >= 1 && ValidIndex(target) &&
      strncmp(GameConnections[target].userName, vote.userName, sizeof vote.userName) == 0) {
    GameConnection* conn = &GameConnections[target];
    AddMessageText("kick :", conn->name, &ColourOrange);
    if (SessionOnline && !MultiplayerReplayPlaying) SendMasterUserId(target, 3);
    // A ban vote bans the user name for 0 days (12 hours), with the host's
    // word for it, and kicks by that name. A LAN guest has no user name: a
    // ban by name would ban every such guest, so nothing is banned. The
    // connection voted against goes in any case.
    if (vote.kind == VOTE_BAN && vote.userName[0]) KickByName(vote.userName, 1, 0);
    KickGuest(target);
  }
  ShowCompleted(completer);
  // Kind 0 with target 1 makes guests show who completed the vote. It is sent even if the name
  // check failed, so their copies end too.
  SendVoteState(0, 1, 0, 0, completer);
  ClearKickBanVote();
}

void ShowKickBanVote(const uint8_t* packet) {
  int kind = packet[1], target = packet[2], voter = packet[5];
  if (!ValidIndex(target) || !ValidIndex(voter)) return;
  // One byte more than the 24 copied, so a name that fills its field is still terminated.
  char user[25], voterName[32], targetName[32];
  memcpy(user, GameConnections[target].userName, 24);
  user[24] = 0;
  snprintf(voterName, sizeof voterName, "%s", ConnectionName(voter));
  snprintf(targetName, sizeof targetName, "%s", ConnectionName(target));
  char line[192];
  snprintf(line, sizeof line, "%s^8 voted to %s %s^8 (%s^8) [%d/%d]%s", voterName,
           kind == VOTE_BAN ? "ban" : "disconnect", targetName, user, packet[3], packet[4],
           voter == OwnConnectionIndex ? "" : " (press 1)");
  AddMessage(line, &ColourLightGrey, -1);
}

void VoteStateReceived(const uint8_t* packet, int length) {
  if (length < 8) return;
  int kind = packet[1];
  KickBanVoteState& vote = CurrentKickBanVote;
  if (kind == VOTE_NONE) {
    if (packet[2] == 1) {
      if (ValidIndex(packet[5])) ShowCompleted(packet[5]);
    } else {
      AddMessage("Vote cancelled", &ColourLightGrey, -1);
    }
    ClearKickBanVote();
    return;
  }
  if ((kind != VOTE_KICK && kind != VOTE_BAN) || packet[2] < 1 || !ValidIndex(packet[2]) || !ValidIndex(packet[5]))
    return;
  vote.kind = kind;
  vote.target = packet[2];
  vote.timeLeft = KICK_BAN_VOTE_MS;
  // The packet carries no name, so the guest takes it from its own connection table.
  memcpy(vote.userName, GameConnections[vote.target].userName, sizeof vote.userName);
  vote.userName[sizeof vote.userName - 1] = 0;
  ShowKickBanVote(packet);
}

void ClearKickBanVote() {
  memset(&CurrentKickBanVote, 0, sizeof CurrentKickBanVote);
  for (GameConnection& conn : GameConnections) conn.kickBanVoteCast = 0;
}

// Only the host announces the cancellation; a guest drops its copy silently. Returns 0 when
// nothing was running.
int CancelKickBanVote() {
  if (!CurrentKickBanVote.kind) return 0;
  if (MultiplayerHostFlag) {
    SendVoteState(0, 0, 0, 0, 0);
    AddMessage("Vote cancelled", &ColourLightGrey, -1);
  }
  ClearKickBanVote();
  return 1;
}

void CountDownKickBanVote() {
  KickBanVoteState& vote = CurrentKickBanVote;
  if (!MultiplayerHostFlag || !vote.kind) return;
  // A negative frame time counts as 0, so it can't lengthen the vote. With 20 ms frames, 12000 ms
  // lasts 600 polls.
  vote.timeLeft -= FrameRealMs > 0 ? FrameRealMs : 0;
  if (vote.timeLeft <= 0) CancelKickBanVote();
}

void CancelVotes() {
  int kickBan = CurrentKickBanVote.kind != 0;
  // Every machine takes packet 32 at one frame: each forgets its own copy.
  if (kickBan) ClearKickBanVote();
  // Asked before ClearVotes, which wipes the answer. One message then covers both sorts of vote.
  int race = AnyRaceVote();
  if (race) ClearVotes();
  if (kickBan || race) AddMessage("Vote cancelled", &ColourLightGrey, -1);
}

void ClearVotes() {
  // Must come before the resets below, or no vote would be found and InSim would not be told.
  if (AnyRaceVote()) InSimSendVoteCancel();
  DecidedVoteKind = 0;
  DecidedVoteCountdown = 0;
  for (GameConnection& conn : GameConnections) {
    conn.voteKind = 0;
    conn.voteTime = 0;
  }
}

int AnyRaceVote() {
  if (DecidedVoteKind) return 1;
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c)
    if (GameConnections[c].voteKind) return 1;
  return 0;
}

// A countdown of 201 still gives 1, and 200 gives 0. Without a decided kind the countdown is
// ignored.
int NoVoteActionPending() { return !(DecidedVoteKind && DecidedVoteCountdown <= 200); }
