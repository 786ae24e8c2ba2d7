/*
 * Makes the textures and materials that do not come straight from picture files, and keeps them in
 * shared global pointers. CreateSpecialTextures fills those pointers: it paints texels in memory,
 * passes them through LoadMemoryPicture to the ordinary texture loader and wraps the results in
 * materials. Number plates are made on demand: GetPlateHandle claims a slot and marks its texture,
 * and RenderPendingNumberPlates later draws each marked texture on the processor and loads it
 * again under the same name. UpdateEnvironmentTextures rebuilds the materials that show the
 * environment map when the map changes. Without a graphics device most of the functions do
 * nothing, so the pointers may be null.
 */
#include "graphics/madetextures.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/datafile.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/colours.h"
#include "graphics/font.h"
#include "graphics/fontfiller.h"
#include "graphics/engineinternal.h"
#include "graphics/frameclear.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "graphics/texture.h"

void (*AfterEnvironmentTexturesChange)() = nullptr;
int (*MenuPicturesAllowed)() = nullptr;
Texture* (*CurrentEnvironmentMap)() = nullptr;

namespace {

// The game's environment map, else the built-in one (none without graphics).
Texture* EnvironmentMapNow() {
  // Once the hook is set its answer is final: a null from it is passed on, and the built-in map
  // does not step in.
  if (CurrentEnvironmentMap) return CurrentEnvironmentMap();
  return RunMode < 2 && EngineDevice ? DefaultEnvironmentMap : nullptr;
}

}  // namespace

// Texture t holds slots 4t to 4t + 3, from the top row of plates down: slot 13 is in texture 13 /
// 4 = 3, at row 13 - 12 = 1.
PlateSlot PlateSlots[PLATE_SLOTS];
Material* PlateMaterials[PLATE_TEXTURES];
Material* PlateAlphaMaterials[PLATE_TEXTURES];
int PlateRebuild[PLATE_TEXTURES];
uint32_t PlateTableResets = 0;
Material *PlainWhiteMaterial, *PlainBlackMaterial, *ShineMaterial, *LightMappedWhiteMaterial;
Material* LeafMaterials[4];
Material *RaceLineMaterial, *TyreMaterial, *DustMaterial, *ButtMaterial, *SmallBallMaterial;
Texture* MirrorTexture;
Material* MirrorMaterial;
Texture* ClockTextures[3];
Material* ClockMaterials[3];
Material* LogoMaterial;
Material* MenuPicture;
char MenuPictureName[128];
MenuPictureShadesRecord MenuPictureShades;
Texture* DefaultEnvironmentMap;
Material* DefaultSkyMaterial;
Material* DefaultGlowMaterial;
Material* SharedLightMaterial;
Material* ModelMaterials[MODEL_MATERIAL_LIMIT];
int ModelMaterialCount;

