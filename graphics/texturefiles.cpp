// Texture files.
#include "graphics/engineinternal.h"
#include "graphics/texture.h"

int TexturePathMode = 0;
int TextureUseDdsFolder = 1;
int TextureNoMips = 0;
int TextureCompress = 0;
int MaxTextureSize = 4096;
int MemoryImageSide = 0;
uint8_t* MemoryImage = nullptr;

int LoadTextureFile(const char*, const char*, uint32_t, Texture** out) {
  *out = DefaultTexture;
  return -1;
}

int ResolveTexturePath(const char* name, uint32_t format, Texture** out) {
  return LoadTextureFile(name, "", format, out);
}

Texture* GetTexture(const char* name, uint32_t format) {
  Texture* t = FindCachedTexture(name);
  if (t) return t;
  ResolveTexturePath(name, format, &t);
  return t ? t : DefaultTexture;
}
