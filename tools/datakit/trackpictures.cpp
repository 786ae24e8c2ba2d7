// The tracks' pictures. Everything is drawn in integers from a repeatable
// hash (the sun's place on the sky the only use of angles, through the
// deterministic functions), so every machine writes the same bytes.
#include "tools/datakit/trackpictures.h"

#include <cstdio>
#include <cstring>

#include "core/detmath.h"
#include "graphics/texture.h"
#include "tools/datakit/tracklighting.h"

namespace {

constexpr int S = TRACK_PICTURE_SIDE;

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// The whole square root.
uint32_t IntSqrt(uint64_t v) {
  uint64_t r = 0;
  for (uint64_t bit = 1ull << 62; bit; bit >>= 2) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
  }
  return (uint32_t)r;
}

int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Smooth lattice noise 0..255 that wraps at the picture's side: cell is a
// power of two up to the side.
int Noise(int x, int y, int cell, uint32_t seed) {
  const int period = S / cell;
  const int cx = x / cell, cy = y / cell;
  auto corner = [&](int i, int j) {
    return (int)(Hash((uint32_t)(i % period), (uint32_t)(j % period), seed) & 255);
  };
  // Weights 0..256 along a smooth step.
  auto smooth = [&](int f) {
    const int t = f * 256 / cell;
    return t * t * (768 - 2 * t) / 65536;
  };
  const int wx = smooth(x % cell), wy = smooth(y % cell);
  const int top = corner(cx, cy) * (256 - wx) + corner(cx + 1, cy) * wx;
  const int bottom = corner(cx, cy + 1) * (256 - wx) + corner(cx + 1, cy + 1) * wx;
  return (top * (256 - wy) + bottom * wy) >> 16;
}

// Octaves of noise from cells of `largest` down to 2, each half as strong:
// 0..255 around 128.
int Fractal(int x, int y, int largest, uint32_t seed) {
  int sum = 0, weight = 0, w = 256;
  for (int cell = largest; cell >= 2; cell /= 2, w /= 2) {
    sum += Noise(x, y, cell, seed + (uint32_t)cell) * w;
    weight += w;
  }
  return sum / weight;
}

// A per-texel grain -range..range.
int Grain(int x, int y, uint32_t seed, int range) {
  return (int)(Hash((uint32_t)x, (uint32_t)y, seed) % (uint32_t)(2 * range + 1)) - range;
}

TrackPicture Blank(const char* name, bool alpha = false) {
  TrackPicture p;
  p.name = name;
  p.side = S;
  p.rgb.assign((size_t)S * S * 3, 0);
  if (alpha) p.alpha.assign((size_t)S * S, 0);
  return p;
}

void Set(TrackPicture* p, int x, int y, int r, int g, int b) {
  uint8_t* t = &p->rgb[((size_t)y * p->side + x) * 3];
  t[0] = (uint8_t)Clamp255(r);
  t[1] = (uint8_t)Clamp255(g);
  t[2] = (uint8_t)Clamp255(b);
}

// Asphalt: a dark grey with patches, fine aggregate and the odd light stone.
TrackPicture Asphalt(const char* name, int base, int blue, uint32_t seed, int patchiness) {
  TrackPicture p = Blank(name);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      int v = base + (Fractal(x, y, 64, seed) - 128) * patchiness / 64 + Grain(x, y, seed + 1, 10);
      const uint32_t stone = Hash((uint32_t)x, (uint32_t)y, seed + 2) % 97;
      if (stone == 0) v += 45;
      if (stone == 1) v -= 25;
      Set(&p, x, y, v, v, v + blue);
    }
  return p;
}

// Kerb: four blocks down the picture, red and white by turns, worn a little
// and with a dark seam between blocks.
TrackPicture Kerb() {
  TrackPicture p = Blank(PIC_KERB);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      const int block = y / 64, inBlock = y % 64;
      const int wear = (Fractal(x, y, 32, 21) - 128) / 4 + Grain(x, y, 22, 6);
      int r = 235, g = 235, b = 230;
      if (block % 2 == 0) r = 200, g = 30, b = 30;
      if (inBlock < 2) r = g = b = 60;
      Set(&p, x, y, r + wear, g + wear, b + wear);
    }
  return p;
}

TrackPicture Paint() {
  TrackPicture p = Blank(PIC_LINE);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      const int v = 236 + (Fractal(x, y, 32, 31) - 128) / 8 + Grain(x, y, 32, 5);
      Set(&p, x, y, v, v, v - 4);
    }
  return p;
}

