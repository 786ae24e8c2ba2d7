/*
 * Computes vertex colours from two dot products: the normal against the sun, cut off where it
 * turns negative, and the normal against up, remapped from -1..1 to 0..1 to choose a level between
 * ground and sky. The view-space and world-space entry points share one lighting routine, while
 * the precise and highlight variants do their own sums because they add powers of a half-vector
 * product. The hemisphere arrays are plain globals that start at zero, so they must be filled
 * before the ambient part contributes anything.
 */
#include "graphics/vertexlighting.h"

#include "core/config.h"
#include "graphics/view.h"

uint8_t HemisphereGround[3];
int32_t HemisphereSpan[3];
float SunHeadingCos = 1.0f, SunHeadingSin = 0.0f, SkyHeightRatio = 1.0f;

namespace {

int64_t Dot(const FixedVector& a, const FixedVector& b) {
  return (FixedProduct(a.x, b.x) + FixedProduct(a.y, b.y) + FixedProduct(a.z, b.z)) >> 16;
}

// Lighting before any view exists: the hemisphere with up along z, no sun.
const View& Lighting() {
  static View none = [] {
    View v{};
    v.viewUp = {0, 0, 65536};
    return v;
  }();
  return CurrentView ? *CurrentView : none;
}

int Limit(int64_t v) { return v < 0 ? 0 : (v > 255 ? 255 : (int)v); }

// The shift moves the low bit of one channel into the top of the next, and the mask drops it:
// FF8040 becomes 7FC020, then 7F4020.
uint32_t Halved(uint32_t packed) { return 0xFF000000u | ((packed >> 1) & 0x007F7F7Fu); }

// Hemisphere level of each channel for h (16.16, 0 facing down, 1 up).
void Hemisphere(int64_t h, int64_t out[3]) {
  if (h < 0) h = 0;
  if (h > 65536) h = 65536;
  // A negative span is valid and means a sky darker than the ground. With ground 127, span 127 and
  // h 32768 the level is 127 + 63 = 190.
  for (int c = 0; c < 3; ++c) out[c] = HemisphereGround[c] + ((HemisphereSpan[c] * h) >> 16);
}

uint32_t Lit(int64_t s, int64_t h, const Colour& colour, const int32_t sun[3]) {
  if (colour.flags & COLOUR_UNLIT) {
    uint32_t packed = PackColour(colour.r, colour.g, colour.b);
    return Use2xTex ? Halved(packed) : packed;
  }
  int64_t base[3];
  Hemisphere(h, base);
  const int channel[3] = {colour.r, colour.g, colour.b};
  int out[3];
  for (int c = 0; c < 3; ++c) {
    int64_t v = base[c] * channel[c];
    // For channel 200, base 127, full sun and intensity 128 the sum is 25400 + 25600, and dividing
    // by 256 gives 199.
    if (s > 0) v += (s * (channel[c] * (int64_t)sun[c])) >> 16;
    out[c] = Limit(v / 256);
  }
  uint32_t packed = PackColour(out[0], out[1], out[2]);
  return Use2xTex ? Halved(packed) : packed;
}

// t to the power 2^n, 16.16.
int64_t PowerOfTwo(int64_t t, int n) {
  for (int i = 0; i < n; ++i) t = (t * t) >> 16;
  return t;
}

uint32_t Opaque(const int channel[3]) {
  return 0xFF000000u | ((uint32_t)channel[0] << 16) | ((uint32_t)channel[1] << 8) | (uint32_t)channel[2];
}

}  // namespace

uint32_t LightColour(const FixedVector& n, const Colour& colour) {
  const View& v = Lighting();
  return Lit(Dot(n, v.viewSun), (Dot(n, v.viewUp) + 65536) / 2, colour, v.sunIntensity);
}

uint32_t LightColourBackFace(const FixedVector& n, const Colour& colour) {
  return LightColour({FixedNeg(n.x), FixedNeg(n.y), FixedNeg(n.z)}, colour);
}

uint32_t LightColourWorld(const FixedVector& n, const Colour& colour) {
  const View& v = Lighting();
  int64_t h = n.z <= -65536 ? 0 : ((int64_t)n.z + 65536) / 2;
  return Lit(Dot(n, v.sunDirection), h, colour, v.sunIntensity);
}

uint32_t LightColourPrecise(const FixedVector& n, const Colour& colour, int shift) {
  if (colour.flags & COLOUR_UNLIT) return PackColourXRGB(colour.r, colour.g, colour.b);
  const View& v = Lighting();
  int64_t s = Dot(n, v.viewSun);
  int64_t base[3];
  Hemisphere((Dot(n, v.viewUp) + 65536) / 2, base);
  int64_t highlight = 0;
  if (v.specularOn) {
    int64_t t = Dot(n, v.specularVector);
    // 0xE000 is 0.875; five squarings raise t to the 32nd power, so the highlight begins at about
    // 0.014 and has no visible edge.
    if (t > 0xE000) highlight = PowerOfTwo(t, 5);
  }
  const int channel[3] = {colour.r, colour.g, colour.b};
  const int down = shift + 8 + (Use2xTex ? 1 : 0);
  int out[3];
  for (int c = 0; c < 3; ++c) {
    int64_t level = base[c] + (s > 0 ? (s * v.sunIntensity[c]) >> 16 : 0);
    // The highlight is not multiplied by the material colour. At full strength with intensity 255
    // it adds 65280, which alone reaches 255 when shift is 0.
    int64_t value = level * channel[c] + ((highlight * 256 * v.sunIntensity[c]) >> 16);
    out[c] = Limit(value >> down);
  }
  return Opaque(out);
}

uint32_t HighlightColour(const FixedVector& n) {
  const View& v = Lighting();
  if (!v.specularOn) return 0;
  int64_t sum[3] = {0, 0, 0};
  int64_t t1 = Dot(n, v.specularVector), t2 = Dot(n, v.specularVector2);
  if (t1 > 32768) {
    // Two squarings give the fourth power. A full sun highlight at intensity 255 yields 64 x 255
    // >> 8 = 63, and the sky one below 127.
    int64_t p = PowerOfTwo(t1, 2);
    for (int c = 0; c < 3; ++c) sum[c] += (p * 64 * v.sunIntensity[c]) >> 16;
  }
  if (t2 > 32768) {
    int64_t p = PowerOfTwo(t2, 2);
    for (int c = 0; c < 3; ++c) sum[c] += (p * 128 * v.skyChannels[c]) >> 16;
  }
  const int down = Use2xTex ? 9 : 8;
  int out[3];
  for (int c = 0; c < 3; ++c) out[c] = Limit(sum[c] >> down);
  return Opaque(out);
}
