// Track textures and the texture lookup every model binds its surfaces with.
#pragma once
#include <cstdint>

#include "world/tracktexture.h"

struct Material;
struct Texture;

// Find-only mode (the car-part loader): only materials already made are
// taken; TextureMissing is set when one was not there.
extern int TextureFindOnly;
extern int TextureMissing;

// The material for a texture name: kind 0 interface, 1 opaque, 2 alpha
// tested; the special names (s_plate, s_plate_atest, s_mirr, s_clock,
// s_clock_white, s_clock_formula, s_sky) give the special textures;
// *skyFlag is set for the sky. Without graphics (run modes 2 and 3) the
// answer is FIND_TEXTURE_NO_GRAPHICS: null, which every binder already
// takes as "no material", rather than a marker pointer a drawer might use.
#define FIND_TEXTURE_NO_GRAPHICS ((Material*)nullptr)
Material* FindTexture(const char* name, int kind, int environmentMapped, int plateIndex, uint8_t* skyFlag);
// The material of a surface without a picture. (The engine's own default
// material is the global DefaultMaterial.)
Material* DefaultMaterialFor(int kind, int environmentMapped);

// The current environment texture: the light scheme's own picture when the
// world has one, else the built-in default (null without graphics).
Texture* GetEnvironmentMap();

// Small counted lists of 32-bit values.
int IntListFindOrAdd(int* count, int32_t* list, int32_t value);
void IntListMoveToFront(int* count, int32_t* list, int32_t value);
