#include "race/racecontrol.h"

#include "net/clocksync.h"

int GamePaused = 0;

// The votes and the other sub-codes come with the race-control work, which
// also decides which connection may send which sub-code. Until then a
// race-control packet ([17][sub-kind][a][b]) arms the sync timer, which
// every machine arms at the same frame, and sub-kind 4 toggles the pause.
void HandleRaceControl(RaceView* view, int connection, const uint8_t* packet) {
  (void)view;
  (void)connection;
  ArmSyncTimer();
  if (packet && packet[1] == 4) GamePaused = !GamePaused;
}
