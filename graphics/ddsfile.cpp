// DDS reading and writing, and the DXT1 and DXT3 codecs.
#include "graphics/ddsfile.h"

#include <algorithm>
#include <cstring>

#include "platform/graphicsdevice.h"

namespace {

// Flag bits of the DDS header. DDSCAPS2_ALLFACES is the six face bits, 0x400 to 0x8000, together.
enum : uint32_t {
  DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PIXELFORMAT = 0x1000, DDSD_MIPMAPCOUNT = 0x20000,
  DDSD_LINEARSIZE = 0x80000, DDPF_ALPHAPIXELS = 0x1, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40, DDSCAPS_TEXTURE = 0x1000,
  DDSCAPS_COMPLEX = 0x8, DDSCAPS_MIPMAP = 0x400000, DDSCAPS2_CUBEMAP = 0x200, DDSCAPS2_ALLFACES = 0xFC00,
};

// Built byte by byte, so neither the alignment of p nor the byte order of the machine matters.
uint32_t Get32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
// Overwrites in place: out must already reach at + 4 bytes.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + (size_t)i] = (uint8_t)(v >> (8 * i));
}

struct MaskFormat {
  uint32_t format, bits, r, g, b, a;
};
// Used in both directions: ReadDds finds the format from bit count and masks, WriteDds the masks
// from the format. A format added here is therefore read and written alike.
const MaskFormat MaskFormats[] = {
    {FMT_A8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, {FMT_X8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {FMT_R5G6B5, 16, 0xF800, 0x7E0, 0x1F, 0},               {FMT_A1R5G5B5, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {FMT_A4R4G4B4, 16, 0xF00, 0xF0, 0xF, 0xF000},
};

// Drops the low bits: 255, 128, 0 gives 31, 32, 0, packed as 0xFC00.
uint16_t To565(const uint8_t* c) { return (uint16_t)(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3)); }
// Repeats the top bits in the freed low ones so that full scale returns to full scale: 31 becomes
// 248 + 7 = 255. A middle value can shift a little, as green 128 is stored as 32 and comes back as
// 130.
void From565(uint16_t v, uint8_t* c) {
  int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  c[0] = (uint8_t)((r << 3) | (r >> 2));
  c[1] = (uint8_t)((g << 2) | (g >> 4));
  c[2] = (uint8_t)((b << 3) | (b >> 2));
  c[3] = 255;
}

// One colour block: endpoints from the extremes of the block's luminance,
// each texel the nearest of the four colours (three and transparent in DXT1
// when a texel has alpha below 128).
void EncodeColourBlock(const uint8_t texels[16][4], bool allowTransparent, uint8_t* out) {
  bool transparent = false;
  // Both indices start at texel 0, so a block with only transparent texels still has valid
  // endpoints; all its indices become 3 and the endpoint colours are not seen.
  int lo = 0, hi = 0, loL = 1 << 30, hiL = -1;
  for (int i = 0; i < 16; ++i) {
    if (allowTransparent && texels[i][3] < 128) {
      transparent = true;
      continue;
    }
    // Green weighs most and blue least. Transparent texels were skipped above, so their hidden
    // colour cannot stretch the endpoints.
    int l = texels[i][0] * 3 + texels[i][1] * 6 + texels[i][2];
    if (l < loL) loL = l, lo = i;
    if (l > hiL) hiL = l, hi = i;
  }
  uint16_t c0 = To565(texels[hi]), c1 = To565(texels[lo]);
  // In DXT1 the order of the endpoints selects the palette: c0 > c1 means four colours, c0 <= c1
  // three and a transparent one. The brighter texel need not have the larger 565 value: pure green
  // is 0x07E0 and pure red 0xF800, so an opaque block of these two is swapped.
  if (transparent) {
    if (c0 > c1) std::swap(c0, c1);
  } else if (c0 < c1) {
    std::swap(c0, c1);
  } else if (c0 == c1) {
    // A block of one colour must still have c0 > c1 to stay in four-colour mode. Lowering c1
    // leaves c0 exact; black cannot go lower, so c0 becomes 1 and the texels choose c1.
    if (c1 > 0) --c1; else ++c0;
  }
  uint8_t palette[4][4];
  From565(c0, palette[0]);
  From565(c1, palette[1]);
  for (int k = 0; k < 3; ++k) {
    if (c0 > c1) {
      palette[2][k] = (uint8_t)((2 * palette[0][k] + palette[1][k]) / 3);
      palette[3][k] = (uint8_t)((palette[0][k] + 2 * palette[1][k]) / 3);
    } else {
      palette[2][k] = (uint8_t)((palette[0][k] + palette[1][k]) / 2);
      palette[3][k] = 0;
    }
  }
  uint32_t indices = 0;
  for (int i = 0; i < 16; ++i) {
    int best = 0;
    if (c0 <= c1 && texels[i][3] < 128 && allowTransparent) {
      best = 3;
    } else {
      int bestError = 1 << 30;
      // Entry 3 is left out in three-colour mode, since an opaque dark texel choosing it would
      // turn transparent. On equal error the lower index wins.
      for (int p = 0; p < (c0 > c1 ? 4 : 3); ++p) {
        int e = 0;
        for (int k = 0; k < 3; ++k) e += (palette[p][k] - texels[i][k]) * (palette[p][k] - texels[i][k]);
        if (e < bestError) bestError = e, best = p;
      }
    }
    // Two bits per texel, texel 0 in the lowest; DecodeColourBlock unpacks them in the same order.
    indices |= (uint32_t)best << (2 * i);
  }
  out[0] = (uint8_t)c0;
  out[1] = (uint8_t)(c0 >> 8);
  out[2] = (uint8_t)c1;
  out[3] = (uint8_t)(c1 >> 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = (uint8_t)(indices >> (8 * i));
}

// A DXT3 block always uses the four-colour palette, whatever the order of its endpoints; only DXT1
// gives the order a meaning. The alpha set here is provisional for DXT3, where DecodeDxt replaces
// it.
void DecodeColourBlock(const uint8_t* in, bool dxt1, uint8_t texels[16][4]) {
  uint16_t c0 = (uint16_t)(in[0] | in[1] << 8), c1 = (uint16_t)(in[2] | in[3] << 8);
  uint8_t palette[4][4];
  From565(c0, palette[0]);
  From565(c1, palette[1]);
  // From565 sets alpha on the two endpoints only.
  palette[2][3] = palette[3][3] = 255;
  for (int k = 0; k < 3; ++k) {
    if (c0 > c1 || !dxt1) {
      palette[2][k] = (uint8_t)((2 * palette[0][k] + palette[1][k]) / 3);
      palette[3][k] = (uint8_t)((palette[0][k] + 2 * palette[1][k]) / 3);
    } else {
      palette[2][k] = (uint8_t)((palette[0][k] + palette[1][k]) / 2);
      palette[3][k] = 0;
    }
  }
  if (dxt1 && c0 <= c1) palette[3][3] = 0;
  uint32_t indices = Get32(in + 4);
  for (int i = 0; i < 16; ++i) memcpy(texels[i], palette[(indices >> (2 * i)) & 3], 4);
}

}  // namespace

// Input is tightly packed, four bytes per texel, and both sides must be at least 1. Blocks go out
// row by row, 8 bytes each for DXT1 and 16 for DXT3, where the alpha half comes first.
std::vector<uint8_t> EncodeDxt(const uint8_t* rgba, int width, int height, bool dxt3) {
  int bw = std::max(1, (width + 3) / 4), bh = std::max(1, (height + 3) / 4);
  std::vector<uint8_t> out((size_t)(bw * bh * (dxt3 ? 16 : 8)));
  uint8_t* o = out.data();
  for (int by = 0; by < bh; ++by)
    for (int bx = 0; bx < bw; ++bx) {
      uint8_t texels[16][4];
      for (int i = 0; i < 16; ++i) {
        // Texels past the edge repeat the last column or row. At width 5 the second block reads
        // column 4 four times, so the padding brings no foreign colour into the endpoints.
        int x = std::min(bx * 4 + i % 4, width - 1), y = std::min(by * 4 + i / 4, height - 1);
        memcpy(texels[i], rgba + ((size_t)y * (size_t)width + (size_t)x) * 4, 4);
      }
      // Four bits of alpha per texel, the even texel in the low half of the byte. Colour is then
      // encoded without the transparent entry, which DXT3 does not have.
      if (dxt3) {
        for (int i = 0; i < 8; ++i)
          o[i] = (uint8_t)((texels[2 * i][3] >> 4) | ((texels[2 * i + 1][3] >> 4) << 4));
        EncodeColourBlock(texels, false, o + 8);
        o += 16;
      } else {
        EncodeColourBlock(texels, true, o);
        o += 8;
      }
    }
  return out;
}

// The caller must supply all the blocks, partial ones at the edges included; their number follows
// from the rounded-up size and is not checked here.
std::vector<uint8_t> DecodeDxt(const uint8_t* blocks, int width, int height, bool dxt3) {
  std::vector<uint8_t> out((size_t)width * (size_t)height * 4);
  int bw = std::max(1, (width + 3) / 4), bh = std::max(1, (height + 3) / 4);
  const uint8_t* in = blocks;
  for (int by = 0; by < bh; ++by)
    for (int bx = 0; bx < bw; ++bx) {
      uint8_t texels[16][4];
      DecodeColourBlock(dxt3 ? in + 8 : in, !dxt3, texels);
      if (dxt3)
        for (int i = 0; i < 16; ++i) {
          int a = (in[i / 2] >> (4 * (i & 1))) & 15;
          // 17 spreads 0-15 over 0-255 exactly: 15 gives 255 and 8 gives 136.
          texels[i][3] = (uint8_t)(a * 17);
        }
      for (int i = 0; i < 16; ++i) {
        int x = bx * 4 + i % 4, y = by * 4 + i / 4;
        // Drops the padding texels of edge blocks, which lie outside the image.
        if (x < width && y < height) memcpy(&out[((size_t)y * (size_t)width + (size_t)x) * 4], texels[i], 4);
      }
      in += dxt3 ? 16 : 8;
    }
  return out;
}

// 128 bytes are the 4-byte mark and the 124-byte header. The values are handed back unjudged;
// ReadDds does the checks on header size and dimensions.
int ReadDdsHeader(const uint8_t* bytes, size_t size, uint32_t* headerSize, int* width, int* height) {
  if (size < 128 || memcmp(bytes, "DDS ", 4) != 0) return 0;
  *headerSize = Get32(bytes + 4);
  *height = (int)Get32(bytes + 12);
  *width = (int)Get32(bytes + 16);
  return 1;
}

int ReadDds(const uint8_t* bytes, size_t size, DdsImage* out) {
  uint32_t headerSize;
  int width, height;
  if (!ReadDdsHeader(bytes, size, &headerSize, &width, &height) || headerSize != 124) return 0;
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return 0;
  const uint8_t* pf = bytes + 76;
  uint32_t pfFlags = Get32(pf + 4), fourCC = Get32(pf + 8);
  uint32_t format = FMT_UNKNOWN;
  if (pfFlags & DDPF_FOURCC) {
    if (fourCC == FMT_DXT1 || fourCC == FMT_DXT3) format = fourCC;
  } else {
    // The alpha mask counts only when the flag says there is alpha; this tells A8R8G8B8 from
    // X8R8G8B8, whose other masks are equal.
    for (const MaskFormat& m : MaskFormats)
      if (Get32(pf + 12) == m.bits && Get32(pf + 16) == m.r && Get32(pf + 20) == m.g && Get32(pf + 24) == m.b &&
          ((pfFlags & DDPF_ALPHAPIXELS) ? Get32(pf + 28) : 0u) == m.a)
        format = m.format;
  }
  if (format == FMT_UNKNOWN) return 0;
  int levels = (Get32(bytes + 8) & DDSD_MIPMAPCOUNT) ? (int)Get32(bytes + 28) : 1;
  int full = 1;
  // Length of a chain down to 1 x 1, by the longer side: 256 x 64 gives 9. A larger count in the
  // file is refused, while a count of 0 is taken as 1.
  for (int s = std::max(width, height); s > 1; s >>= 1) ++full;
  if (levels < 1) levels = 1;
  if (levels > full) return 0;
  uint32_t caps2 = Get32(bytes + 112);
  int cube = (caps2 & DDSCAPS2_CUBEMAP) ? 1 : 0;
  // A cube map needs all six faces, and they must be square.
  if (cube && ((caps2 & DDSCAPS2_ALLFACES) != DDSCAPS2_ALLFACES || width != height)) return 0;
  out->format = format;
  out->width = width;
  out->height = height;
  out->levels = levels;
  out->cube = cube;
  out->data.clear();
  size_t at = 128;
  // Each face is stored with its whole mipmap chain before the next face begins, so level l of
  // face f is data[f * levels + l].
  for (int face = 0; face < (cube ? 6 : 1); ++face) {
    int w = width, h = height;
    for (int level = 0; level < levels; ++level) {
      size_t n = (size_t)GfxLevelSize(format, w, h);
      // The description in out is already set by now and earlier levels may be stored, so after a
      // 0 the contents of out must not be used.
      if (at + n > size) return 0;
      out->data.emplace_back(bytes + at, bytes + at + n);
      at += n;
      w = std::max(1, w / 2);
      h = std::max(1, h / 2);
    }
  }
  return 1;
}

std::vector<uint8_t> WriteDds(const DdsImage& image) {
  // Fields not written below stay zero.
  std::vector<uint8_t> out(128, 0);
  memcpy(out.data(), "DDS ", 4);
  bool compressed = image.format == FMT_DXT1 || image.format == FMT_DXT3;
  Put32(out, 4, 124);
  Put32(out, 8, DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_MIPMAPCOUNT |
                    (compressed ? DDSD_LINEARSIZE : 0u));
  Put32(out, 12, (uint32_t)image.height);
  Put32(out, 16, (uint32_t)image.width);
  // The same field holds the byte size of the top level for compressed formats and the bytes per
  // row for the others, which is why DDSD_LINEARSIZE is set only for the former.
  Put32(out, 20, compressed ? (uint32_t)GfxLevelSize(image.format, image.width, image.height)
                            : (uint32_t)GfxLevelPitch(image.format, image.width));
  Put32(out, 28, (uint32_t)image.levels);
  Put32(out, 76, 32);
  if (compressed) {
    Put32(out, 80, DDPF_FOURCC);
    Put32(out, 84, image.format);
  } else {
    for (const MaskFormat& m : MaskFormats) {
      if (m.format != image.format) continue;
      Put32(out, 80, DDPF_RGB | (m.a ? DDPF_ALPHAPIXELS : 0u));
      Put32(out, 88, m.bits);
      Put32(out, 92, m.r);
      Put32(out, 96, m.g);
      Put32(out, 100, m.b);
      Put32(out, 104, m.a);
    }
  }
  Put32(out, 108, DDSCAPS_TEXTURE | (image.levels > 1 || image.cube ? DDSCAPS_COMPLEX : 0u) |
                      (image.levels > 1 ? DDSCAPS_MIPMAP : 0u));
  Put32(out, 112, image.cube ? DDSCAPS2_CUBEMAP | DDSCAPS2_ALLFACES : 0u);
  // Levels are appended as they stand, so data must be in the order ReadDds leaves it and agree
  // with levels and cube, which the header has already announced.
  for (const auto& level : image.data) out.insert(out.end(), level.begin(), level.end());
  return out;
}
