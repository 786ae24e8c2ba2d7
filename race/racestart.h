// The moment a race starts: the cars of the race take their start state.
#pragma once

// When the race view exists, every car of the race takes the race start.
void SyncRaceCarsToStart();
// On the multiplayer host before a decided vote (1 end, 2 restart, 3
// qualify) is carried out: the next session's grid order.
void PrepareVotedStart(int kind);
