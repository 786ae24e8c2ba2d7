#include "net/raceactions.h"

#include "net/session.h"
#include "race/raceservices.h"

// The votes and the grid order come with the race-actions work; until then
// a vote asks for nothing and the grid keeps its slot order, except that
// offline ending the race leaves it at once.
void VoteRestart() {}
void VoteQualify() {}
void VoteEndRace() {
  if (!MultiplayerActive) LeaveRaceView();
}
void SendGridOrder(int kind) { (void)kind; }
void LeaveRace() { LeaveRaceView(); }
void Spectate() {}
