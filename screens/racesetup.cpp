#include "screens/racesetup.h"

int HotLapMode = 0;

// The lobby's race start, the garage and the track loading come with the
// setup screen; until that screen exists it is never idle, no race starts
// from the lobby and the race settings wait for the next race start.
void StartRaceWhenAllReady() {}
int SetupScreenIdle() { return 0; }
void OpenGarageFromSetup() {}
void ApplyTrackChoice() {}
