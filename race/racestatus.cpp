#include "race/racestatus.h"

#include "race/mpreplay.h"
#include "race/raceservices.h"
#include "race/raceview.h"
#include "race/spr.h"

// The votes and the status line come with the race-status work: until then
// no vote is ever decided and nothing is drawn.
void CountRaceVotes() {}

void StopRaceReplays() {
  if (SpReplayRecording) SprStop();
  if (MprRecording) MprStop();
}

void DrawRaceStatusLine(RaceView* view) { (void)view; }
int RaceVoteCountingDown() { return 0; }
