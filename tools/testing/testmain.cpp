// The test programs' entry: nothing a test does may need a display or a
// sound card, or wait on a modal box.
#include <cstdlib>

#include <gtest/gtest.h>

#include "app/settingslinks.h"
#include "platform/errorbox.h"
#include "screens/screennames.h"
#include "tools/testing/writablepages.h"

int main(int argc, char** argv) {
  MapWritableSegmentsAtExit();
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // The software renderer (the only one here) draws with one thread of its
  // own: one frame's work is the same, without waking a thread for each
  // core at every frame, and tests run side by side on those cores. The
  // programs a test starts inherit it.
  setenv("LP_NUM_THREADS", "1", 0);
  setenv("ZVR_NO_ERROR_BOX", "1", 1);
  SysSuppressErrorBox(true);
  // The pages the game opens by name, as start-up registers them.
  RegisterScreens();
  // The settings other subsystems keep, as start-up links them.
  LinkSettings();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
