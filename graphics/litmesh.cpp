#include "graphics/litmesh.h"

#include "core/config.h"
#include "graphics/vertexlighting.h"
#include "graphics/view.h"

void LitMesh::Reset() {
  delete[] vertices;
  delete[] triangles;
  delete[] groups;
  vertices = nullptr;
  triangles = nullptr;
  groups = nullptr;
  vertexCount = triangleCount = groupCount = 0;
}

namespace {

int Limit(int64_t v) { return v < 0 ? 0 : (v > 255 ? 255 : (int)v); }

uint32_t Shade(const Colour& colour, const int light[3], int shift) {
  const int channel[3] = {colour.r, colour.g, colour.b};
  const int down = 7 + shift + (Use2xTex ? 1 : 0);
  int out[3];
  for (int c = 0; c < 3; ++c) out[c] = Limit(((int64_t)channel[c] * Limit(light[c])) >> down);
  return PackColour(out[0], out[1], out[2]);
}

}  // namespace

void LitVertexUnlit(LitVertex* vertex, const Colour& colour) {
  vertex->lit = vertex->shaded = PackColour(colour.r, colour.g, colour.b);
}

void LitVertexShaded(LitVertex* vertex, const Colour& colour, int r, int g, int b, int shift) {
  const int light[3] = {r, g, b};
  vertex->lit = vertex->shaded = Shade(colour, light, shift);
}

void LitVertexSunlit(LitVertex* vertex, const Colour& colour, int r, int g, int b, int sunR, int sunG, int sunB,
                     int shift) {
  const int light[3] = {r, g, b};
  const int lit[3] = {r + sunR, g + sunG, b + sunB};
  vertex->lit = Shade(colour, lit, shift);
  vertex->shaded = Shade(colour, light, shift);
}

void LitVertexFromNormal(LitVertex* vertex, const Colour& colour, const FixedVector& n, int shift) {
  if (colour.flags & COLOUR_UNLIT) {
    LitVertexUnlit(vertex, colour);
    return;
  }
  int64_t h = ((int64_t)n.z + 65536) / 2;
  if (h < 0) h = 0;
  if (h > 65536) h = 65536;
  int light[3];
  for (int c = 0; c < 3; ++c) light[c] = (int)((HemisphereGround[c] + ((HemisphereSpan[c] * h) >> 16)) / 2);
  const View* view = CurrentView;
  int64_t s = 0;
  if (view)
    s = (FixedProduct(n.x, view->sunDirection.x) + FixedProduct(n.y, view->sunDirection.y) +
         FixedProduct(n.z, view->sunDirection.z)) >> 16;
  if (s > 0) {
    int sun[3];
    for (int c = 0; c < 3; ++c) sun[c] = (int)((s * view->sunIntensity[c]) >> 16);
    LitVertexSunlit(vertex, colour, light[0], light[1], light[2], sun[0], sun[1], sun[2], shift);
  } else {
    LitVertexShaded(vertex, colour, light[0], light[1], light[2], shift);
  }
}