namespace {

// Four rows of plates, 128 pixels each, fill the 512 exactly.
constexpr int PLATE_SIDE = 512;
constexpr int PLATE_ROWS = 128;       // from one plate to the next
constexpr float PLATE_SIZE = 0.453125f;
constexpr float PLATE_WIDEST = 1.9f;
constexpr float PLATE_ACCENT_RAISE = 0.067968756f;
const char* const CLOCK_NAMES[3] = {"CLOCKS~B", "CLOCKS~W", "CLOCKS~F"};

// Loads a picture made in memory (4-byte texels red, green, blue, alpha)
// under a .raw name, whose suffix gives its format, with the largest side
// held at maxSide; the texture, or null after a line in deb.log.
Texture* LoadMemoryPicture(const char* name, int side, const uint8_t* rgba, int maxSide) {
  // The loader takes its settings from globals, so they are changed just for this call. The limit
  // is only ever lowered: with MaxTextureSize at 64 and maxSide at 128 it stays 64.
  int savedMaximum = MaxTextureSize;
  if (MaxTextureSize > maxSide) MaxTextureSize = maxSide;
  int savedDds = TextureUseDdsFolder;
  TextureUseDdsFolder = 0;
  MemoryImageSide = side;
  MemoryImage = const_cast<uint8_t*>(rgba);
  char path[64];
  snprintf(path, sizeof path, "data\\pic\\%s.raw", name);
  Texture* t = nullptr;
  int result = LoadTextureFile(name, path, FMT_UNKNOWN, &t);
  // The globals are put back before the result is looked at, so a failure leaves them as they were
  // too. The image pointer must go, because it points into the caller's buffer, which may be freed
  // soon after.
  MemoryImageSide = 0;
  MemoryImage = nullptr;
  TextureUseDdsFolder = savedDds;
  MaxTextureSize = savedMaximum;
  if (result != 0 || !t || !t->texture) {
    LogPrintf("Failed to create : %s", path);
    return nullptr;
  }
  return t;
}

// A square of side x side equal texels, 4 bytes each; only the low byte of alpha is kept.
std::vector<uint8_t> PlainPicture(int side, const Colour& c, int alpha) {
  std::vector<uint8_t> texels((size_t)side * side * 4);
  for (size_t i = 0; i < texels.size(); i += 4) {
    texels[i] = c.r;
    texels[i + 1] = c.g;
    texels[i + 2] = c.b;
    texels[i + 3] = (uint8_t)alpha;
  }
  return texels;
}

// The environment map of a world without one: a light sky above a dull
// ground, as a sphere map (the middle faces the viewer, the top is up).
std::vector<uint8_t> SkyOverGroundPicture(int side) {
  std::vector<uint8_t> texels((size_t)side * side * 4);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      uint8_t* p = &texels[((size_t)y * side + x) * 4];
      // Taken at the middle of the row, so the two halves mirror each other: with side 32, row 0
      // gives 0.96875, row 15 gives 0.03125 and row 16 gives -0.03125.
      float up = 1.0f - 2.0f * ((float)y + 0.5f) / (float)side;  // 1 top, -1 bottom
      if (up >= 0.0f) {
        // The sky is palest at the horizon (200, 215, 235) and deepens upwards: row 0 of 32 gives
        // 112, 147, 215 after the fractions are cut.
        p[0] = (uint8_t)(200 - 90 * up);
        p[1] = (uint8_t)(215 - 70 * up);
        p[2] = (uint8_t)(235 - 20 * up);
      } else {
        // Here up is negative, so adding 30 * up darkens the ground downwards from 110, 100, 85 to
        // about 80, 70, 55 at the bottom.
        p[0] = (uint8_t)(110 + 30 * up);
        p[1] = (uint8_t)(100 + 30 * up);
        p[2] = (uint8_t)(85 + 30 * up);
      }
      p[3] = 255;
    }
  return texels;
}

// The dome's picture of a world without one, in the dome's polar map: deep
// blue straight up (the middle), pale at the horizon (the circle of radius
// one half) and beyond.
std::vector<uint8_t> DefaultSkyPicture(int side) {
  std::vector<uint8_t> texels((size_t)side * side * 4);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      float dx = ((float)x + 0.5f) / (float)side - 0.5f, dy = ((float)y + 0.5f) / (float)side - 0.5f;
      // The distance from the middle, scaled so that radius one half gives 1. In a 64-texel
      // picture the corner texel comes to about 1.39, and the limit below gives it the horizon's
      // colour, 200, 215, 240.
      float t = std::sqrt(dx * dx + dy * dy) * 2.0f;
      if (t > 1.0f) t = 1.0f;
      uint8_t* p = &texels[((size_t)y * side + x) * 4];
      p[0] = (uint8_t)(70 + 130 * t);
      p[1] = (uint8_t)(110 + 105 * t);
      p[2] = (uint8_t)(200 + 40 * t);
      p[3] = 255;
    }
  return texels;
}

// Finds the named render target in the cache, or makes a blank 256 x 256 one. A cached record
// counts only while it still has its device texture; otherwise a blank texture is asked for under
// the same name. Null when that fails.
Texture* FindOrCreateTarget(const char* name) {
  Texture* t = FindCachedTexture(name);
  if (t) {
    --t->references;  // a search adds no owner
    if (t->texture) return t;
  }
  // Starts the output at null again, so that the test after the load cannot take the stale record
  // for a new one.
  t = nullptr;
  if (LoadBlankTexture(name, 256, 256, FMT_X8R8G8B8, &t, 1, 1, 0) != 0 || !t || !t->texture) return nullptr;
  return t;
}

// Fills a whole render target with one colour. A null target is accepted, since FindOrCreateTarget
// can fail and its callers keep the null.
void ClearTarget(Texture* t, uint32_t colour) {
  if (!t || !t->texture || !EngineDevice) return;
  RenderEngine::BeginRenderToTexture(t, 1);
  RenderEngine::Clear(colour, 1, 1);
  RenderEngine::EndRenderToTexture();
}

