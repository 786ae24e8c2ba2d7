/*
 * Holds the fixed values of the light schemes and copies them into the world's records.
 * SetTrackLighting replaces the world's scheme array, filling each entry through
 * MakeTrackLightScheme, then sets the dome and start lights.
 */
#include "tools/datakit/tracklighting.h"

#include <cstring>

#include "tools/datakit/trackpictures.h"

namespace {

// A name field: the name cut to the field, the rest zeros.
void CopyField(char* field, const char* name, size_t size) {
  // A name as long as the field fills it and leaves no ending zero.
  memset(field, 0, size);
  memcpy(field, name, strnlen(name, size));
}

// The rows below are filled by position, so a change in the order of these fields must be made in
// them too.
struct SchemeValues {
  const char* name;
  const char* sky;
  Colour ambient, second, sun;
  float sunIntensity, ambientIntensity, viewRange, sunHeading, sunElevation, fogRange;
  int flags;
  Colour haze;
};

// The ambient colour is the sky picture's average once the picture loads;
// the one here stands for it without graphics.
const SchemeValues Schemes[TRACK_LIGHT_COUNT] = {
    {"Day", PIC_SKY_DAY, {120, 150, 205, 0}, {185, 205, 225, 0}, {255, 248, 232, 0},
     1.0f, 0.6f, 2500.0f, 0.7f, 0.95f, 2200.0f, 0, {190, 205, 225, 0}},
    {"Overcast", PIC_SKY_OVERCAST, {165, 168, 175, 0}, {175, 178, 182, 0}, {205, 205, 210, 0},
     0.45f, 0.9f, 1800.0f, 0.3f, 1.2f, 900.0f, LIGHT_SCHEME_HAZE, {172, 175, 180, 0}},
    {"Evening", PIC_SKY_EVENING, {110, 100, 130, 0}, {240, 170, 120, 0}, {255, 170, 110, 0},
     0.9f, 0.45f, 2200.0f, 4.2f, 0.18f, 1600.0f, LIGHT_SCHEME_HAZE, {230, 165, 125, 0}},
};

}  // namespace

LightScheme MakeTrackLightScheme(int index) {
  // The index picks the row directly, so the rows must keep the order of TrackLightSchemes.
  const SchemeValues& v = Schemes[index >= 0 && index < TRACK_LIGHT_COUNT ? index : 0];
  LightScheme s;
  // Clears whatever is not assigned below, padding included.
  memset(&s, 0, sizeof s);
  CopyField(s.name, v.name, sizeof s.name);
  CopyField(s.sky, v.sky, sizeof s.sky);
  s.colours[0] = v.ambient;
  s.colours[1] = v.second;
  s.colours[2] = v.sun;
  s.sunIntensity = v.sunIntensity;
  s.ambientIntensity = v.ambientIntensity;
  s.viewRange = v.viewRange;
  s.sunHeading = v.sunHeading;
  s.sunElevation = v.sunElevation;
  s.skyHeading = 0.0f;
  s.fogRange = v.fogRange;
  s.flags = v.flags;
  s.hazeColour = v.haze;
  return s;
}

void SetTrackLighting(World* world, int count) {
  // Clamped before the allocation, so count sizes the array and bounds the loop alike: 0 gives the
  // day alone, 9 gives all three.
  if (count < 1) count = 1;
  if (count > TRACK_LIGHT_COUNT) count = TRACK_LIGHT_COUNT;
  // The old array must be null or come from new[]; pointers into it end here.
  delete[] world->lightSchemes;
  world->lightSchemes = new LightScheme[count];
  world->lightSchemeCount = count;
  for (int i = 0; i < count; ++i) world->lightSchemes[i] = MakeTrackLightScheme(i);
  world->domeRadius = 1000.0f;
  world->domeHeight = 400.0f;
  // Lit lamps shine whatever the light: unlit colours.
  world->startLights[0].on = world->startLights[1].on = world->startLights[2].on = {255, 30, 20, COLOUR_UNLIT};
  world->startLights[3].on = {40, 255, 60, COLOUR_UNLIT};
  world->startLightDelay = 3000;
  world->startLightInterval = 1000;
}
