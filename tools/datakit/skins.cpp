// Default skins: plain paintwork with a stripe in each car's own colours (the
// second livery swaps paint and stripe), one for each colour scheme of each
// car, and the default helmet. Pictures are made procedurally, so the repository holds
// no binary data.
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "core/cartables.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/kitcars.h"

// Paints square skins in memory as packed red, green, blue rows and stores them as JPEG files
// through libjpeg. WriteDefaultSkins makes the helmet first, then asks KitLivery for the two
// colours of each car and scheme, lets MakeSkin lay the stripe over the paint and passes the
// result to WriteJpeg. WriteJpeg takes its rows from the top and expects width * height * 3 bytes;
// the kit's other picture makers call it too.
int WriteJpeg(const std::string& path, int width, int height, const unsigned char* rgb, int quality) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = (JDIMENSION)width;
  cinfo.image_height = (JDIMENSION)height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set before; they also reset the
  // quality, so that is set after.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg takes a non-const row although it only reads it. next_scanline is moved on by the
    // write call, which is what ends this loop.
    JSAMPROW row = const_cast<unsigned char*>(rgb + (size_t)cinfo.next_scanline * (size_t)width * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return fclose(f) == 0 ? 1 : 0;
}

namespace {

struct Paint {
  unsigned char base[3];
  unsigned char stripe[3];
};

// Each car type's factory colours.
const Paint CarPaint[NUM_CAR_TYPES] = {
    {{200, 30, 30}, {240, 240, 240}},  {{30, 60, 160}, {250, 200, 20}},  {{240, 240, 240}, {20, 120, 200}},
    {{40, 40, 40}, {230, 90, 20}},     {{20, 130, 60}, {250, 250, 250}}, {{250, 180, 0}, {30, 30, 30}},
    {{120, 20, 120}, {240, 240, 240}}, {{230, 230, 230}, {200, 20, 20}}, {{90, 90, 100}, {200, 200, 210}},
    {{10, 90, 170}, {255, 255, 255}},  {{200, 90, 10}, {20, 20, 20}},    {{180, 0, 0}, {255, 255, 255}},
    {{20, 20, 20}, {250, 200, 0}},     {{0, 100, 140}, {240, 240, 240}}, {{0, 60, 30}, {250, 250, 0}},
    {{250, 250, 250}, {0, 0, 0}},      {{160, 0, 40}, {250, 250, 250}},  {{30, 50, 90}, {200, 160, 60}}};

// The seed only places the stripe; the same seed and paint give the same picture.
std::vector<unsigned char> MakeSkin(int size, const Paint& paint, int seed) {
  std::vector<unsigned char> rgb((size_t)size * size * 3);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // The seed shifts the stripe by -2 to 2 sixteenths of the size: at 128 pixels the centre
      // lies at 48, 56, 64, 72 or 80. Seeds must not be negative, or the remainder would push it
      // further left.
      int stripeCentre = size / 2 + (seed % 5 - 2) * size / 16;
      // Both bounds are exclusive, so at size 128 the stripe is 19 pixels wide, 9 on each side of
      // its centre.
      bool stripe = x > stripeCentre - size / 12 && x < stripeCentre + size / 12;
      const unsigned char* c = stripe ? paint.stripe : paint.base;
      // A soft vertical shade keeps the paint from looking flat.
      int shade = 230 + (25 * y) / size;
      // shade runs from 230 at the top to 254 at the bottom of a 128 pixel skin, so the result
      // cannot pass the byte range: 200 becomes 180 in the top row.
      for (int k = 0; k < 3; ++k) rgb[((size_t)y * size + x) * 3 + k] = (unsigned char)(c[k] * shade / 255);
    }
  }
  return rgb;
}

}  // namespace

// Only the parity of scheme counts, so schemes 0 and 2 would get the same colours. type indexes
// the table unchecked and must be below NUM_CAR_TYPES.
void KitLivery(int type, int scheme, unsigned char paint[3], unsigned char stripe[3]) {
  const Paint& p = CarPaint[type];
  for (int k = 0; k < 3; ++k) {
    paint[k] = scheme % 2 ? p.stripe[k] : p.base[k];
    stripe[k] = scheme % 2 ? p.base[k] : p.stripe[k];
  }
}

int WriteDefaultSkins(const std::string& skinsFolder, std::string* error) {
  const int size = 128;
  Paint helmet = {{235, 235, 235}, {30, 30, 30}};
  // Seed 2 gives no shift, which puts the helmet's stripe in the middle.
  std::vector<unsigned char> rgb = MakeSkin(size, helmet, 2);
  std::string path = skinsFolder + "/HEL_DEFAULT.jpg";
  if (!WriteJpeg(path, size, size, rgb.data(), 90)) {
    *error = "cannot write " + path;
    return 0;
  }
  for (int i = 0; i < NUM_CAR_TYPES; ++i) {
    for (int scheme = 0; scheme < KIT_COLOUR_SCHEMES; ++scheme) {
      Paint paint;
      KitLivery(i, scheme, paint.base, paint.stripe);
      // Adding the scheme moves the stripe as well, so two liveries of a car differ in more than
      // their swapped colours: car 0 has its stripe at 48, then at 56.
      rgb = MakeSkin(size, paint, i + scheme);
      path = skinsFolder + "/" + CarCodes[i] + "_" + KitColourSchemeNames[scheme] + ".jpg";
      if (!WriteJpeg(path, size, size, rgb.data(), 90)) {
        *error = "cannot write " + path;
        return 0;
      }
    }
  }
  return 1;
}
