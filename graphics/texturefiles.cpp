// Texture files: names to paths, the program's headerless .raw images with
// their alpha companions, the compressed copies kept in data\dds, JPEG
// through libjpeg-turbo and DDS files. Mip levels are built here, on the
// processor, for every format.
#include <setjmp.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "core/config.h"
#include "core/log.h"
#include "core/remotename.h"
#include "graphics/ddsfile.h"
#include "graphics/engineinternal.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "platform/files.h"

// TextureUseDdsFolder, TextureCompress and MaxTextureSize are settings of the
// card (core/config.cpp).
int TexturePathMode = 0;
int TextureNoMips = 0;
int MemoryImageSide = 0;
uint8_t* MemoryImage = nullptr;

namespace {

bool ReadFile(const char* path, std::vector<uint8_t>* out) {
  FILE* f = SysOpenFile(path, "rb");
  if (!f) return false;
  out->clear();
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out->insert(out->end(), buffer, buffer + n);
  fclose(f);
  return true;
}

bool EndsWithNoCase(const char* text, const char* end) {
  size_t a = strlen(text), b = strlen(end);
  return a > b && strcasecmp(text + a - b, end) == 0;  // a name of the suffix's length alone never matches
}

uint32_t UncompressedFormat(int alphaBits) {
  switch (alphaBits) {
    case 1: return FMT_A1R5G5B5;
    case 4: return FMT_A4R4G4B4;
    case 8: return FMT_A8R8G8B8;
    default: return FMT_R5G6B5;
  }
}

void ConvertTexels(const uint8_t* rgba, int count, uint32_t format, uint8_t* out) {
  for (int i = 0; i < count; ++i) {
    const uint8_t* c = rgba + 4 * i;
    uint16_t v;
    switch (format) {
      case FMT_A8R8G8B8:
      case FMT_X8R8G8B8:
        out[4 * i] = c[2];
        out[4 * i + 1] = c[1];
        out[4 * i + 2] = c[0];
        out[4 * i + 3] = c[3];
        continue;
      case FMT_A1R5G5B5: v = (uint16_t)(((c[3] >> 7) << 15) | ((c[0] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[2] >> 3)); break;
      case FMT_A4R4G4B4: v = (uint16_t)(((c[3] >> 4) << 12) | ((c[0] >> 4) << 8) | ((c[1] >> 4) << 4) | (c[2] >> 4)); break;
      default: v = (uint16_t)(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3)); break;
    }
    out[2 * i] = (uint8_t)v;
    out[2 * i + 1] = (uint8_t)(v >> 8);
  }
}

// Halves a width x height image (either side may already be 1) from source
// into out, which may be the source itself: every output texel lies at or
// before the first of the texels it is made from, so halving in place reads
// nothing it has already written.
void HalveInto(const uint8_t* image, int w, int h, bool alphaWeighted, uint8_t* out) {
  int nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
  for (int y = 0; y < nh; ++y)
    for (int x = 0; x < nw; ++x) {
      const uint8_t* t[4];
      for (int k = 0; k < 4; ++k) {
        int sx = std::min(x * 2 + (k & 1), w - 1), sy = std::min(y * 2 + (k >> 1), h - 1);
        t[k] = &image[((size_t)sy * (size_t)w + (size_t)sx) * 4];
      }
      uint8_t o[4];
      int s = t[0][3] + t[1][3] + t[2][3] + t[3][3];
      for (int c = 0; c < 3; ++c) {
        if (alphaWeighted && s) o[c] = (uint8_t)((t[0][c] * t[0][3] + t[1][c] * t[1][3] + t[2][c] * t[2][3] + t[3][c] * t[3][3]) / s);
        else o[c] = (uint8_t)((t[0][c] + t[1][c] + t[2][c] + t[3][c]) / 4);
      }
      o[3] = (uint8_t)(s / 4);
      memcpy(&out[((size_t)y * (size_t)nw + (size_t)x) * 4], o, 4);
    }
}

std::vector<uint8_t> HalveRect(std::vector<uint8_t> image, int w, int h, bool alphaWeighted) {
  HalveInto(image.data(), w, h, alphaWeighted, image.data());
  image.resize((size_t)(w > 1 ? w / 2 : 1) * (size_t)(h > 1 ? h / 2 : 1) * 4);
  return image;
}

// Makes a texture of the format from an image, every level built here.
// Level 0 may come ready in the format (blocks of a compressed copy).
GfxTexture* BuildTexture(std::vector<uint8_t> image, int w, int h, uint32_t format, bool oneLevel, bool alphaWeighted,
                         int cube, const std::vector<uint8_t>* readyLevel0 = nullptr) {
  if (!EngineDevice) return nullptr;
  GfxTexture* t = cube ? EngineDevice->CreateCubeTexture(w, oneLevel ? 1 : 0, 0, format, POOL_MANAGED)
                       : EngineDevice->CreateTexture(w, h, oneLevel ? 1 : 0, 0, format, POOL_MANAGED);
  if (!t) return nullptr;
  for (int level = 0; level < t->LevelCount(); ++level) {
    GfxSurfaceDesc d = t->LevelDesc(level);
    std::vector<uint8_t> bytes;
    if (level == 0 && readyLevel0) bytes = *readyLevel0;
    else if (format == FMT_DXT1 || format == FMT_DXT3) bytes = EncodeDxt(image.data(), d.width, d.height, format == FMT_DXT3);
    else {
      bytes.resize((size_t)GfxLevelSize(format, d.width, d.height));
      ConvertTexels(image.data(), d.width * d.height, format, bytes.data());
    }
    for (int face = 0; face < (cube ? 6 : 1); ++face) {
      void* bits;
      int pitch;
      if (t->LockRect(face, level, &bits, &pitch, 0) != GFX_OK) continue;
      memcpy(bits, bytes.data(), std::min(bytes.size(), (size_t)GfxLevelSize(format, d.width, d.height)));
      t->UnlockRect(face, level);
    }
    if (level + 1 < t->LevelCount()) image = HalveRect(image, d.width, d.height, alphaWeighted);
  }
  return t;
}

// Texels of one DDS level as red, green, blue, alpha.
std::vector<uint8_t> DdsLevelTexels(const DdsImage& dds, int index, int w, int h) {
  const std::vector<uint8_t>& data = dds.data[(size_t)index];
  if (dds.format == FMT_DXT1 || dds.format == FMT_DXT3) return DecodeDxt(data.data(), w, h, dds.format == FMT_DXT3);
  std::vector<uint8_t> out((size_t)w * (size_t)h * 4);
  for (int i = 0; i < w * h; ++i) {
    uint8_t* o = &out[(size_t)i * 4];
    if (GfxFormatBytes(dds.format) == 4) {
      o[0] = data[(size_t)i * 4 + 2];
      o[1] = data[(size_t)i * 4 + 1];
      o[2] = data[(size_t)i * 4];
      o[3] = dds.format == FMT_X8R8G8B8 ? 255 : data[(size_t)i * 4 + 3];
      continue;
    }
    unsigned v = data[(size_t)i * 2] | data[(size_t)i * 2 + 1] << 8;
    if (dds.format == FMT_R5G6B5) o[0] = (uint8_t)((v >> 11) << 3), o[1] = (uint8_t)(((v >> 5) & 63) << 2), o[2] = (uint8_t)((v & 31) << 3), o[3] = 255;
    else if (dds.format == FMT_A1R5G5B5) o[0] = (uint8_t)(((v >> 10) & 31) << 3), o[1] = (uint8_t)(((v >> 5) & 31) << 3), o[2] = (uint8_t)((v & 31) << 3), o[3] = (v & 0x8000) ? 255 : 0;
    else o[0] = (uint8_t)(((v >> 8) & 15) * 17), o[1] = (uint8_t)(((v >> 4) & 15) * 17), o[2] = (uint8_t)((v & 15) * 17), o[3] = (uint8_t)((v >> 12) * 17);
  }
  return out;
}

// The largest side the loader ever makes a texture of: every image above it
// is refused from its header, before anything of its size is allocated.
constexpr unsigned LARGEST_JPEG_SIDE = 4096;
// What libjpeg may take while decoding one: the whole-image buffers of a
// progressive picture of the largest side in three full-size components
// (96 MB) and its working rows. Asking for more fails the decode.
constexpr long JPEG_MEMORY_BOUND = 160l << 20;

struct JpegError {
  jpeg_error_mgr manager;
  jmp_buf jump;
  const char* path;
};

// libjpeg's warnings (a cut file) and its reasons for refusing a file go to
// deb.log with the file's path.
void JpegMessage(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  info->err->format_message(info, text);
  LogPrintf("JPEG : %s : %s", ((JpegError*)info->err)->path, text);
}

void JpegFail(j_common_ptr info) {
  JpegMessage(info);
  longjmp(((JpegError*)info->err)->jump, 1);
}

// Decodes a JPEG into red, green, blue, alpha texels, at the libjpeg-turbo
// scale whose sides fit maxSide; 0 when it cannot be decoded, is larger than
// any texture, or even an eighth does not fit. The header is read before
// anything is allocated.
int DecodeJpeg(const std::vector<uint8_t>& bytes, const char* path, int maxSide, std::vector<uint8_t>* out, int* width,
               int* height) {
  jpeg_decompress_struct info;
  JpegError error;
  std::vector<uint8_t> row;  // outside the jump: a failed decode still frees it
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegFail;
  error.manager.output_message = JpegMessage;
  error.path = path;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    snprintf(TextureFault, sizeof TextureFault, "damaged picture");
    return 0;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = JPEG_MEMORY_BOUND;
  jpeg_mem_src(&info, bytes.data(), (unsigned long)bytes.size());
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return 0;
  }
  if (info.image_width > LARGEST_JPEG_SIDE || info.image_height > LARGEST_JPEG_SIDE) {
    LogPrintf("JPEG : %s : %u x %u is larger than a texture can be", path, info.image_width, info.image_height);
    snprintf(TextureFault, sizeof TextureFault, "%u x %u is larger than a texture can be", info.image_width,
             info.image_height);
    jpeg_destroy_decompress(&info);
    return 0;
  }
  int denominator = 1;
  while (denominator <= 8 && ((int)((info.image_width + denominator - 1) / denominator) > maxSide ||
                              (int)((info.image_height + denominator - 1) / denominator) > maxSide))
    denominator *= 2;
  if (denominator > 8) {
    jpeg_destroy_decompress(&info);
    snprintf(TextureFault, sizeof TextureFault, "%u x %u is larger than a texture can be", info.image_width,
             info.image_height);
    return 0;
  }
  info.scale_num = 1;
  info.scale_denom = (unsigned)denominator;
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  int w = (int)info.output_width, h = (int)info.output_height;
  row.resize((size_t)w * 3);
  out->assign((size_t)w * (size_t)h * 4, 255);
  while ((int)info.output_scanline < h) {
    int y = (int)info.output_scanline;
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    for (int x = 0; x < w; ++x) memcpy(&(*out)[((size_t)y * (size_t)w + (size_t)x) * 4], &row[(size_t)x * 3], 3);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  *width = w;
  *height = h;
  return 1;
}

void Finish(Texture* t, GfxTexture* device, uint32_t format, int w, int h, int levels, int cube) {
  if (t->texture && t->texture != device) {
    RenderEngine::UnbindTexture(t);
    t->texture->Release();
  }
  t->texture = device;
  t->format = format;
  t->width = w;
  t->height = h;
  t->levels = levels;
  t->cube = cube;
  t->managed = 1;
  t->renderTarget = 0;
  t->released = 0;
}

}  // namespace

