// The race view's keys.
#include "race/raceview.h"
#include "ui/pages.h"

// The in-race keys come with the race-controls work: until then the host
// page's default keys act.
int RaceView::Key(RaceView* view, int kind, void* data) {
  if (!view || !view->HostPage) return 0;
  return Page::DefaultKey(view->HostPage, kind, data);
}