// Looks up a shared effect picture by name. A picture that fails to load only gives a message; the
// material is returned all the same, so a caller cannot tell failure from the pointer.
Material* EffectMaterial(const char* name, int modulate2x) {
  Material* m = GetMaterial(name, modulate2x, 0, 1, 0, nullptr);
  CheckTextureLoaded(m, name);
  return m;
}

// Drops the pointers without freeing what they point to. The logo, the menu picture and the model
// list are left alone; callers that want those gone clear them as well.
void ClearPointers() {
  memset(PlateMaterials, 0, sizeof PlateMaterials);
  memset(PlateAlphaMaterials, 0, sizeof PlateAlphaMaterials);
  memset(PlateRebuild, 0, sizeof PlateRebuild);
  memset(PlateSlots, 0, sizeof PlateSlots);
  PlainWhiteMaterial = PlainBlackMaterial = ShineMaterial = LightMappedWhiteMaterial = nullptr;
  memset(LeafMaterials, 0, sizeof LeafMaterials);
  RaceLineMaterial = TyreMaterial = DustMaterial = ButtMaterial = SmallBallMaterial = nullptr;
  MirrorTexture = nullptr;
  MirrorMaterial = nullptr;
  memset(ClockTextures, 0, sizeof ClockTextures);
  memset(ClockMaterials, 0, sizeof ClockMaterials);
  DefaultEnvironmentMap = nullptr;
  DefaultSkyMaterial = DefaultGlowMaterial = SharedLightMaterial = nullptr;
}

int RunModeWithoutGraphics() { return RunMode == RUN_HOST_WINDOW || RunMode == RUN_HOST_INVISIBLE; }

}  // namespace

// Frees nothing itself, so it belongs after the engine's own freeing; called earlier, it would
// lose the only pointers kept here to live materials.
void ForgetMadeTextures() {
  ClearPointers();
  LogoMaterial = nullptr;
  MenuPicture = nullptr;
  memset(ModelMaterials, 0, sizeof ModelMaterials);
  ModelMaterialCount = 0;
}

namespace {

// The pictures said to be damaged: each is said once (a skin is looked up
// again for every car that wears it), until it loads.
std::vector<std::string> ReportedFaults;

// Ignores case, as the comparison with TextureFaultName does; gives the end of the list when the
// name was not reported.
std::vector<std::string>::iterator FindReported(const char* name) {
  for (auto i = ReportedFaults.begin(); i != ReportedFaults.end(); ++i)
    if (!strcasecmp(i->c_str(), name)) return i;
  return ReportedFaults.end();
}

}  // namespace

Texture* CheckTextureLoaded(Material* material, const char* name) {
  if (material && material->texture && material->texture->texture) {
    // A picture that loads now leaves the list, so if it is damaged again later that is said
    // again.
    if (!ReportedFaults.empty() && name) {
      auto reported = FindReported(name);
      if (reported != ReportedFaults.end()) ReportedFaults.erase(reported);
    }
    return material->texture;
  }
  // A file that is there but cannot be a texture says why.
  if (name && TextureFault[0] && !strcasecmp(name, TextureFaultName)) {
    if (FindReported(name) != ReportedFaults.end()) return nullptr;
    ReportedFaults.emplace_back(name);
    char head[48];
    snprintf(head, sizeof head, "%s :", name);
    AddMessageText(head, TextureFault, &ColourPaleRed);
    return nullptr;
  }
  // This line is not remembered in ReportedFaults, so a missing picture is reported at each failed
  // lookup.
  AddMessageText("Can't open :", name, &ColourPaleRed);
  return nullptr;
}

