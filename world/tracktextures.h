// Track textures and the texture lookup every model binds its surfaces with.
#pragma once
#include <cstdint>

struct Material;
struct Texture;

// Set by a caller around one lookup that must run under the texture
// loader's lock (a model-specific texture that the loader may be reading).
extern int FindTextureUnderLock;

// The material for a texture name: kind 0 interface, 1 opaque, 2 alpha
// tested; the special names (s_plate, s_mirr, s_clock, s_sky and the rest)
// give the special textures; *skyFlag is set for sky textures. Null when
// graphics are off.
Material* FindTexture(const char* name, int kind, int environmentMapped, int plateIndex, uint8_t* skyFlag);

// The current environment texture: the light scheme's own picture once the
// world gives one, else the built-in default (null without graphics).
Texture* GetEnvironmentMap();
