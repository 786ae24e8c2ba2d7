// The final page's small pictures small_01.jpg to small_14.jpg: racing
// scenes drawn in code, each its own sky, ground, road bend, light and car.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/datakit/datakit.h"

namespace {

// Draws fourteen racing scenes pixel by pixel and stores them as numbered square JPEG files. Each
// row of the table goes to Draw, which works in fractions of the picture's side: above the horizon
// it blends sky and sun, below it lays ground, road, kerbs, centre line and car over one another,
// the later covering the earlier. Colours stay floats until Clamp turns them into bytes, so a sum
// may pass 255 on the way.
struct Scene {
  int sky[3], ground[3], road[3], car[3];
  float bend;      // the road's sideways drift toward the horizon
  float horizon;   // 0..1 of the height
  float sunX;      // 0..1 across
};

// The position in the table gives the file number: the first row becomes small_01.jpg.
const Scene Scenes[14] = {
    {{90, 150, 230}, {60, 130, 50}, {70, 70, 75}, {220, 30, 30}, 0.30f, 0.45f, 0.2f},
    {{250, 170, 90}, {120, 110, 60}, {80, 75, 70}, {30, 80, 220}, -0.25f, 0.50f, 0.8f},
    {{40, 50, 90}, {30, 60, 35}, {50, 50, 55}, {240, 220, 40}, 0.10f, 0.40f, 0.6f},
    {{170, 200, 230}, {200, 190, 150}, {90, 85, 80}, {30, 160, 60}, -0.40f, 0.55f, 0.3f},
    {{120, 170, 240}, {80, 150, 70}, {60, 60, 65}, {250, 120, 20}, 0.45f, 0.35f, 0.9f},
    {{230, 120, 80}, {90, 80, 50}, {70, 60, 60}, {240, 240, 240}, -0.10f, 0.48f, 0.5f},
    {{100, 120, 140}, {70, 100, 60}, {55, 55, 60}, {160, 30, 160}, 0.20f, 0.52f, 0.1f},
    {{200, 220, 250}, {230, 230, 235}, {100, 100, 110}, {200, 20, 40}, -0.30f, 0.42f, 0.7f},
    {{80, 130, 210}, {140, 120, 70}, {75, 70, 65}, {20, 20, 20}, 0.35f, 0.60f, 0.4f},
    {{250, 200, 140}, {100, 140, 60}, {65, 65, 70}, {20, 120, 200}, -0.45f, 0.38f, 0.15f},
    {{60, 90, 160}, {40, 90, 50}, {45, 45, 50}, {255, 200, 0}, 0.05f, 0.50f, 0.85f},
    {{140, 190, 250}, {170, 160, 110}, {85, 80, 75}, {230, 60, 120}, -0.20f, 0.44f, 0.35f},
    {{210, 150, 170}, {110, 120, 70}, {60, 55, 60}, {60, 200, 200}, 0.40f, 0.58f, 0.65f},
    {{110, 160, 220}, {90, 160, 90}, {70, 70, 70}, {250, 250, 90}, -0.05f, 0.36f, 0.45f},
};

// Rounds to the nearest byte and holds the ends: a bright sky with the sun on it can reach over
// 400 and becomes 255.
unsigned char Clamp(float v) { return (unsigned char)(v < 0 ? 0 : (v > 255 ? 255 : v + 0.5f)); }

std::vector<unsigned char> Draw(const Scene& s, int side) {
  std::vector<unsigned char> rgb((size_t)side * side * 3);
  // The horizon as a row, not rounded: 0.45 of 256 is 115.2, so rows 0 to 115 are sky.
  const float horizon = s.horizon * (float)side;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      float c[3];
      const float fx = (float)x / (float)side, fy = (float)y / (float)side;
      if ((float)y < horizon) {
        // Sky, lighter toward the horizon, with a sun.
        const float t = (float)y / horizon;
        const float dx = fx - s.sunX, dy = fy - s.horizon * 0.35f;
        // The sun is a soft bell added to the sky: 200 at its centre, about 10 at a tenth of the
        // picture's side away.
        const float sun = std::exp(-(dx * dx + dy * dy) * 300.0f) * 200.0f;
        for (int k = 0; k < 3; ++k) c[k] = (float)s.sky[k] * (0.8f + 0.3f * t) + sun;
      } else {
        // Ground and the road narrowing to the horizon as it bends.
        const float depth = ((float)y - horizon) / ((float)side - horizon);   // 0 far, 1 near
        // The square makes the road swing away mostly in the distance: with a bend of 0.30 the
        // centre is at 0.5 in front, 0.575 halfway and 0.8 at the horizon.
        const float centre = 0.5f + s.bend * (1.0f - depth) * (1.0f - depth);
        // Half the road's width, from 0.03 at the horizon to nearly 0.45 at the bottom edge.
        const float half = 0.03f + 0.42f * depth;
        const float d = std::fabs(fx - centre);
        const int* base = d < half ? s.road : s.ground;
        const float shade = 0.7f + 0.3f * depth;
        for (int k = 0; k < 3; ++k) c[k] = (float)base[k] * shade;
        // Kerbs and the centre line.
        if (d >= half && d < half * 1.08f) {
          // Depth is cut into 40 bands whose parity gives the colour: 0.50 falls in band 20 and is
          // white, 0.53 in band 21 and is red.
          const bool red = ((int)(depth * 40.0f) & 1) != 0;
          c[0] = red ? 210 : 240;
          c[1] = c[2] = red ? 30 : 240;
        } else if (d < half * 0.02f && ((int)(depth * 30.0f) & 1)) {
          // Only the odd ones of 30 depth bands are painted, which breaks the line into dashes.
          c[0] = c[1] = c[2] = 230;
        }
        // The car: a rounded body with a dark window on the road.
        const float cx = centre + half * 0.25f, cy = s.horizon + (1.0f - s.horizon) * 0.6f;
        // Scales the distance from the car's centre by its half width and half height, so the body
        // is an ellipse inside the unit circle. cx follows the road at this pixel's own row, so
        // the body slants a little with the bend.
        const float bx = (fx - cx) / 0.12f, by = (fy - cy) / 0.05f;
        // The centre lies 0.6 of the way down from the horizon. With the table's lowest horizon,
        // 0.60, that is 0.24 below it, far more than the half height of 0.05, so the car never
        // needs drawing in the sky branch.
        if (bx * bx + by * by < 1.0f) {
          for (int k = 0; k < 3; ++k) c[k] = (float)s.car[k];
          if (by < -0.2f && std::fabs(bx) < 0.5f) c[0] = c[1] = c[2] = 25;
        }
      }
      unsigned char* p = &rgb[((size_t)y * side + x) * 3];
      for (int k = 0; k < 3; ++k) p[k] = Clamp(c[k]);
    }
  return rgb;
}

}  // namespace

// Stops at the first picture that cannot be written and leaves the earlier ones in place. The
// loop's 14 must match the size of Scenes.
int WriteSmallPictures(const std::string& pic, std::string* error) {
  const int side = 256;
  for (int i = 0; i < 14; ++i) {
    char name[32];
    snprintf(name, sizeof name, "/small_%02d.jpg", i + 1);
    const std::string path = pic + name;
    std::vector<unsigned char> rgb = Draw(Scenes[i], side);
    if (!WriteJpeg(path, side, side, rgb.data(), 85)) {
      *error = "cannot write " + path;
      return 0;
    }
  }
  return 1;
}
