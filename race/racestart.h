// The moment a race starts: the cars of the race take their start state.
#pragma once

// When the race view exists, every car of the race takes the race start.
void SyncRaceCarsToStart();
