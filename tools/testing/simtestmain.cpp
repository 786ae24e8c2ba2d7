// The entry of the simulation's test programs: as the game's (testmain.cpp),
// nothing a test does may need a display or a sound card, or wait on a modal
// box; but nothing of the game starts: no page is registered, and the
// settings are linked only to the records of the simulation and the floors
// below it.
#include <cstdlib>

#include <gtest/gtest.h>

#include "audio/music.h"
#include "core/config.h"
#include "input/controlmap.h"
#include "platform/errorbox.h"
#include "tools/testing/writablepages.h"
#include "vehicle/carsound.h"
#include "world/simulationhooks.h"

namespace {

// Start-up's settings links (app/settingslinks.cpp) without the game's
// records (the custom view, the menus' frame time), which nothing in the
// simulation reads.
void SetLinkedDefaults() { DefaultControlMap(); }

void ApplyLoadedSettings() {
  SetMusicVolume(Config.volMusic);
  SetCarVolume(Config.volCar);
}

void LinkSimulationSettings() {
  SettingsLink.axes = ControlMap.axes;
  SettingsLink.invert = ControlMap.invert;
  SettingsLink.pedalMode = &ControlMap.pedalMode;
  SettingsLink.buttons = ControlMap.buttons;
  SettingsLink.keys = ControlMap.keys;
  SettingsLink.setDefaults = SetLinkedDefaults;
  SettingsLink.applyLoaded = ApplyLoadedSettings;
}

}  // namespace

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
  LinkSimulationSettings();
  InstallSimulationHooks();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
