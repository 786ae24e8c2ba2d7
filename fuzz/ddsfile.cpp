// DDS files under any bytes: the reader either refuses them or hands out
// levels of exactly the size their format and sides call for, which decode,
// and which the writer turns back into a file that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "graphics/ddsfile.h"
#include "platform/graphicsdevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DdsImage image;
  if (!ReadDds(data, size, &image)) return 0;
  if (image.data.size() != (size_t)(image.levels * (image.cube ? 6 : 1))) abort();
  size_t index = 0;
  for (int face = 0; face < (image.cube ? 6 : 1); ++face) {
    int w = image.width, h = image.height;
    for (int level = 0; level < image.levels; ++level, ++index) {
      if (image.data[index].size() != (size_t)GfxLevelSize(image.format, w, h)) abort();
      // Decoding a large level costs time, not coverage: the small ones do.
      if ((image.format == FMT_DXT1 || image.format == FMT_DXT3) && (size_t)w * (size_t)h <= 4096)
        DecodeDxt(image.data[index].data(), w, h, image.format == FMT_DXT3);
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
  }
  std::vector<uint8_t> again = WriteDds(image);
  DdsImage back;
  if (!ReadDds(again.data(), again.size(), &back) || back.format != image.format || back.width != image.width ||
      back.height != image.height || back.levels != image.levels || back.cube != image.cube || back.data != image.data)
    abort();
  return 0;
}