int ReadJpegTexels(const char* path, int maxSide, std::vector<uint8_t>* rgba, int* width, int* height) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, &bytes)) return 0;
  return DecodeJpeg(bytes, path, maxSide, rgba, width, height);
}

void RawSuffixFlags(const char* name, int* alphaBits, int* alphaTested, int* singleLevel) {
  *alphaBits = 0;
  *alphaTested = 0;
  *singleLevel = 0;
  if (EndsWithNoCase(name, "ATEST.raw")) *alphaBits = 1, *alphaTested = 1;
  else if (EndsWithNoCase(name, "ALP15.raw")) *alphaBits = 1;
  else if (EndsWithNoCase(name, "ALP24.raw")) *alphaBits = 8, *singleLevel = 1;
  else if (EndsWithNoCase(name, "ALPHA.raw")) *alphaBits = 4;
}

int HalveImage(uint8_t* image, int side, int alphaWeighted) {
  if (side <= 1) return side;
  HalveInto(image, side, side, alphaWeighted != 0, image);
  return side / 2;
}

void DeleteBlock(void* block) { delete[] (uint8_t*)block; }

void RawPictureAverage(const uint8_t* rgb, int side, uint8_t average[4]) {
  const size_t texels = (size_t)side * (size_t)side;
  long sum[3] = {0, 0, 0};
  for (size_t i = 0; i < texels; ++i)
    for (int c = 0; c < 3; ++c) sum[c] += rgb[i * 3 + (size_t)c];
  for (int c = 0; c < 3; ++c) average[c] = (uint8_t)(texels ? sum[c] / (long)texels : 0);
  average[3] = 0;
}

