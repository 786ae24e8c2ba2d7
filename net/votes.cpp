#include "net/votes.h"

#include <cstdio>

#include "core/messages.h"
#include "net/connection.h"
#include "net/session.h"

int QualifyingGridPending = 0;
int DecidedVoteKind = 0;
int DecidedVoteCountdown = 0;

void ClearVotes() {
  for (GameConnection& c : GameConnections) {
    c.voteKind = 0;
    c.voteTime = 0;
  }
  DecidedVoteKind = 0;
  DecidedVoteCountdown = 0;
}

void CountDownKickBanVote() {
  // Kick and ban votes come with the votes work; until then none can be
  // running, so there is nothing to count down.
}

void ClearKickBanVote() {}
int CancelKickBanVote() { return 0; }
// The join request comes with the race-actions work.
void SendJoinRequest() {}

// The track change's vote comes with the votes work; a decided race vote is
// pending until it is carried out.
int NoVoteActionPending() { return DecidedVoteKind == 0; }

void ResetVoteState() { ClearVotes(); }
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

void CancelVotes() {
  ClearVotes();
  ClearKickBanVote();
}