TrackPicture Chequer() {
  TrackPicture p = Blank(PIC_CHEQUER);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      const bool white = ((x / 64) + (y / 64)) % 2 == 0;
      const int v = (white ? 232 : 28) + Grain(x, y, 41, 6);
      Set(&p, x, y, v, v, v);
    }
  return p;
}

// Concrete slabs: pale grey, a joint every half picture each way.
TrackPicture Concrete() {
  TrackPicture p = Blank(PIC_CONCRETE);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      int v = 168 + (Fractal(x, y, 64, 51) - 128) / 5 + Grain(x, y, 52, 9);
      if (x % 128 < 2 || y % 128 < 2) v -= 55;
      Set(&p, x, y, v, v, v - 3);
    }
  return p;
}

// Grass: green blades of varying shade with broad mowing bands down the
// picture.
TrackPicture Grass() {
  TrackPicture p = Blank(PIC_GRASS);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      const int patch = (Fractal(x, y, 64, 61) - 128) / 3;
      const int band = (y / 128) % 2 ? 10 : -6;
      const int blade = Grain(x, y, 62, 22);
      Set(&p, x, y, 62 + patch / 2 + blade / 3 + band / 2, 118 + patch + blade + band, 44 + patch / 3 + blade / 4);
    }
  return p;
}

// Gravel: a bed of small stones in greys and buff, each stone a cell of a
// 4 x 4 grid jittered by the hash.
TrackPicture Gravel() {
  TrackPicture p = Blank(PIC_GRAVEL);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      const uint32_t h = Hash((uint32_t)(x / 4), (uint32_t)(y / 4), 71);
      const int shade = 120 + (int)(h % 90);
      const int warm = (int)((h >> 8) % 25);
      const bool edge = (x % 4 == 3) || (y % 4 == 3);
      const int v = shade - (edge ? 45 : 0) + Grain(x, y, 72, 8);
      Set(&p, x, y, v + warm, v + warm * 3 / 4, v - warm / 2);
    }
  return p;
}

// Dirt: packed brown earth with tracks along the picture and loose grit.
TrackPicture Dirt() {
  TrackPicture p = Blank(PIC_DIRT);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      int v = (Fractal(x, y, 64, 81) - 128) / 2 + Grain(x, y, 82, 14);
      const int rut = (x + Noise(x, y, 64, 83) / 8) % 64;
      if (rut < 10) v -= 12;
      Set(&p, x, y, 138 + v, 104 + v * 3 / 4, 70 + v / 2);
    }
  return p;
}

// A concrete wall: panels of 128 texels with joints, a darker weathered
// foot (the start of u, where a wall strip meets the ground) and a painted
// band along the top.
TrackPicture Wall() {
  TrackPicture p = Blank(PIC_WALL);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      int v = 180 + (Fractal(x, y, 32, 91) - 128) / 5 + Grain(x, y, 92, 7);
      if (y % 128 < 3) v -= 60;
      if (x < 40) v -= (40 - x);
      if (x >= 224) {
        Set(&p, x, y, v + 30, 50 + v / 8, 40 + v / 8);
        continue;
      }
      Set(&p, x, y, v, v, v - 2);
    }
  return p;
}

// Tyre wall: stacked tyres seen from the side, rows across u and tyres of
// 32 texels along v, every other row with a white band.
TrackPicture TyreWall() {
  TrackPicture p = Blank(PIC_TYRE_WALL);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      const int row = x / 32, inRow = x % 32, inTyre = (y + (row % 2) * 16) % 32;
      int v = 34 + Grain(x, y, 101, 5);
      const int fromMiddle = inRow < 16 ? 16 - inRow : inRow - 15;
      v += (16 - fromMiddle) / 2;                        // the tread bulges toward the middle
      if (inTyre < 2 || inRow < 2) v = 14;               // the gaps between tyres
      if (row % 2 == 1 && inRow >= 12 && inRow < 20 && inTyre >= 2) v = 215 + Grain(x, y, 102, 10);
      Set(&p, x, y, v, v, v);
    }
  return p;
}

// An advertising board: a blue field with a white band and three coloured
// bars, framed.
TrackPicture Sign() {
  TrackPicture p = Blank(PIC_SIGN);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      int r = 20, g = 60, b = 160;
      if (y >= 96 && y < 160) r = g = b = 240;
      const int bar = (x - 32) / 64;
      if (y >= 112 && y < 144 && x >= 32 && x < 224 && (x - 32) % 64 < 48) {
        const int colours[3][3] = {{220, 40, 30}, {250, 190, 20}, {30, 150, 60}};
        r = colours[bar][0], g = colours[bar][1], b = colours[bar][2];
      }
      if (x < 8 || x >= S - 8 || y < 8 || y >= S - 8) r = g = b = 230;
      const int n = Grain(x, y, 111, 4);
      Set(&p, x, y, r + n, g + n, b + n);
    }
  return p;
}