// Returns 1 with or without a device. The plate textures are not made here: their pointers are
// cleared, and EnsurePlateTexture makes each one when it is first asked for.
int CreateSpecialTextures() {
  memset(PlateSlots, 0, sizeof PlateSlots);
  memset(PlateMaterials, 0, sizeof PlateMaterials);
  memset(PlateAlphaMaterials, 0, sizeof PlateAlphaMaterials);
  memset(PlateRebuild, 0, sizeof PlateRebuild);
  // Counted before the device test, because the slots above are cleared without a device too and
  // earlier handles lapse just the same.
  ++PlateTableResets;
  if (!EngineDevice) {
    memset(FontPages, 0, sizeof FontPages);
    ClearPointers();
    LogoMaterial = nullptr;
    MenuPicture = nullptr;
    return 1;
  }
  BuildFontTextures();

  std::vector<uint8_t> white = PlainPicture(16, ColourWhite, 255), black = PlainPicture(16, ColourBlack, 255);
  Texture* plainWhite = LoadMemoryPicture("PLAIN~W", 16, white.data(), 16);
  Texture* plainBlack = LoadMemoryPicture("PLAIN~B", 16, black.data(), 16);
  // A material is made only if its texture was. The plain white texture serves two materials with
  // different flags, this one and LightMappedWhiteMaterial.
  PlainWhiteMaterial = plainWhite ? CreateMaterial(plainWhite, Use2xTex, 0, 1, 0, nullptr) : nullptr;
  PlainBlackMaterial = plainBlack ? CreateMaterial(plainBlack, Use2xTex, 0, 1, 0, nullptr) : nullptr;
  LightMappedWhiteMaterial = plainWhite ? CreateMaterial(plainWhite, 0, 1, 0, 0, nullptr) : nullptr;

  // The built-in environment map: the shine shows it until a world gives its own.
  std::vector<uint8_t> environment = SkyOverGroundPicture(32);
  DefaultEnvironmentMap = LoadMemoryPicture("ENVIRONMENT~D", 32, environment.data(), 32);
  // Has no picture of its own, only the environment map. It must come after DefaultEnvironmentMap
  // is set, as EnvironmentMapNow returns that pointer when no hook is there.
  ShineMaterial = CreateMaterial(nullptr, 0, 1, 0, 0, EnvironmentMapNow());
  std::vector<uint8_t> sky = DefaultSkyPicture(64);
  Texture* skyTexture = LoadMemoryPicture("SKY~D", 64, sky.data(), 64);
  DefaultSkyMaterial = skyTexture ? CreateMaterial(skyTexture, 0, 0, 1, 0, nullptr) : nullptr;

  for (int i = 0; i < 4; ++i) {
    char name[16];
    snprintf(name, sizeof name, "LEAF%dATEST", i);
    LeafMaterials[i] = EffectMaterial(name, Use2xTex);
  }
  RaceLineMaterial = EffectMaterial("RACELINEALPHA", 0);
  TyreMaterial = EffectMaterial("TYRE", 0);
  DustMaterial = EffectMaterial("DUSTALPHA", 0);
  ButtMaterial = EffectMaterial("BUTTALPHA", 0);
  SmallBallMaterial = EffectMaterial("SMLBALPHA", 0);
  // The cars' glow and their shared light.
  DefaultGlowMaterial = PlainWhiteMaterial;
  SharedLightMaterial = EffectMaterial("GLOWALPHA", 0);

  // A logo that still has its picture is kept; it is loaded only when the material, its texture or
  // the device texture is gone.
  if (!LogoMaterial || !LogoMaterial->texture || !LogoMaterial->texture->texture) LoadLogoTexture();
  // Works from MenuPictureName, which outlives the pointers, so the menu picture comes back after
  // a reset; with no name it does nothing.
  ReloadBackgroundPicture();

  MirrorTexture = FindOrCreateTarget("MIRROR~T");
  if (MirrorTexture) {
    MirrorMaterial = CreateMaterial(MirrorTexture, 0, 0, 1, 0, nullptr);
    // A target found in the cache still holds whatever was last drawn into it, so it starts again
    // from black.
    ClearMirrorToBlack();
  } else {
    MirrorMaterial = nullptr;
    LogLine("TEX : could not create mirror");
  }
  for (int i = 0; i < 3; ++i) {
    ClockTextures[i] = FindOrCreateTarget(CLOCK_NAMES[i]);
    // A clock whose target failed keeps a null material, and FindSpecialTexture then returns that
    // null for its name.
    ClockMaterials[i] = ClockTextures[i] ? CreateMaterial(ClockTextures[i], Use2xTex, 0, 1, 0, nullptr) : nullptr;
  }
  ClearClockTextures();
  BlockSurfIndex = 0;
  return 1;
}

