// The race status line, race control and the race votes.
#pragma once

struct RaceView;

// Counts the decided votes down, once a packet frame.
void CountRaceVotes();
// Stops the race's replay recordings (single-player and multiplayer).
void StopRaceReplays();
void DrawRaceStatusLine(RaceView* view);
// A decided race vote counts down to its action.
int RaceVoteCountingDown();
