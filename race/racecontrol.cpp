#include "race/racecontrol.h"

#include "net/clocksync.h"

int GamePaused = 0;

// The votes, the pause and the other sub-codes come with the race-control
// work, which also decides which connection may send which sub-code. Until
// then a race-control packet changes nothing but the sync timer, which
// every machine arms at the same frame.
void HandleRaceControl(RaceView* view, int connection, const uint8_t* packet) {
  (void)view;
  (void)connection;
  (void)packet;
  ArmSyncTimer();
}
