// Light schemes: the weather and time of day of a track. The selected
// scheme gives the sky textures and the environment map, the light colours
// and sun direction of the view, the environment orientation of the render
// engine, and which of the path's light maps lights the track. Nothing here
// runs without graphics.
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/detmath.h"
#include "core/messages.h"
#include "core/window.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "graphics/vertexlighting.h"
#include "graphics/view.h"
#include "platform/files.h"
#include "world/lightmap.h"
#include "world/world.h"
#include "world/worldfloats.h"

namespace {

int GraphicsRun() { return RunMode < 2 && EngineDevice; }

}  // namespace

// A heading that fails the angle check counts as no turn, so a bad value in the track data never
// reaches the view range and sky set-up.
float LightScheme::SkyTurn() const { return WorldAngle(skyHeading) ? skyHeading : 0.0f; }

float LightScheme::FogReach() const { return FloatWithin(fogRange, 0.0f, WORLD_MAX_DISTANCE) ? fogRange : 0.0f; }

// The upper bound is applied before the lower one, so that a world without schemes ends at 0 and
// not at -1. With three schemes, 7 becomes 2. Choosing the scheme already in use returns early and
// spares the device reset.
void World::SelectLightScheme(int index) {
  if (index > lightSchemeCount - 1) index = lightSchemeCount - 1;
  if (index < 0) index = 0;
  if (index == lightScheme) return;
  lightScheme = index;
  if (RunMode < 2) {
    // Everything the device holds is made again for the new scheme, which
    // the rebuild applies.
    DestroyWorldLightMap();
    RenderEngine::ResetDevice();
    RebuildAfterDeviceReset();
  }
}

const char* World::LightSchemeName() const {
  if (lightSchemeCount <= 0 || !lightSchemes) return "";
  return lightSchemes[lightScheme].name;
}

void World::LoadSkyTextures() {
  skyTexture = nullptr;
  skyTexture2 = nullptr;
  if (lightSchemeCount > 0 && GraphicsRun() && lightSchemes[lightScheme].sky[0]) {
    LightScheme& scheme = lightSchemes[lightScheme];
    char name[17];
    // The stored name may fill all 16 bytes without a terminator, so the copy has one byte more
    // and ends it itself.
    memcpy(name, scheme.sky, 16);
    name[16] = 0;
    // The sky is always the picture itself, never a compressed copy, and
    // one level: it fills the background, never shrinks with distance.
    int dds = TextureUseDdsFolder, mips = TextureNoMips;
    // Both switches are global and affect other texture loads too, so they are saved above and put
    // back once the two sky materials are fetched.
    TextureUseDdsFolder = 0;
    TextureNoMips = 1;
    skyTexture = GetMaterial(name, 0, 0, 1, 0, nullptr);
    skyTexture2 = GetMaterial(name, Use2xTex, 0, 0, 0, nullptr);
    TextureUseDdsFolder = dds;
    TextureNoMips = mips;
    CheckTextureLoaded(skyTexture, name);
    // The average colour of the loaded sky picture replaces the scheme's first colour, keeping its
    // flags. The default materials are left out, as their picture says nothing about this scheme.
    if (skyTexture && skyTexture != DefaultMaterial && skyTexture != DefaultSkyMaterial && skyTexture->texture) {
      const uint8_t* average = skyTexture->texture->average;
      scheme.colours[0] = {average[0], average[1], average[2], scheme.colours[0].flags};
    }
  }
  LoadEnvironmentMap();
}

void World::LoadEnvironmentMap() {
  environmentMap = nullptr;
  if (RunMode >= 2) return;
  if (lightSchemeCount > 0 && lightSchemes[lightScheme].sky[0]) {
    char sky[17], name[24], path[64];
    memcpy(sky, lightSchemes[lightScheme].sky, 16);
    sky[16] = 0;
    snprintf(name, sizeof name, "%s_E", sky);
    snprintf(path, sizeof path, "data\\pic\\%s.raw", name);
    // The file is opened only to learn whether it exists. This also happens without a device, so a
    // missing map is still reported; the material itself needs the device.
    FILE* file = SysOpenFile(path, "rb");
    if (!file && TextureUseDdsFolder) {
      snprintf(path, sizeof path, "data\\dds\\%s.dds", name);
      file = SysOpenFile(path, "rb");
    }
    if (file) {
      fclose(file);
      if (GraphicsRun()) environmentMap = GetMaterial(name, 0, 0, 0, 0, nullptr);
    } else {
      AddMessageText("Can't open :", name, &ColourPaleRed);
    }
  }
  if (GraphicsRun()) UpdateEnvironmentTextures();
}

