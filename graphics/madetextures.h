// Made textures: the textures that are not plain files. Number plates drawn
// with the vector font at run time, the mirror and dashboard clocks the race
// view draws into, plain colours and the effect pictures everyone shares,
// the built-in fall-backs for the environment map and the sky, the title
// logo and the menu background picture. All are made at graphics start and
// again after every device reset.
#pragma once
#include <cstdint>

struct Material;
struct Texture;

constexpr int PLATE_SLOTS = 24;
constexpr int PLATE_TEXTURES = 6;     // four plates each
constexpr int PLATE_TEXT_LENGTH = 8;  // need not end in a zero
constexpr int MODEL_MATERIAL_LIMIT = 8;

struct PlateSlot {
  int32_t references;
  char text[PLATE_TEXT_LENGTH];
};
extern PlateSlot PlateSlots[PLATE_SLOTS];
// By plate texture: the plain and the alpha-tested material, and whether
// the picture must be drawn again.
extern Material* PlateMaterials[PLATE_TEXTURES];
extern Material* PlateAlphaMaterials[PLATE_TEXTURES];
extern int PlateRebuild[PLATE_TEXTURES];
// How many times the plate table was cleared (each device reset): a slot
// taken before the last clearing is no longer held.
extern uint32_t PlateTableResets;

// Shared materials.
extern Material *PlainWhiteMaterial, *PlainBlackMaterial, *ShineMaterial, *LightMappedWhiteMaterial;
extern Material* LeafMaterials[4];
extern Material *RaceLineMaterial, *TyreMaterial, *DustMaterial, *ButtMaterial, *SmallBallMaterial;
extern Texture* MirrorTexture;
extern Material* MirrorMaterial;
// CLOCKS~B, CLOCKS~W, CLOCKS~F.
extern Texture* ClockTextures[3];
extern Material* ClockMaterials[3];
extern Material* LogoMaterial;
// The menu background picture (null: none) and its page name.
extern Material* MenuPicture;
extern char MenuPictureName[128];
// The menu picture's shades in a grid of cells over it (row 0 at the top):
// the darkest and the lightest relative luminance in each, so that what is
// drawn over the picture can tell what lies behind it. Known is 0 while no
// picture is loaded or its file could not be read for them.
constexpr int MENU_SHADE_CELLS = 32;
struct MenuPictureShadesRecord {
  int known;
  float darkest[MENU_SHADE_CELLS][MENU_SHADE_CELLS], lightest[MENU_SHADE_CELLS][MENU_SHADE_CELLS];
};
extern MenuPictureShadesRecord MenuPictureShades;
// The shades of a picture of red, green, blue, alpha texels.
void MeasureMenuPictureShades(const uint8_t* rgba, int width, int height, MenuPictureShadesRecord* out);
// Fall-backs while no world gives its own: a sky-over-ground environment
// map, a sky picture for the dome, and the cars' glow and shared light.
extern Texture* DefaultEnvironmentMap;
extern Material* DefaultSkyMaterial;
extern Material* DefaultGlowMaterial;
extern Material* SharedLightMaterial;

// Materials noted while a model is built.
extern Material* ModelMaterials[MODEL_MATERIAL_LIMIT];
extern int ModelMaterialCount;

// Makes everything above; 1. Without a device it only clears the pointers.
int CreateSpecialTextures();
// The material of a special name (s_plate, s_plate_atest, s_mirr, s_clock,
// s_clock_white, s_clock_formula); any other name loads as a picture.
Material* FindSpecialTexture(const char* name);

// The plate slot of a text (8 characters), shared by equal texts; slot 0
// and an error line when all 24 are taken.
int GetPlateHandle(const char* text);
// A slot outside 0-23 or without references gets an error line and
// changes nothing.
void ReleasePlateHandle(int slot);
void EnsurePlateTexture(int texture);
// Draws every plate picture marked for rebuild.
void RenderPendingNumberPlates();
// Draws the four plates of one texture into a 512 x 512 16-bit surface
// (pixels packed as "RGB Type" says), as the plate picture is made.
void DrawPlateSurface(int texture, uint16_t* surface);

void ClearMirrorTexture(uint32_t colour);
void ClearMirrorToBlack();
void ClearClockTextures();
void ClearSpecialTextures();
// The material's texture when it has a picture; otherwise the message line
// "Can't open :" with the name, and null.
Texture* CheckTextureLoaded(Material* material, const char* name);
// The current environment map into the materials that show it.
// The current environment map (set by the world: its light scheme's own
// picture when it has one, else the built-in default; null without graphics).
extern Texture* (*CurrentEnvironmentMap)();
void UpdateEnvironmentTextures();
// Told after the environment map changed, for the game's own materials that
// show it (set by the helmets; may be null).
extern void (*AfterEnvironmentTexturesChange)();
// Lets the menu logo go (a race does not show it; LoadLogoTexture brings it
// back); 1 when there was one. A logo whose picture is missing has the
// default texture, and so the material of every missing picture with its
// flags: that is kept, only the logo's pointer is dropped.
int ReleaseLogo();
void LoadLogoTexture();
// The menu picture data\pic\bkg_<name>.jpg; null clears it. Only in the
// menus and where there are graphics.
void SetBackgroundPicture(const char* name);
// 1 while the program shows its menus (set by the game; null: always).
extern int (*MenuPicturesAllowed)();
int ReloadBackgroundPicture();
// The material's index in the model list; 0 when 8 are noted.
int NoteModelMaterial(Material* material);
// Forgets every pointer once the engine has freed its materials and
// textures; the menu picture's name stays, so it can be loaded again.
void ForgetMadeTextures();
// Everything back to its start (tests).
void ResetMadeTextureGlobals();
