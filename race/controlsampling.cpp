#include "race/controlsampling.h"

#include "core/profile.h"
#include "input/controlmap.h"
#include "race/raceview.h"

// The sampling comes with the race-controls work: until then the controls
// stay cleared (the one-shot requests are dropped).
void SampleControls(RaceView* view) {
  if (!view) return;
  view->Controls.Clear();
  view->PendingControls.Clear();
}

void ShifterStickPosition(float* x, float* y) {
  *x = ControlMap.shifterX;
  *y = ControlMap.shifterY;
}

int ShifterHasForce() { return PlayerProfile.shiftType == SHIFT_FF_STICK; }

int LookModeFromControls() {
  int back = IsControlPressed(8, 1), left = IsControlPressed(6, 1), right = IsControlPressed(7, 1);
  return back || (left && right) ? 1 : left ? 2 : right ? 3 : 0;
}