Material* FindSpecialTexture(const char* name) {
  if (!name) return nullptr;
  if (!strcasecmp(name, "s_plate")) {
    // The plate names stand for texture 0, whose materials may not exist yet, so they are made
    // first. The mirror and the clocks need no such step, as CreateSpecialTextures made them.
    EnsurePlateTexture(0);
    return PlateMaterials[0];
  }
  if (!strcasecmp(name, "s_plate_atest")) {
    EnsurePlateTexture(0);
    return PlateAlphaMaterials[0];
  }
  if (!strcasecmp(name, "s_mirr")) return MirrorMaterial;
  if (!strcasecmp(name, "s_clock")) return ClockMaterials[0];
  if (!strcasecmp(name, "s_clock_white")) return ClockMaterials[1];
  if (!strcasecmp(name, "s_clock_formula")) return ClockMaterials[2];
  Material* m = GetMaterial(name, 0, 0, 1, 0, nullptr);
  // Only reports a picture that did not load; the material is returned either way.
  CheckTextureLoaded(m, name);
  return m;
}

// ---- number plates

void EnsurePlateTexture(int t) {
  // Makes both materials of a texture once; a number out of range, a texture already made or a
  // missing device changes nothing.
  if (t < 0 || t >= PLATE_TEXTURES || PlateMaterials[t] || !EngineDevice) return;
  char name[32], alphaName[32];
  snprintf(name, sizeof name, "PLATE~%d", t);
  snprintf(alphaName, sizeof alphaName, "PLATE~%dATEST", t);
  std::vector<uint8_t> white = PlainPicture(16, ColourWhite, 255), black = PlainPicture(16, ColourBlack, 255);
  Texture* plain = LoadMemoryPicture(name, 16, white.data(), 16);
  Texture* alpha = LoadMemoryPicture(alphaName, 16, black.data(), 16);
  // With either texture missing neither material is set, so a later call tries again.
  if (!plain || !alpha) return;
  Texture* environment = EnvironmentMapNow();
  PlateMaterials[t] = CreateMaterial(plain, Use2xTex, 1, 0, 0, environment);
  PlateAlphaMaterials[t] = CreateMaterial(alpha, Use2xTex, 1, 0, 0, environment);
}

int GetPlateHandle(const char* text) {
  // Padded with zeros so that all 8 bytes can be compared. A text of 8 or more characters fills
  // the key without an end zero: ABCDEFGHIJ becomes ABCDEFGH.
  char key[PLATE_TEXT_LENGTH] = {};
  if (text)
    for (int i = 0; i < PLATE_TEXT_LENGTH && text[i]; ++i) key[i] = text[i];
  for (int i = 0; i < PLATE_SLOTS; ++i) {
    // A freed slot keeps its text, and its picture, until it is reused.
    if (!memcmp(PlateSlots[i].text, key, PLATE_TEXT_LENGTH)) {
      // The text is unchanged, so no rebuild is asked for. An empty text matches any slot still
      // zeroed from the last clearing, which is slot 0 right after it.
      EnsurePlateTexture(i / 4);
      ++PlateSlots[i].references;
      return i;
    }
  }
  // Reached only when no slot has this text, so the first slot without references may be
  // overwritten. Looking for a match first keeps equal texts in one slot.
  for (int i = 0; i < PLATE_SLOTS; ++i) {
    if (PlateSlots[i].references != 0) continue;
    EnsurePlateTexture(i / 4);
    // The mark covers the whole texture, so its three neighbours are drawn again from their stored
    // texts: claiming slot 6 redraws slots 4 to 7.
    PlateRebuild[i / 4] = 1;
    memcpy(PlateSlots[i].text, key, PLATE_TEXT_LENGTH);
    PlateSlots[i].references = 1;
    return i;
  }
  AddErrorMessage("GetPlateHandle failed");
  EnsurePlateTexture(0);
  // The count goes up for the shared fall-back too, so the caller's later release balances it.
  ++PlateSlots[0].references;
  return 0;
}

void ReleasePlateHandle(int slot) {
  if (slot < 0 || slot >= PLATE_SLOTS || PlateSlots[slot].references <= 0) {
    AddErrorMessage("ReleasePlateHandle failed");
    return;
  }
  // At zero the slot becomes free for another text but keeps its own, so asking for the same text
  // again finds it without a redraw. A handle from before a table clearing must not be released,
  // as the count may now belong to someone else.
  --PlateSlots[slot].references;
}

