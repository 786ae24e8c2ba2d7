#include "net/votes.h"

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
