// The car selection's thumbnails: one per car type, the car within the rows
// the selection shows (0.3 to 0.7 of the height), the backdrop elsewhere,
// and the car stands on its wheels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "core/cartables.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/testutil.h"

namespace {

// RGB rows of a JPEG file; empty when it cannot be opened.
std::vector<unsigned char> ReadRgb(const std::string& path, int* width, int* height) {
  std::vector<unsigned char> rgb;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return rgb;
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, f);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  *width = (int)info.output_width;
  *height = (int)info.output_height;
  rgb.resize((size_t)*width * *height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &rgb[(size_t)info.output_scanline * *width * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  fclose(f);
  return rgb;
}

TEST(CarThumbnails, EachCarWithinTheShownRows) {
  TempFolder folder;
  std::string error;
  ASSERT_EQ(WriteCarThumbnails(folder.path(), &error), 1) << error;
  for (int type = 0; type < NUM_CAR_TYPES; ++type) {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb = ReadRgb(folder.path() + "/x_" + CarCodes[type] + ".jpg", &w, &h);
    ASSERT_EQ(w, 256) << type;
    ASSERT_EQ(h, 256) << type;
    // The backdrop is a grey ramp: a row's greatest distance from it.
    auto rowDeviation = [&](int y) {
      const int grey = 60 + 60 * y / h;
      int most = 0;
      for (int x = 0; x < w; ++x) {
        const unsigned char* p = &rgb[((size_t)y * w + x) * 3];
        most = std::max({most, std::abs(p[0] - grey), std::abs(p[1] - grey), std::abs(p[2] - grey - 10)});
      }
      return most;
    };
    for (int y = 0; y < h; ++y) {
      if (y < h * 0.28 || y > h * 0.72) EXPECT_LT(rowDeviation(y), 30) << CarCodes[type] << " row " << y;
    }
    int carRows = 0;
    for (int y = (int)(h * 0.3); y < (int)(h * 0.7); ++y) carRows += rowDeviation(y) > 60;
    EXPECT_GT(carRows, h / 10) << CarCodes[type];
    // The wheels: two dark tyres apart along the car's bottom band.
    int bottom = 0;
    for (int y = (int)(h * 0.3); y < (int)(h * 0.72); ++y)
      if (rowDeviation(y) > 60) bottom = y;
    std::vector<int> dark(w, 0);
    for (int y = bottom - h / 20; y <= bottom; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned char* p = &rgb[((size_t)y * w + x) * 3];
        dark[x] += p[0] < 45 && p[1] < 45 && p[2] < 50;
      }
    int tyres = 0;
    for (int x = 0, run = 0; x <= w; ++x) {
      if (x < w && dark[x] > 0) {
        ++run;
        continue;
      }
      tyres += run >= w / 32;
      run = 0;
    }
    EXPECT_GE(tyres, 2) << CarCodes[type] << ": wheels";
  }
}

}  // namespace