void DrawPlateSurface(int t, uint16_t* surface) {
  // The text and fill code draws through globals, which are pointed at the caller's surface here
  // and restored at the end. Any early return added between must restore them too. The surface
  // needs 512 x 512 entries, and t must be a valid texture number, as it is not checked here.
  const int savedWidth = RenderWidth, savedHeight = RenderHeight;
  const float savedScale = TextScale;
  uint8_t* savedPixels = SoftSurfacePixels;
  const int savedPitch = SoftSurfacePitch, savedTop = FillRowTop, savedBottom = FillRowBottom;
  RenderWidth = RenderHeight = PLATE_SIDE;
  // The plate's measure and its drawing must agree: no interface scale.
  TextScale = 1.0f;
  SoftSurfacePixels = (uint8_t*)surface;
  // In bytes: 512 pixels of 2 bytes make 1024.
  SoftSurfacePitch = PLATE_SIDE * 2;
  // The whole surface is opened for the white clear; the loop then narrows the rows to one plate
  // at a time.
  FillRowTop = 0;
  FillRowBottom = PLATE_SIDE;
  ClearSurface16(PackColour16(255, 255, 255));
  for (int k = 0; k < 4; ++k) {
    const PlateSlot& slot = PlateSlots[t * 4 + k];
    // One byte longer than the slot's text, which has no end zero when it uses all 8 characters.
    char text[PLATE_TEXT_LENGTH + 1] = {};
    memcpy(text, slot.text, PLATE_TEXT_LENGTH);
    // Sets the fill rows to this plate's own band, so that its glyphs stay off its neighbours:
    // plate 2 gets 256 and 383.
    FillRowTop = PLATE_ROWS * k;
    FillRowBottom = PLATE_ROWS * k + PLATE_ROWS - 1;
    float size = PLATE_SIZE;
    float w = TextWidth(text, PLATE_SIZE, 0);
    if (w > PLATE_WIDEST) {
      // Scales height and width alike until the text just fits: a measured width of 2.5 gives 1.9
      // * 0.453125 / 2.5, about 0.344.
      size = PLATE_WIDEST * PLATE_SIZE / w;
      w = PLATE_WIDEST;
    }
    // Centres the text about 0. The step of 0.5 matches 128 of 512 rows on a surface 2 units high,
    // so the four plates start at -0.93, -0.43, 0.07 and 0.57.
    float x = -w / 2.0f, y = -0.93f + 0.5f * (float)k;
    uint16_t colour = PackColour16(0, 0, 0);
    TextWalk walk;
    BeginTextWalk(&walk, text, 0);
    TextItem item;
    for (NextTextItem(&walk, &item); item.kind != TI_END; NextTextItem(&walk, &item)) {
      if (item.kind == TI_COLOUR) {
        int c = item.colour;
        // Bits 0, 1 and 2 switch red, green and blue fully on: colour 3 gives yellow, colour 5
        // magenta. It holds until the next colour or restore item.
        colour = PackColour16((c & 1) ? 255 : 0, (c & 2) ? 255 : 0, (c & 4) ? 255 : 0);
        continue;
      }
      if (item.kind == TI_RESTORE) {
        colour = PackColour16(0, 0, 0);
        continue;
      }
      if (item.kind != TI_GLYPH) continue;
      const Glyph& g = Glyphs[item.entry->glyph];
      RasteriseGlyph(&g, x, y, size, size, colour);
      // The accent goes at the same x as its letter, so it must be drawn before x moves on. A
      // raised one gets a smaller y, which is nearer the top.
      if (item.entry->accent)
        RasteriseGlyph(&Glyphs[item.entry->accent], x, item.entry->raised ? y - PLATE_ACCENT_RAISE : y, size, size,
                       colour);
      // Uses the size after any narrowing; the unnarrowed one would carry a long text past the
      // right edge.
      x += (g.advance + 0.65f) * size / GLYPH_FULL_WIDTH;
    }
  }
  RenderWidth = savedWidth;
  RenderHeight = savedHeight;
  TextScale = savedScale;
  // Also stops the fill code from pointing at the caller's buffer, which RenderPendingNumberPlates
  // frees soon after.
  SoftSurfacePixels = savedPixels;
  SoftSurfacePitch = savedPitch;
  FillRowTop = savedTop;
  FillRowBottom = savedBottom;
}

