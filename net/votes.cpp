#include "net/votes.h"

#include <cstdio>

#include "core/messages.h"
#include "net/session.h"

int QualifyingGridPending = 0;

void CountDownKickBanVote() {
  // Kick and ban votes come with the votes work; until then none can be
  // running, so there is nothing to count down.
}

void ClearKickBanVote() {}
int CancelKickBanVote() { return 0; }
// The join request comes with the race-actions work.
void SendJoinRequest() {}

// Vote actions come with the votes work; until then none is ever pending.
int NoVoteActionPending() { return 1; }

// The race votes come with the votes work; until then there is none to clear.
void ResetVoteState() {}
// The join comes with the race-actions work: it is the join request.
void JoinRace() { SendJoinRequest(); }

namespace {

void Refuse(const char* format, const char* action, int connection) {
  if (connection != -1 && connection != OwnConnectionIndex) return;
  char line[96];
  snprintf(line, sizeof line, format, action);
  AddInfoMessage(line);
}

}  // namespace

void RefuseWhileConnecting(const char* action, int connection) {
  Refuse("Can't %s - a player is connecting", action, connection);
}

void RefuseWhileCarOut(const char* action, int connection) { Refuse("Can't %s - car is on the track", action, connection); }

// The race votes come with the votes work; until then only the kick/ban
// vote can be cancelled, and none runs.
void CancelVotes() { ClearKickBanVote(); }

// Kick and ban votes come with the votes work: none runs to join.
void JoinKickBanVote() {}
