#include "race/raceview.h"

// The race view comes with the race work: until then there is none.
RaceView* CurrentRaceView = nullptr;
int RaceViewExists = 0;

int SetViewType(int type) {
  (void)type;
  return 0;
}

void StartHeadTracker() {}
World* RaceViewSecondWorld() { return nullptr; }
void RebuildRaceGraphics() {}
