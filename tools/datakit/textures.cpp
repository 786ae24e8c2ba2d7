// Texture pictures as DDS files, plain or cube, written through the program's
// own DDS writer and DXT encoder.
#include <cstdio>
#include <cstring>
#include <vector>

#include "graphics/ddsfile.h"
#include "graphics/texture.h"
#include "platform/graphicsdevice.h"
#include "tools/datakit/datakit.h"

namespace {

// The DXT formats go to the block encoder, with alpha for DXT3. Otherwise red and blue change
// places, since A8R8G8B8 keeps blue in its lowest byte: 10, 20, 30, 255 becomes 30, 20, 10, 255.
std::vector<uint8_t> EncodeLevel(const uint8_t* rgba, int side, uint32_t format) {
  if (format == FMT_DXT1 || format == FMT_DXT3) return EncodeDxt(rgba, side, side, format == FMT_DXT3);
  std::vector<uint8_t> out((size_t)side * (size_t)side * 4);
  for (size_t i = 0; i < out.size(); i += 4) {
    out[i] = rgba[i + 2];
    out[i + 1] = rgba[i + 1];
    out[i + 2] = rgba[i];
    out[i + 3] = rgba[i + 3];
  }
  return out;
}

}  // namespace

// The side must be a power of two. A cube needs six faces back to back in rgba. Returns 1 only
// when the whole file was written and closed.
int WriteDdsPicture(const std::string& path, int side, const uint8_t* rgba, int cube, uint32_t format, int levels) {
  if (side < 1 || (side & (side - 1)) || !rgba) return 0;
  if (format != FMT_DXT1 && format != FMT_DXT3 && format != FMT_A8R8G8B8) return 0;
  int full = 1;
  for (int s = side; s > 1; s >>= 1) ++full;
  // Zero or too many levels means the full chain, 9 for a side of 256.
  if (levels <= 0 || levels > full) levels = full;
  DdsImage image{format, side, side, levels, cube ? 1 : 0, {}};
  size_t faceBytes = (size_t)side * (size_t)side * 4;
  for (int face = 0; face < (cube ? 6 : 1); ++face) {
    // A copy, because HalveImage shrinks the texels in place.
    std::vector<uint8_t> texels(rgba + face * faceBytes, rgba + (face + 1) * faceBytes);
    int s = side;
    for (int level = 0; level < levels; ++level) {
      image.data.push_back(EncodeLevel(texels.data(), s, format));
      s = HalveImage(texels.data(), s, 1);
    }
  }
  std::vector<uint8_t> bytes = WriteDds(image);
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok ? 1 : 0;
}