TrackPicture Plain(const char* name, int r, int g, int b, uint32_t seed, int range) {
  TrackPicture p = Blank(name);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      const int n = (Fractal(x, y, 32, seed) - 128) * range / 128 + Grain(x, y, seed + 1, 3);
      Set(&p, x, y, r + n, g + n, b + n);
    }
  return p;
}

// A flag: a teal field, a dark band at the hoist and a white stripe
// rising across the fly, with a faint weave.
TrackPicture Flag() {
  TrackPicture p = Blank(PIC_FLAG);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      int r = 20, g = 140, b = 150;
      const int stripe = y - (160 - x / 3);
      if (stripe > -14 && stripe < 14) r = g = b = 240;
      if (x < 40) r = 25, g = 35, b = 70;
      const int weave = ((x + y) % 4 < 2 ? 6 : -6) + Grain(x, y, 181, 4);
      Set(&p, x, y, r + weave, g + weave, b + weave);
    }
  return p;
}

// A catch fence: a diamond mesh of wire, open between the wires.
TrackPicture Fence() {
  TrackPicture p = Blank(PIC_FENCE, true);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      const int a = (x + y) % 32, b = (x - y + S) % 32;
      const bool wire = a < 3 || b < 3 || x % 128 < 6;   // posts every half picture
      const int v = x % 128 < 6 ? 110 : 170 + Grain(x, y, 121, 12);
      Set(&p, x, y, v, v, v + 6);
      p.alpha[(size_t)y * S + x] = wire ? 255 : 0;
    }
  return p;
}

// A corner board: three white chevrons pointing along -u on red, the board
// cut out around them.
TrackPicture Chevron() {
  TrackPicture p = Blank(PIC_CHEVRON, true);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      const int inBoard = y >= 48 && y < 208;
      const int dy = y < 128 ? 128 - y : y - 127;
      const int phase = (x - dy + 512) % 80;
      const bool white = phase < 28 && dy < 72;
      const int n = Grain(x, y, 131, 5);
      if (white) Set(&p, x, y, 240 + n, 240 + n, 240 + n);
      else Set(&p, x, y, 200 + n, 25 + n, 25 + n);
      p.alpha[(size_t)y * S + x] = inBoard ? 255 : 0;
    }
  return p;
}

// ---- the sky

struct SkyStyle {
  const char* name;
  int zenith[3], horizon[3], ground[3];
  int cloudCover;     // 0..256: how much of the sky the clouds take
  int cloud[3];       // the clouds' lit colour
  int sunGlow[3];     // added around the sun
  int scheme;         // TRACK_LIGHT_... for the sun's place
};

const SkyStyle SkyStyles[3] = {
    {PIC_SKY_DAY, {40, 90, 190}, {185, 210, 235}, {96, 112, 70}, 105, {250, 250, 252}, {60, 50, 20}, TRACK_LIGHT_DAY},
    {PIC_SKY_OVERCAST, {120, 125, 135}, {175, 178, 182}, {80, 90, 66}, 230, {200, 202, 206}, {10, 10, 8},
     TRACK_LIGHT_OVERCAST},
    {PIC_SKY_EVENING, {40, 50, 110}, {250, 160, 90}, {70, 62, 50}, 90, {255, 190, 150}, {120, 70, 20},
     TRACK_LIGHT_EVENING},
};

int Mix(int a, int b, int t256) { return a + (b - a) * t256 / 256; }

// The sun's texel on the polar map: the dome puts a direction of heading h
// and elevation e at (0.5 + t sin h, 0.5 + t cos h) of the picture with t
// the angle from the zenith over pi.
void SunTexel(int scheme, int* sx, int* sy) {
  const LightScheme s = MakeTrackLightScheme(scheme);
  const double t = (1.5707963267948966 - s.sunElevation) / 3.141592653589793;
  *sx = (int)(S * (0.5 + t * DetSin(s.sunHeading)));
  *sy = (int)(S * (0.5 + t * DetCos(s.sunHeading)));
}

