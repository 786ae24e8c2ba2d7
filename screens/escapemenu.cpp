#include "screens/escapemenu.h"

#include "race/raceservices.h"

// The menu's page comes with the escape menu's work; until then Escape
// leaves the race, as the menu's "Leave" would.
Page* OpenEscapeMenu(Page* owner, int kind) {
  (void)owner;
  (void)kind;
  LeaveRaceView();
  return nullptr;
}
