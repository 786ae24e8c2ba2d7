/*
 * Lights mesh vertices on the processor and draws the triangles that face the camera. The
 * LitVertex functions turn a surface colour and light levels into two packed colours, lit with the
 * sun and shaded without it; Draw sends lit to the world batch, group by group. The groups share
 * one triangle array and take their runs from it in order, so group order and triangle order must
 * agree.
 */
#include "graphics/litmesh.h"

#include <cmath>
#include <vector>

#include "core/config.h"
#include "graphics/bufferpool.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/vertexlighting.h"
#include "graphics/view.h"

// The mesh owns its three arrays. Deleting null is harmless, so an empty mesh can be reset again.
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

// A light of 128 at shift 0 keeps the colour: 200 * 128 >> 7 is 200, or 100 with Use2xTex. Light
// is limited to 255 before the product and the result after it, so 255 * 255 >> 7, which is 508,
// ends at 255.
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
  // Normals are 16.16, so h is 65536 facing up, 32768 facing sideways and 0 facing down; it blends
  // from the ground light towards ground plus span. The limits catch normals longer than one.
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
  // Surfaces turned away from the sun, or lit without a view, get the hemisphere light alone, and
  // lit equals shaded.
  if (s > 0) {
    int sun[3];
    for (int c = 0; c < 3; ++c) sun[c] = (int)((s * view->sunIntensity[c]) >> 16);
    LitVertexSunlit(vertex, colour, light[0], light[1], light[2], sun[0], sun[1], sun[2], shift);
  } else {
    LitVertexShaded(vertex, colour, light[0], light[1], light[2], shift);
  }
}

void LitMesh::Draw() {
  if (!vertices || !triangles || !groups) return;
  const FixedVector camera = CurrentView ? CurrentView->position : FixedVector{0, 0, 0};
  const float a = SunHeadingCos, b = SunHeadingSin, heightScale = SkyHeightRatio;
  // The batch index of each vertex of the group, -1 until a triangle uses it.
  std::vector<int> added(vertexCount, -1);
  uint32_t t = 0;
  for (uint32_t g = 0; g < groupCount; ++g) {
    const SurfaceMaterial& group = groups[g];
    const bool reflect = (group.flags & LIT_GROUP_REFLECTION) != 0;
    RenderEngine::SetWorldMaterial(group.material);
    // Each group ends with a flush, so batch indices from the group before must not be reused.
    std::fill(added.begin(), added.end(), -1);
    for (uint32_t end = t + group.triangleCount; t < end && t < triangleCount; ++t) {
      const LitTriangle& tri = triangles[t];
      // A triangle with a vertex index out of range is dropped before it can read past the arrays.
      if (tri.vertex[0] >= vertexCount || tri.vertex[1] >= vertexCount || tri.vertex[2] >= vertexCount) continue;
      const LitVertex& first = vertices[tri.vertex[0]];
      // Differences are taken in 64 bits, so distant positions do not overflow.
      const int64_t side = ((int64_t)first.x - camera.x) * tri.normal.x + ((int64_t)first.y - camera.y) * tri.normal.y +
                           ((int64_t)first.z - camera.z) * tri.normal.z;
      if (side >= 0) continue;  // the camera is behind it
      int index[3];
      for (int k = 0; k < 3; ++k) {
        const uint32_t n = tri.vertex[k];
        if (added[n] < 0) {
          const LitVertex& v = vertices[n];
          float u = v.u, w = v.v;
          if (reflect) {
            float e[3] = {(float)((int64_t)v.x - camera.x) / 65536.0f, (float)((int64_t)v.y - camera.y) / 65536.0f,
                          (float)((int64_t)v.z - camera.z) / 65536.0f * heightScale};
            float length = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
            if (length > 0)
              for (float& c : e) c /= length;
            // Mirrors the view direction about the normal, turns its x and y by the sun heading
            // and maps -1 to 1 onto 0 to 1. Looking straight down at a flat surface gives rx and
            // ry 0, the picture's centre at 0.5, 0.5.
            const float dot = e[0] * v.nx + e[1] * v.ny + e[2] * v.nz;
            const float rx = e[0] - 2 * dot * v.nx, ry = e[1] - 2 * dot * v.ny;
            u = (ry * a + rx * b + 1) / 2;
            w = (ry * b - rx * a + 1) / 2;
          }
          added[n] = RenderEngine::AddWorldVertex((float)v.x / 65536.0f, (float)v.y / 65536.0f, (float)v.z / 65536.0f,
                                                  u, w, v.lit);
        }
        index[k] = added[n];
      }
      RenderEngine::AddTriangle(index[0], index[2], index[1]);
    }
    t = t < triangleCount ? t : triangleCount;
    RenderEngine::FlushWorldBatch();
  }
  // The calls below change texture and states directly, so no material counts as current any more.
  CurrentMaterial = nullptr;
  RenderEngine::SetVertexFormat(VertexTypeFormat(0));
  RenderEngine::SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
  RenderEngine::SetTexture(0, nullptr);
  RenderEngine::SetRenderState(RS_ALPHATESTENABLE, 0);
}