TrackPicture Sky(const SkyStyle& st) {
  TrackPicture p = Blank(st.name);
  int sx, sy;
  SunTexel(st.scheme, &sx, &sy);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      const int dx = 2 * x + 1 - S, dy = 2 * y + 1 - S;
      // d: 0 at the zenith, 256 at the horizon circle (half the side).
      int d = (int)IntSqrt((uint64_t)((int64_t)dx * dx + (int64_t)dy * dy)) * 256 / S;
      if (d > 256) d = 256;
      const int toward = d * d / 256;   // pale near the horizon
      int c[3];
      for (int k = 0; k < 3; ++k) c[k] = Mix(st.zenith[k], st.horizon[k], toward);
      // Clouds: noise over a threshold that the cover lowers, thinning to
      // the horizon where they would smear.
      const int n = Fractal(x, y, 64, 141);
      int amount = (n - (256 - st.cloudCover)) * 4;
      amount = amount < 0 ? 0 : amount > 256 ? 256 : amount;
      if (st.cloudCover > 200) amount = amount / 2 + 96;       // an overcast sky is cloud all over
      const int shade = (Fractal(x, y, 16, 142) - 128) / 3;
      for (int k = 0; k < 3; ++k) c[k] = Mix(c[k], st.cloud[k] + shade, amount);
      // The sun's glow.
      const int ex = x - sx, ey = y - sy;
      const int r2 = ex * ex + ey * ey;
      const int glow = r2 < 1600 ? (1600 - r2) * 256 / 1600 : 0;
      // The disc itself only where the sky is clear enough to show it.
      const int disc = r2 < 25 && st.cloudCover < 200 ? 80 : 0;
      for (int k = 0; k < 3; ++k) c[k] += st.sunGlow[k] * glow / 256 + disc;
      Set(&p, x, y, c[0], c[1], c[2]);
    }
  return p;
}

// The environment picture: the sky from the zenith (top row) to the
// horizon (the middle), the ground below it.
TrackPicture Environment(const SkyStyle& st) {
  TrackPicture p = Blank((std::string(st.name) + "_E").c_str());
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      int c[3];
      if (y < S / 2) {
        const int t = y * 256 / (S / 2);
        const int n = (Fractal(x, y, 32, 151) - 128) * st.cloudCover / 1024;
        for (int k = 0; k < 3; ++k) c[k] = Mix(st.zenith[k], st.horizon[k], t * t / 256) + n;
      } else {
        const int t = (y - S / 2) * 256 / (S / 2);
        const int n = (Fractal(x, y, 16, 152) - 128) / 6;
        for (int k = 0; k < 3; ++k) c[k] = Mix(st.horizon[k], st.ground[k], t < 32 ? t * 8 : 256) + n;
      }
      Set(&p, x, y, c[0], c[1], c[2]);
    }
  return p;
}

int WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok ? 1 : 0;
}

}  // namespace

std::vector<TrackPicture> MakeTrackPictures() {
  std::vector<TrackPicture> list;
  list.push_back(Asphalt(PIC_TARMAC, 84, 3, 1, 16));
  list.push_back(Asphalt(PIC_PIT_TARMAC, 104, 2, 11, 12));
  list.push_back(Kerb());
  list.push_back(Paint());
  list.push_back(Chequer());
  list.push_back(Concrete());
  list.push_back(Grass());
  list.push_back(Gravel());
  list.push_back(Dirt());
  list.push_back(Wall());
  list.push_back(TyreWall());
  list.push_back(Sign());
  list.push_back(Plain(PIC_CONE, 245, 110, 20, 161, 10));
  list.push_back(Plain(PIC_RUBBER, 36, 36, 38, 171, 8));
  list.push_back(Flag());
  list.push_back(Fence());
  list.push_back(Chevron());
  for (const SkyStyle& st : SkyStyles) {
    list.push_back(Sky(st));
    list.push_back(Environment(st));
  }
  return list;
}

int TrackSkyAverage(const char* sky, uint8_t average[4]) {
  // Each sky drawn once, when first asked for.
  static uint8_t averages[3][4];
  static bool made[3] = {};
  for (int i = 0; i < 3; ++i) {
    if (strncmp(sky, SkyStyles[i].name, 16) != 0) continue;
    if (!made[i]) {
      const TrackPicture p = Sky(SkyStyles[i]);
      RawPictureAverage(p.rgb.data(), p.side, averages[i]);
      made[i] = true;
    }
    memcpy(average, averages[i], 4);
    return 1;
  }
  return 0;
}

int WriteTrackPictures(const std::string& picFolder, std::string* error) {
  for (const TrackPicture& p : MakeTrackPictures()) {
    std::string path = picFolder + "/" + p.name + ".raw";
    if (!WriteBytes(path, p.rgb)) {
      *error = "cannot write " + path;
      return 0;
    }
    if (p.alpha.empty()) continue;
    path = picFolder + "/" + p.name + "ATEST.raw";
    if (!WriteBytes(path, p.alpha)) {
      *error = "cannot write " + path;
      return 0;
    }
  }
  return 1;
}
