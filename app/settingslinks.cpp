/*
 * Points SettingsLink at the arrays and pedal mode inside ControlMap, so that the settings code
 * works on the controls in place, and gives it two functions, one for defaults and one that passes
 * Config's volumes to music and cars.
 */
#include "app/settingslinks.h"

#include "audio/music.h"
#include "core/config.h"
#include "core/profile.h"
#include "input/controlmap.h"
#include "net/session.h"
#include "race/customview.h"
#include "vehicle/carsound.h"

namespace {

void SetLinkedDefaults() {
  DefaultControlMap();
  SetCustomViewDefaults();
  MenuFrameTime = 25;
}

void ApplyLoadedSettings() {
  SetMusicVolume(Config.volMusic);
  SetCarVolume(Config.volCar);
}

}  // namespace

void LinkSettings() {
  SettingsLink.axes = ControlMap.axes;
  SettingsLink.invert = ControlMap.invert;
  SettingsLink.pedalMode = &ControlMap.pedalMode;
  SettingsLink.buttons = ControlMap.buttons;
  SettingsLink.keys = ControlMap.keys;
  SettingsLink.setDefaults = SetLinkedDefaults;
  SettingsLink.applyLoaded = ApplyLoadedSettings;
}