void RenderPendingNumberPlates() {
  if (!EngineDevice) return;
  for (int t = 0; t < PLATE_TEXTURES; ++t) {
    if (!PlateRebuild[t]) continue;
    PlateRebuild[t] = 0;
    // Needed although GetPlateHandle asks for the texture too: a slot claimed while there was no
    // device left the material null.
    EnsurePlateTexture(t);
    if (!PlateMaterials[t]) continue;
    // On the heap for its size: 512 x 512 x 2 bytes is 512 KB, and the texels below take twice
    // that.
    std::unique_ptr<uint16_t[]> surface(new uint16_t[PLATE_SIDE * PLATE_SIDE]);
    DrawPlateSurface(t, surface.get());
    // The pixels come back as the filler packed them.
    std::vector<uint8_t> texels((size_t)PLATE_SIDE * PLATE_SIDE * 4);
    for (int i = 0; i < PLATE_SIDE * PLATE_SIDE; ++i) {
      int r, g, b;
      if (Config.rgbType == 1) UnpackColour555(surface[i], &r, &g, &b);
      else UnpackColour565(surface[i], &r, &g, &b);
      texels[4 * (size_t)i] = (uint8_t)r;
      texels[4 * (size_t)i + 1] = (uint8_t)g;
      texels[4 * (size_t)i + 2] = (uint8_t)b;
      texels[4 * (size_t)i + 3] = 255;
    }
    char name[32], alphaName[32];
    snprintf(name, sizeof name, "PLATE~%d", t);
    snprintf(alphaName, sizeof alphaName, "PLATE~%dATEST", t);
    // Into the same texture records: the materials stay as they are.
    LoadMemoryPicture(name, PLATE_SIDE, texels.data(), 128);
    // Turns the same texels into the alpha-tested picture, so the plain one has to be loaded
    // first. Every texel becomes white and its alpha 255 minus the old red: black lettering gives
    // 255, the white ground 0.
    for (size_t i = 0; i < texels.size(); i += 4) {
      // Read before the next line overwrites it with 255.
      int red = texels[i];
      texels[i] = texels[i + 1] = texels[i + 2] = 255;
      texels[i + 3] = (uint8_t)(255 - red);
    }
    LoadMemoryPicture(alphaName, PLATE_SIDE, texels.data(), 128);
  }
}

// ---- render targets

void ClearMirrorTexture(uint32_t colour) {
  if (RunModeWithoutGraphics()) return;
  ClearTarget(MirrorTexture, colour);
}

void ClearMirrorToBlack() { ClearMirrorTexture(0xFF000000u); }

void ClearClockTextures() {
  if (RunModeWithoutGraphics()) return;
  // The first clock starts black, the other two white, in the order of CLOCK_NAMES.
  ClearTarget(ClockTextures[0], 0xFF000000u);
  ClearTarget(ClockTextures[1], 0xFFFFFFFFu);
  ClearTarget(ClockTextures[2], 0xFFFFFFFFu);
}

void ClearSpecialTextures() {
  if (RunModeWithoutGraphics()) return;
  ClearMirrorToBlack();
  ClearClockTextures();
  // The caller is left inside a begun scene, after the two clears have finished with their own
  // targets.
  RenderEngine::BeginScene();
}

// ---- environment, logo and menu pictures

void UpdateEnvironmentTextures() {
  if (!EngineDevice) return;
  Texture* environment = EnvironmentMapNow();
  // Materials are shared by value: the shine and the plates are found again
  // with the new map.
  ShineMaterial = CreateMaterial(nullptr, 0, 1, 0, 0, environment);
  for (int t = 0; t < PLATE_TEXTURES; ++t) {
    // Takes the texture from the old material, so the drawn plate picture is kept. The flags must
    // stay the same as in EnsurePlateTexture. A null entry is skipped and gets the current map
    // when it is made.
    if (PlateMaterials[t]) PlateMaterials[t] = CreateMaterial(PlateMaterials[t]->texture, Use2xTex, 1, 0, 0, environment);
    if (PlateAlphaMaterials[t])
      PlateAlphaMaterials[t] = CreateMaterial(PlateAlphaMaterials[t]->texture, Use2xTex, 1, 0, 0, environment);
  }
  // Comes last, so the hook finds the shine and plate materials already showing the new map.
  if (AfterEnvironmentTexturesChange) AfterEnvironmentTexturesChange();
}

int ReleaseLogo() {
  if (!LogoMaterial) return 0;
  if (LogoMaterial->texture && LogoMaterial->texture != DefaultTexture) FreeMaterial(&LogoMaterial);
  else LogoMaterial = nullptr;
  return 1;
}

void LoadLogoTexture() {
  int savedDds = TextureUseDdsFolder;
  TextureUseDdsFolder = 0;
  LogoMaterial = GetMaterial("QlogoALP24", 0, 0, 1, 0, nullptr);
  TextureUseDdsFolder = savedDds;
  CheckTextureLoaded(LogoMaterial, "QlogoALP24");
}

