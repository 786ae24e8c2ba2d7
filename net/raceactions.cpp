#include "net/raceactions.h"

// The votes and the grid order come with the race-actions work; until then
// a vote asks for nothing and the grid keeps its slot order.
void VoteRestart() {}
void VoteQualify() {}
void VoteEndRace() {}
void SendGridOrder(int kind) { (void)kind; }
