// Engine textures: one cache keyed by name without case; the loaders of the
// program's .raw images, their .dds copies, JPEG and DDS files; blank
// textures and render targets; release and restore around a device reset.
// Every call here touches the device and belongs to the main thread: a worker
// that fetches a picture hands over the file, and the main thread loads it.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/graphicsdevice.h"

struct Texture {
  GfxTexture* texture;   // plain or cube; null for the default texture and blank records
  uint32_t format;
  int managed;           // survives a reset (every texture but render targets)
  int width, height;
  uint8_t average[4];    // average colour of a .raw image (red, green, blue, 0)
  int alphaRef;          // 128 for alpha-tested images, else 0
  int released;          // released for a reset, to be made again
  int renderTarget, cube;
  int levels;            // asked for at creation, -1 = the full chain
  float mipBias;         // added to "Bias Mip" when bound
  int references;
  char path[64];
  char name[32];
};

// Load options, set around loads by their owners.
extern int TexturePathMode;      // 0 data\pic, 1 car skins, 2 lesson pictures
extern int TextureUseDdsFolder;  // use and make .dds copies of .raw images
extern int TextureNoMips;        // one level only
extern int TextureCompress;      // DXT1 and DXT3 can be used
extern int MaxTextureSize;
// The memory image: when its side is not 0 the .raw loader takes it instead
// of reading files (4-byte texels red, green, blue, alpha).
extern int MemoryImageSide;
extern uint8_t* MemoryImage;


Texture* GetTexture(const char* name, uint32_t format);
Texture* FindCachedTexture(const char* name);
int ResolveTexturePath(const char* name, uint32_t format, Texture** out);
// Held around reading a downloaded skin (data\skins_x) so that the download
// worker never writes it meanwhile (set by the skin download; may be null).
extern void (*LockDownloadedSkins)();
extern void (*UnlockDownloadedSkins)();
int LoadTextureFile(const char* name, const char* path, uint32_t format, Texture** out);
// The red, green, blue, alpha texels of a JPEG file, decoded at the smallest
// scale (a half, quarter or eighth at most) whose sides fit maxSide; 0 when
// it is missing or cannot be decoded.
int ReadJpegTexels(const char* path, int maxSide, std::vector<uint8_t>* rgba, int* width, int* height);
// Why the last texture that failed to load could not be made from a file
// that is there (too large, undecodable): its name and the reason; both
// empty when the last failure was a missing file.
extern char TextureFaultName[32];
extern char TextureFault[96];
int LoadRawImage(uint8_t** image, const char* path, int* side, int* alphaBits, int* alphaTested, int* singleLevel,
                 int maxSide, int halfSize, uint8_t average[4]);
// The average colour a .raw picture's texture keeps (Texture::average): each
// channel's whole-number mean over the side x side red, green, blue texels;
// alpha 0. The sky's average stands for the sky's light.
void RawPictureAverage(const uint8_t* rgb, int side, uint8_t average[4]);
int HalveImage(uint8_t* image, int side, int alphaWeighted);
void DeleteBlock(void* block);
int LoadBlankTexture(const char* name, int width, int height, uint32_t format, Texture** out, int renderTarget,
                     int levels, int cube);
void DestroyTexture(Texture* texture);
int TotalTextureBytes();
void BindTextureWithAlphaTest(Texture* texture, int stage);
int TextureCount();
// The suffix flags of a .raw name: alpha bits (0, 1, 4, 8), alpha tested,
// single level.
void RawSuffixFlags(const char* name, int* alphaBits, int* alphaTested, int* singleLevel);