void SetBackgroundPicture(const char* name) {
  // The gate comes before the name is looked at, so outside the menus even a null name leaves the
  // current picture in place.
  if ((MenuPicturesAllowed && !MenuPicturesAllowed()) || RunModeWithoutGraphics()) return;
  // Repeating the current name costs nothing. A name whose picture failed is kept as well, so it
  // is not tried again here until another name or null comes between.
  if (name && MenuPictureName[0] && !strcasecmp(name, MenuPictureName)) return;
  FreeMaterial(&MenuPicture);
  MenuPictureName[0] = 0;
  MenuPictureShades.known = 0;
  if (!name) return;
  snprintf(MenuPictureName, sizeof MenuPictureName, "%s", name);
  ReloadBackgroundPicture();
}

// Returns 1 when the picture is loaded; 0 without a name or device, or when the file is missing or
// cannot be used.
int ReloadBackgroundPicture() {
  if (!MenuPictureName[0] || !EngineDevice) return 0;
  char file[160], path[192];
  snprintf(file, sizeof file, "bkg_%s.jpg", MenuPictureName);
  snprintf(path, sizeof path, "data\\pic\\%s", file);
  // A missing file ends here quietly; going on would put a message on the screen through
  // CheckTextureLoaded.
  if (!FileExists(path)) return 0;
  int savedDds = TextureUseDdsFolder, savedMips = TextureNoMips;
  TextureUseDdsFolder = 0;
  TextureNoMips = 1;
  MenuPicture = GetMaterial(file, 0, 0, 1, 0, nullptr);
  TextureUseDdsFolder = savedDds;
  TextureNoMips = savedMips;
  if (!CheckTextureLoaded(MenuPicture, file)) {
    // Nothing behind the menus rather than the default texture.
    MenuPicture = nullptr;
    MenuPictureShades.known = 0;
    return 0;
  }
  // The shades from a small copy: a picture of up to 2048 texels a side is
  // decoded at an eighth or less of its size.
  std::vector<uint8_t> texels;
  int w = 0, h = 0;
  // A picture that cannot be read for its shades is still shown and still counts as loaded; only
  // the shades are marked unknown.
  if (ReadJpegTexels(path, 256, &texels, &w, &h)) MeasureMenuPictureShades(texels.data(), w, h, &MenuPictureShades);
  else MenuPictureShades.known = 0;
  return 1;
}

void MeasureMenuPictureShades(const uint8_t* rgba, int width, int height, MenuPictureShadesRecord* out) {
  // Known is 0 from here until the grid is complete, so bad input leaves the record marked as
  // having no shades.
  out->known = 0;
  if (!rgba || width <= 0 || height <= 0) return;
  for (int row = 0; row < MENU_SHADE_CELLS; ++row)
    for (int column = 0; column < MENU_SHADE_CELLS; ++column) {
      // Each cell takes the texels it covers, at least one.
      const int x1 = column * width / MENU_SHADE_CELLS, y1 = row * height / MENU_SHADE_CELLS;
      const int x2 = std::max(x1 + 1, (column + 1) * width / MENU_SHADE_CELLS);
      const int y2 = std::max(y1 + 1, (row + 1) * height / MENU_SHADE_CELLS);
      // Each starts at the far end of the 0 to 1 range, so the cell's first texel sets both.
      float darkest = 1.0f, lightest = 0.0f;
      for (int y = y1; y < y2 && y < height; ++y)
        for (int x = x1; x < x2 && x < width; ++x) {
          const uint8_t* p = &rgba[((size_t)y * (size_t)width + (size_t)x) * 4];
          const float l = RelativeLuminance(p[0], p[1], p[2]);
          darkest = std::min(darkest, l);
          lightest = std::max(lightest, l);
        }
      out->darkest[row][column] = darkest;
      out->lightest[row][column] = lightest;
    }
  out->known = 1;
}

int NoteModelMaterial(Material* material) {
  // Tested before the search, so once the list is full the answer is 0 even for a material already
  // noted.
  if (ModelMaterialCount >= MODEL_MATERIAL_LIMIT) return 0;
  for (int i = 0; i < ModelMaterialCount; ++i)
    if (ModelMaterials[i] == material) return i;
  ModelMaterials[ModelMaterialCount] = material;
  // Returns the index just filled and then raises the count: the first material gets 0.
  return ModelMaterialCount++;
}
