#include "screens/skinwindow.h"

// The window comes with the skin download work: until then none opens and
// the replay starts at once.
Page* OpenSkinDownloadWindow(Page* owner) {
  (void)owner;
  return nullptr;
}
