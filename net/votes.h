// Race actions, refusals and votes.
#pragma once

// Runs down the host's kick/ban vote by the frame's real time.
void CountDownKickBanVote();
// Clears the kick/ban vote without a word.
void ClearKickBanVote();
// Cancels a running kick/ban vote ("Vote cancelled"); 1 when one ran.
int CancelKickBanVote();
// Asks the host for a driver slot for the local player (packet 3).
void SendJoinRequest();
