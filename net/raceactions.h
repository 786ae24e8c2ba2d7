// Race actions a local player asks for: the race votes and the grid order.
#pragma once

// The local player's votes to restart, to qualify and to end the race.
void VoteRestart();
void VoteQualify();
void VoteEndRace();
// Host: the starting grid's order for the next session (packet 15).
void SendGridOrder(int kind);
// The local player leaves the race (and an online session).
void LeaveRace();
// The local player's cars leave the race; the player watches.
void Spectate();
