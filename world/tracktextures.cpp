#include "world/tracktextures.h"

#include "graphics/madetextures.h"

int FindTextureUnderLock = 0;

Material* FindTexture(const char* name, int kind, int environmentMapped, int plateIndex, uint8_t* skyFlag) {
  // The texture cache and the track's texture table come with the track
  // textures work: until then every lookup answers as with graphics off.
  (void)name;
  (void)kind;
  (void)environmentMapped;
  (void)plateIndex;
  (void)skyFlag;
  return nullptr;
}

Texture* GetEnvironmentMap() {
  // The light schemes' own maps come with the world's light schemes.
  return DefaultEnvironmentMap;
}