int LoadRawImage(uint8_t** image, const char* path, int* side, int* alphaBits, int* alphaTested, int* singleLevel,
                 int maxSide, int halfSize, uint8_t average[4]) {
  *image = nullptr;
  RawSuffixFlags(path, alphaBits, alphaTested, singleLevel);
  int s = 0;
  uint8_t* texels = nullptr;
  if (MemoryImageSide) {
    // The caller keeps its image; one that must shrink is halved straight
    // out of it, so a large page never costs a second copy at full size.
    s = MemoryImageSide;
    if (s > 1 && ((halfSize && s > 16) || s > maxSide)) {
      texels = new uint8_t[(size_t)(s / 2) * (size_t)(s / 2) * 4];
      HalveInto(MemoryImage, s, s, *alphaBits != 0, texels);
      s /= 2;
      halfSize = 0;
    } else {
      texels = new uint8_t[(size_t)s * (size_t)s * 4];
      memcpy(texels, MemoryImage, (size_t)s * (size_t)s * 4);
    }
  } else {
    std::vector<uint8_t> colour, alpha;
    bool haveColour;
    if (*alphaBits) {
      if (!ReadFile(path, &alpha)) return -1;
      char colourPath[256];
      size_t n = strlen(path);
      snprintf(colourPath, sizeof colourPath, "%.*s.raw", (int)(n - 9), path);
      haveColour = ReadFile(colourPath, &colour);
    } else {
      if (!ReadFile(path, &colour)) return -1;
      haveColour = true;
    }
    size_t length = haveColour ? colour.size() : alpha.size();
    for (int p = 1; p <= 4096; p *= 2)
      if ((size_t)p * (size_t)p * (haveColour ? 3u : 1u) == length) s = p;
    if (!s || (*alphaBits && alpha.size() < (size_t)s * (size_t)s)) return -1;
    texels = new uint8_t[(size_t)s * (size_t)s * 4];
    for (size_t i = 0; i < (size_t)s * (size_t)s; ++i) {
      for (int c = 0; c < 3; ++c) texels[i * 4 + (size_t)c] = haveColour ? colour[i * 3 + (size_t)c] : 255;
      texels[i * 4 + 3] = *alphaBits ? alpha[i] : 0;
    }
    if (haveColour) {
      RawPictureAverage(colour.data(), s, average);
    } else {
      average[0] = average[1] = average[2] = 255;
      average[3] = 0;
    }
  }
  if (halfSize && s > 16) s = HalveImage(texels, s, *alphaBits != 0);
  while (s > maxSide && s > 1) s = HalveImage(texels, s, *alphaBits != 0);
  *image = texels;
  *side = s;
  return 0;
}