// The sky textures come first because loading them can rewrite the scheme's first colour, from
// which the ambient light below is computed.
void World::ApplyLightScheme(int rebuild) {
  LoadSkyTextures();
  if (lightSchemeCount <= 0 || !lightSchemes) return;
  const LightScheme& s = lightSchemes[lightScheme];
  int32_t sunScale = RoundToInt((double)s.sunIntensity * 65536.0);
  int32_t ambientScale = RoundToInt((double)s.ambientIntensity * 65536.0);
  const uint8_t third[3] = {s.colours[2].r, s.colours[2].g, s.colours[2].b};
  const uint8_t first[3] = {s.colours[0].r, s.colours[0].g, s.colours[0].b};
  int32_t sun[3], ambient[3];
  for (int c = 0; c < 3; ++c) {
    // The scales are 16.16 fixed point, and the result may pass 255: colour 200 at intensity 1.5
    // has scale 98304 and gives 300. Users that need a byte must clamp it.
    sun[c] = (int32_t)(((int64_t)third[c] * sunScale) >> 16);
    ambient[c] = (int32_t)(((int64_t)first[c] * ambientScale) >> 16);
  }
  double ce = DetCos(s.sunElevation), se = DetSin(s.sunElevation);
  double ch = DetCos(s.sunHeading), sh = DetSin(s.sunHeading);
  // Heading 0 at elevation 0 gives (0, 65536, 0); a quarter turn of heading points along negative
  // x, and a positive elevation raises z.
  FixedVector sunDirection = {RoundToInt(-(ce * sh) * 65536.0), RoundToInt(ce * ch * 65536.0),
                              RoundToInt(se * 65536.0)};
  viewRange = s.viewRange;
  skyHeading = s.SkyTurn();
  hazeOn = s.flags & LIGHT_SCHEME_HAZE;
  hazeColour = 0xFF000000u | ((uint32_t)s.hazeColour.r << 16) | ((uint32_t)s.hazeColour.g << 8) | s.hazeColour.b;
  View* view = CurrentView;
  if (view) {
    view->sunColour = s.colours[2];
    view->skyHigh = s.colours[0];
    view->skyLow = s.colours[1];
    for (int c = 0; c < 3; ++c) {
      view->sunIntensity[c] = sun[c];
      view->skyChannels[c] = ambient[c];
    }
    view->schemeFactor = s.viewRange;
    view->sunDirection = sunDirection;
  }
  SunHeadingCos = (float)ch;
  SunHeadingSin = (float)sh;
  SkyHeightRatio = domeHeight != 0.0f ? domeRadius / domeHeight : 1.0f;
  if (view) {
    // The ground: the first palette colour of the first texture under the
    // ambient and the sun; without one, mid grey.
    const TrackTexture* texture = textures.count > 0 ? &textures.entries[0] : nullptr;
    if (texture && texture->paletteCount > 0 && texture->palette) {
      const uint8_t palette[3] = {texture->palette[0].r, texture->palette[0].g, texture->palette[0].b};
      uint8_t* ground[3] = {&view->ground.r, &view->ground.g, &view->ground.b};
      for (int c = 0; c < 3; ++c) {
        // Ambient is stretched by 255/200 and the sun is weighted by the height of its direction.
        // Ambient 100, sun 200, palette 128 and z 32768 give 127 * 128 = 16256 plus 12800, and
        // 29056 >> 8 is 113. A sun below the horizon has negative z and subtracts, hence the clamp
        // at both ends.
        int64_t a = (int64_t)ambient[c] * 255 / 200;
        int64_t value = ((a * palette[c]) + (((int64_t)sunDirection.z * (palette[c] * (int64_t)sun[c])) >> 16)) >> 8;
        *ground[c] = (uint8_t)(value > 255 ? 255 : value < 0 ? 0 : value);
      }
    } else {
      view->ground.r = view->ground.g = view->ground.b = 128;
    }
  }
  if (rebuild && GraphicsRun()) {
    const GridTable* map = lightMapPath && lightScheme < lightMapPath->lightMapCount
                               ? &lightMapPath->lightMaps[lightScheme]
                               : nullptr;
    // The flat map takes its colour from the view's sun intensity, so this must follow the block
    // that stores it. A grid with a size does not depend on those values and is not rebuilt here.
    if (!map || map->width <= 0 || map->height <= 0) RebuildLightMap();
  }
}
