// The test programs' entry: nothing a test does may need a display or a
// sound card, or wait on a modal box.
#include <cstdlib>

#include <gtest/gtest.h>

#include "app/settingslinks.h"
#include "platform/errorbox.h"
#include "screens/screennames.h"

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ZVR_NO_ERROR_BOX", "1", 1);
  SysSuppressErrorBox(true);
  // The pages the game opens by name, as start-up registers them.
  RegisterScreens();
  // The settings other subsystems keep, as start-up links them.
  LinkSettings();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