char TextureFaultName[32] = "";
char TextureFault[96] = "";

int LoadTextureFile(const char* name, const char* path, uint32_t format, Texture** out) {
  *out = nullptr;
  TextureFaultName[0] = TextureFault[0] = 0;
  if (!path || !*path) return -1;
  Texture* t = nullptr;
  if (LoadBlankTexture(name, 0, 0, format, &t, 0, 0, 0) != 0) return -4;
  snprintf(t->path, sizeof t->path, "%s", path);
  memset(t->average, 0, sizeof t->average);
  *out = t;

  if (strcasestr(path, ".raw")) {
    int alphaBits, alphaTested, singleLevel;
    RawSuffixFlags(path, &alphaBits, &alphaTested, &singleLevel);
    bool fileImage = MemoryImageSide == 0;
    uint32_t plain = UncompressedFormat(alphaBits);
    uint32_t packed = alphaBits == 4 || alphaBits == 8 ? FMT_DXT3 : FMT_DXT1;
    char ddsPath[96];
    snprintf(ddsPath, sizeof ddsPath, "data\\dds\\%s.dds", name);
    bool convert = false;
    if (fileImage && TextureUseDdsFolder) {
      std::vector<uint8_t> bytes;
      DdsImage dds;
      // A copy larger than any .raw image is not one of ours: make it again.
      bool ok = ReadFile(ddsPath, &bytes) && ReadDds(bytes.data(), bytes.size(), &dds) && !dds.cube &&
                dds.width <= 4096 && dds.height <= 4096;
      if (ok && Config.halfTexRes) ok = dds.width == dds.height && dds.width >= 16 && dds.width <= 4096;
      if (ok) {
        std::vector<uint8_t> texels = DdsLevelTexels(dds, 0, dds.width, dds.height);
        int side = dds.width, h = dds.height;
        if (Config.halfTexRes && side > 16) {
          texels = HalveRect(texels, side, h, alphaBits != 0);
          side /= 2;
          h /= 2;
        }
        uint32_t f = TextureCompress ? packed : plain;
        // The copy's own blocks serve as they are when nothing was halved.
        const std::vector<uint8_t>* ready = side == dds.width && dds.format == f ? &dds.data[0] : nullptr;
        GfxTexture* device = BuildTexture(texels, side, h, f, TextureNoMips != 0, alphaBits != 0, 0, ready);
        if (device) {
          Finish(t, device, f, side, h, device->LevelCount(), 0);
          t->alphaRef = alphaTested ? 128 : 0;
          return 0;
        }
      }
      convert = true;
    }
    uint8_t* image = nullptr;
    int side = 0;
    bool half = Config.halfTexRes && !(fileImage && TextureUseDdsFolder);
    if (LoadRawImage(&image, path, &side, &alphaBits, &alphaTested, &singleLevel, MaxTextureSize, half, t->average) != 0)
      return -1;
    std::vector<uint8_t> texels(image, image + (size_t)side * (size_t)side * 4);
    DeleteBlock(image);
    // An image without alpha reads alpha 0, which its own formats ignore;
    // DXT1 would take it for transparent.
    if (!alphaBits)
      for (size_t i = 3; i < texels.size(); i += 4) texels[i] = 255;
    bool oneLevel = TextureNoMips || convert || singleLevel;
    uint32_t f = plain;
    GfxTexture* device = BuildTexture(texels, side, side, f, oneLevel, alphaBits != 0, 0);
    if (!device && alphaBits == 8) {
      f = FMT_A4R4G4B4;
      device = BuildTexture(texels, side, side, f, oneLevel, true, 0);
    }
    if (!device) return -4;
    Finish(t, device, f, side, side, device->LevelCount(), 0);
    t->alphaRef = alphaTested ? 128 : 0;
    if (fileImage && TextureUseDdsFolder) {
      // The compressed copy for the next run; this run uses it too when the
      // device takes compressed textures.
      DdsImage dds{packed, side, side, 1, 0, {EncodeDxt(texels.data(), side, side, packed == FMT_DXT3)}};
      std::vector<uint8_t> bytes = WriteDds(dds);
      if (SysWriteFileAtomic(ddsPath, bytes.data(), bytes.size()) && TextureCompress) {
        GfxTexture* compressed = BuildTexture(texels, side, side, packed, TextureNoMips || singleLevel, alphaBits != 0, 0);
        if (compressed) Finish(t, compressed, packed, side, side, compressed->LevelCount(), 0);
      }
    }
    return 0;
  }

  std::vector<uint8_t> bytes;
  if (!ReadFile(path, &bytes)) return -2;
  if (strcasestr(path, ".dds")) {
    DdsImage dds;
    if (!ReadDds(bytes.data(), bytes.size(), &dds) || dds.width != dds.height) return -3;
    GfxTexture* device = EngineDevice ? EngineDevice->CreateCubeTexture(dds.width, dds.levels, 0, dds.format, POOL_MANAGED) : nullptr;
    if (!device) return -4;
    for (int face = 0; face < 6; ++face)
      for (int level = 0; level < dds.levels; ++level) {
        const std::vector<uint8_t>& data = dds.data[(size_t)((dds.cube ? face : 0) * dds.levels + level)];
        void* bits;
        int pitch;
        if (device->LockRect(face, level, &bits, &pitch, 0) != GFX_OK) continue;
        memcpy(bits, data.data(), data.size());
        device->UnlockRect(face, level);
      }
    Finish(t, device, dds.format, dds.width, dds.height, dds.levels, 1);
    return 0;
  }
  std::vector<uint8_t> texels;
  int w = 0, h = 0;
  if (!DecodeJpeg(bytes, path, MaxTextureSize, &texels, &w, &h)) {
    if (!TextureFault[0]) snprintf(TextureFault, sizeof TextureFault, "damaged picture");
    snprintf(TextureFaultName, sizeof TextureFaultName, "%s", name ? name : "");
    return -3;
  }
  uint32_t f = TextureUseDdsFolder && TextureCompress ? FMT_DXT1 : format == FMT_UNKNOWN ? FMT_X8R8G8B8 : format;
  GfxTexture* device = BuildTexture(texels, w, h, f, TextureNoMips != 0, false, 0);
  if (!device) return -4;
  Finish(t, device, f, w, h, device->LevelCount(), 0);
  return 0;
}

