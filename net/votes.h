// Race actions, refusals and votes.
#pragma once

// Runs down the host's kick/ban vote by the frame's real time.
void CountDownKickBanVote();
