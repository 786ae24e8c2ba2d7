// Checks on pixels read back from a device (0xAARRGGBB), and a frame kept as
// a picture where a check failed.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Each colour channel of a pixel within 2 of the expected value.
inline bool PixelWithin(uint32_t pixel, double r, double g, double b) {
  double got[3] = {(double)((pixel >> 16) & 255), (double)((pixel >> 8) & 255), (double)(pixel & 255)};
  double want[3] = {r, g, b};
  for (int i = 0; i < 3; ++i)
    if (got[i] < want[i] - 2 || got[i] > want[i] + 2) return false;
  return true;
}

inline ::testing::AssertionResult PixelNear(uint32_t pixel, double r, double g, double b) {
  if (PixelWithin(pixel, r, g, b)) return ::testing::AssertionSuccess();
  char text[96];
  snprintf(text, sizeof text, "pixel %06X, expected %.1f %.1f %.1f", pixel & 0xFFFFFFu, r, g, b);
  return ::testing::AssertionFailure() << text;
}

// One channel of a colour drawn at the given opacity over another.
inline double BlendOver(int top, double alpha, int below) { return top * alpha + below * (1 - alpha); }

// The frame as a binary PPM picture, top row first as read.
inline void WritePpm(const std::string& path, const std::vector<uint32_t>& frame, int width, int height) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  fprintf(f, "P6\n%d %d\n255\n", width, height);
  for (uint32_t p : frame) {
    unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
    fwrite(rgb, 1, 3, f);
  }
  fclose(f);
}