void (*LockDownloadedSkins)() = nullptr;
void (*UnlockDownloadedSkins)() = nullptr;

int ResolveTexturePath(const char* name, uint32_t format, Texture** out) {
  char path[64] = "";
  if (name && *name) {
    if (TexturePathMode == 1) {
      // Skin names come from other players and become file names.
      if (IsSafeRemoteName(name)) {
        snprintf(path, sizeof path, "data\\%s\\%s.jpg", "skins", name);
        FILE* f = SysOpenFile(path, "rb");
        if (f) fclose(f);
        else snprintf(path, sizeof path, "data\\%s\\%s.jpg", "skins_x", name);
      }
    } else if (TexturePathMode == 2) {
      if (IsSafeRemoteName(name)) snprintf(path, sizeof path, "data\\lesson\\%s.jpg", name);
    } else if (strchr(name, '.')) {
      snprintf(path, sizeof path, "data\\pic\\%s", name);
    } else {
      snprintf(path, sizeof path, "data\\pic\\%s.raw", name);
    }
  }
  // A downloaded skin is never read while the download worker writes it.
  bool download = strstr(path, "\\skins_x\\") != nullptr;
  if (download && LockDownloadedSkins) LockDownloadedSkins();
  int result = LoadTextureFile(name, path, format, out);
  if (download && UnlockDownloadedSkins) UnlockDownloadedSkins();
  if (result != 0) {
    // A record made for a file that failed stays out of the way: drop it
    // when it holds nothing.
    Texture* failed = *out;
    if (failed && !failed->texture && failed->name[0]) {
      DestroyTexture(failed);
      delete failed;
    }
    *out = FindCachedTexture("");
  }
  return result;
}

Texture* GetTexture(const char* name, uint32_t format) {
  Texture* t = FindCachedTexture(name);
  if (t) return t;
  ResolveTexturePath(name, format, &t);
  return t ? t : DefaultTexture;
}
