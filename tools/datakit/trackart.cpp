// Plain stand-ins for the track art: flat-coloured textures and turned
// shapes, enough for a track to load, be driven and be timed.
#include "tools/datakit/trackart.h"

#include <cstdio>
#include <cstring>

#include "graphics/meshbuilder.h"
#include "tools/datakit/worldwriter.h"
#include "world/duplicator.h"
#include "world/potobject.h"
#include "world/tracktextures.h"
#include "world/world.h"

namespace {

struct TextureSpec {
  const char* name;
  int kind;
  int soft;
  int bumpKind, bumpAmplitude, bumpScale;
};

// Kinds: tarmac 0, pit lane and lines 1, loose 2, grass 3, gravel 4,
// kerbs 7, concrete run-off 9, walls 10.
const TextureSpec TEXTURES[TT_ROLE_COUNT] = {
    {"tarmac", 0, 0, 3, 1, 12}, {"pit_tarmac", 1, 0, 3, 1, 12}, {"kerb", 7, 0, 2, 2, 10},
    {"lines", 1, 0, 3, 1, 12},  {"concrete", 9, 0, 3, 1, 12},   {"grass", 3, 1, 3, 3, 12},
    {"gravel", 4, 1, 3, 4, 10}, {"dirt", 2, 1, 3, 3, 12},      {"wall", 10, 0, 1, 0, 16},
    {"tyre_wall", 10, 0, 1, 0, 16}, {"sign", 10, 0, 1, 0, 16}, {"grass", 3, 1, 3, 3, 12},
    {"lines", 1, 0, 3, 1, 12},  {"sign", 10, 0, 1, 0, 16},
};

void SetTrackTexture(TrackTexture* t, const TextureSpec& spec) {
  *t = TrackTexture();
  t->surface[0] = (uint8_t)spec.kind;
  t->surface[1] = (uint8_t)spec.soft;
  strncpy(t->name, spec.name, 16);
  t->pictureColour = {128, 128, 128, 0};
  t->paletteRows = 1;
  t->spare = 8;
  t->rectangle[0] = 64;
  t->rectangle[1] = 64;
  t->paletteCount = 1;
  t->palette = new Colour[1]{{255, 255, 255, 0}};
  t->breakpointCount = 2;
  t->breakpoints = new int32_t[2]{32768, 65536};
  t->cells = new uint8_t[8]{0, 0, 255, 255, 0, 0, 255, 255};
  t->parameterIndex = 0;
  t->orientation = 0;
  t->bumpKind = (uint8_t)spec.bumpKind;
  t->bumpAmplitude = (uint8_t)spec.bumpAmplitude;
  t->bumpScale = (uint8_t)spec.bumpScale;
}

struct ShapeSpec {
  const char* name;
  float bottom, top, height;   // radii and height, metres
  int physics;
  int pitFlag;
};

const ShapeSpec SHAPES[TM_ROLE_COUNT] = {
    {"cone", 0.18f, 0.02f, 0.5f, 2, 0},       {"tyre", 0.32f, 0.32f, 0.25f, 2, 0},
    {"chalk", 0.3f, 0.3f, 0.01f, 0, 0},       {"gantry", 0.2f, 0.2f, 6.0f, 0, 0},
    {"barrier", 0.4f, 0.4f, 1.0f, 0, 0},      {"sign", 0.6f, 0.6f, 2.5f, 0, 0},
    {"grandstand", 6.0f, 4.0f, 8.0f, 0, 0},   {"pit_box", 2.0f, 2.0f, 3.0f, 0, 1},
    {"windsock", 0.05f, 0.05f, 3.0f, 0, 0},
};

}  // namespace

void AddTrackArt(World* world, TrackArt* art) {
  world->textures.Free();
  world->textures.count = TT_ROLE_COUNT;
  world->textures.entries = new TrackTexture[TT_ROLE_COUNT]();
  for (int i = 0; i < TT_ROLE_COUNT; ++i) {
    SetTrackTexture(&world->textures.entries[i], TEXTURES[i]);
    art->textures[i] = i;
  }
  world->duplicatorCount = TM_ROLE_COUNT;
  world->duplicators = new Duplicator[TM_ROLE_COUNT];
  for (int i = 0; i < TM_ROLE_COUNT; ++i) {
    Duplicator& d = world->duplicators[i];
    const ShapeSpec& s = SHAPES[i];
    art->templates[i] = i;
    d.scale = 1.0f;
    if (i == TM_WINDSOCK) {
      d.kind = DUPLICATOR_MODEL;
      d.model = MakeWindsockModel();
      continue;
    }
    d.kind = DUPLICATOR_POT;
    d.stiffness = 50000.0f;
    d.friction = 0.7f;
    d.damping = 300.0f;
    d.density = 5.0f;
    d.physics = (uint8_t)s.physics;
    d.flagBytes[0] = (uint8_t)s.pitFlag;
    // The layout editor offers the cones, tyres and chalk.
    d.flagBytes[2] = (uint8_t)(i == TM_CONE || i == TM_TYRE || i == TM_CHALK);
    PotObject* pot = new PotObject;
    snprintf(pot->name, sizeof pot->name, "%s", s.name);
    pot->segments = 12;
    pot->switchDistance = 200.0f;
    pot->pointCount = 2;
    pot->points = new PotPoint[2]{{s.bottom, 0.0f}, {s.top, s.height}};
    pot->surfaceCount = 1;
    pot->surfaces = new StripSurface[1]{{0, 1, (int16_t)art->textures[TT_CONCRETE], 1, {LANE_TWO_TRIANGLES, 0}}};
    d.pot = pot;
  }

  const char* names[3] = {"Day", "Overcast", "Evening"};
  const char* skies[3] = {"sky_day", "sky_cloud", "sky_eve"};
  world->lightSchemeCount = 3;
  world->lightSchemes = new LightScheme[3]();
  for (int s = 0; s < 3; ++s) {
    LightScheme& l = world->lightSchemes[s];
    snprintf(l.name, 16, "%s", names[s]);
    snprintf(l.sky, 16, "%s", skies[s]);
    l.colours[0] = {150, 160, 180, 0};
    l.colours[1] = {120, 120, 120, 0};
    l.colours[2] = {255, 245, 220, 0};
    l.sunIntensity = s == 1 ? 0.5f : 1.0f;
    l.ambientIntensity = s == 1 ? 1.0f : 0.8f;
    l.viewRange = s == 1 ? 1200.0f : 1800.0f;
    l.sunHeading = 0.8f + 1.5f * (float)s;
    l.sunElevation = s == 2 ? 0.2f : 0.9f;
    l.fogRange = s == 1 ? 900.0f : 1600.0f;
    l.flags = s == 0 ? 0 : LIGHT_SCHEME_HAZE;
    l.hazeColour = {180, 185, 195, 0};
  }
}

int WriteTrackArtPictures(const std::string& picFolder, std::string* error) {
  // Flat-coloured stand-ins need no pictures.
  (void)picFolder;
  (void)error;
  return 1;
}
