#include "screens/garage.h"

// The garage page comes with the garage screen; until then it is never open.
int GarageOpen() { return 0; }
void CloseGarage() {}
void GarageMarkClosed() {}

// The garage and the track selection come with the garage screen's work.
Page* OpenGarageScreen(Page* owner) {
  (void)owner;
  return nullptr;
}
Page* OpenTrackScreen(Page* owner) {
  (void)owner;
  return nullptr;
}
