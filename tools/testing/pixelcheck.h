// Checks on pixels read back from a device (0xAARRGGBB), and a frame kept as
// a picture where a check failed.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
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

// Relative luminance of a colour 0xRRGGBB (sRGB), 0 for black to 1 for white.
inline double Luminance(uint32_t rgb) {
  auto channel = [](uint32_t v) {
    const double c = (double)(v & 255) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
}

// Contrast ratio of two colours: 1 for none, 21 for black on white.
inline double ContrastRatio(uint32_t a, uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A frame read back (0xAARRGGBB, top row first) looked at in the
// interface's screen units, -1 to 1 across and down.
struct ScreenFrame {
  const std::vector<uint32_t>& pixels;
  int width, height;
  int Px(float x) const { return std::clamp((int)((x + 1.0f) * 0.5f * (float)width), 0, width); }
  int Py(float y) const { return std::clamp((int)((y + 1.0f) * 0.5f * (float)height), 0, height); }
};

// A text drawn in ink inside the area (x1, y1)-(x2, y2) of the frame is
// readable: some of its pixels show the ink (each channel within 48: the
// strokes of small letters blend at their edges with what is behind them),
// and the ink stands out from what lies behind it, the commonest colour of
// the area not within 24 of the ink, by at least the given contrast ratio.
inline ::testing::AssertionResult TextReadable(const ScreenFrame& f, float x1, float y1, float x2, float y2,
                                               uint32_t ink, double least = 4.5) {
  auto within = [&](uint32_t p, int tolerance) {
    for (int s = 0; s < 24; s += 8) {
      const int d = (int)((p >> s) & 255) - (int)((ink >> s) & 255);
      if (d < -tolerance || d > tolerance) return false;
    }
    return true;
  };
  int inked = 0;
  std::map<uint32_t, int> shades;   // by the top four bits of each channel
  std::map<uint32_t, uint32_t> example;
  for (int y = f.Py(y1); y < f.Py(y2); ++y)
    for (int x = f.Px(x1); x < f.Px(x2); ++x) {
      const uint32_t p = f.pixels[(size_t)y * f.width + x] & 0xFFFFFFu;
      inked += within(p, 48);
      if (within(p, 24)) continue;
      const uint32_t key = p & 0xF0F0F0u;
      ++shades[key];
      example[key] = p;
    }
  char area[96];
  snprintf(area, sizeof area, "area (%.3f, %.3f)-(%.3f, %.3f), ink %06X", x1, y1, x2, y2, ink & 0xFFFFFFu);
  if (inked < 4) return ::testing::AssertionFailure() << area << ": the text does not show (" << inked << " pixels)";
  if (shades.empty()) return ::testing::AssertionFailure() << area << ": nothing but ink";
  auto most = std::max_element(shades.begin(), shades.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; });
  const uint32_t behind = example[most->first];
  const double ratio = ContrastRatio(ink, behind);
  if (ratio < least) {
    char text[96];
    snprintf(text, sizeof text, ": contrast %.2f against %06X, below %.1f", ratio, behind, least);
    return ::testing::AssertionFailure() << area << text;
  }
  return ::testing::AssertionSuccess();
}
