#include "graphics/carshadows.h"

#include <cmath>
#include <cstdio>

#include "graphics/enginemesh.h"
#include "graphics/engineinternal.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "graphics/vertexshaders.h"

ProjectedShadow ProjectedShadows[MAX_PROJECTED_SHADOWS];
int ShadowCount = 0;
int CarShadowCount = 0;
int ShadowsGivenUp = 0;

namespace {
using R = RenderEngine;

// The render-target format of the shadow textures: the device's usual
// 32-bit colour format.
constexpr uint32_t SHADOW_FORMAT = FMT_A8R8G8B8;

Texture* FindOrCreateTarget(char first, int size, int side) {
  char name[16];
  ShadowTextureName(name, first, size);
  Texture* texture = FindCachedTexture(name);
  if (texture && texture->texture && texture->width == side) return texture;
  texture = nullptr;
  if (LoadBlankTexture(name, side, side, SHADOW_FORMAT, &texture, 1, 1, 0) != 0 || !texture || !texture->texture)
    return nullptr;
  return texture;
}

// One screen quad over the current target from the source's rectangle.
void DrawSourceQuad(Texture* source, float u0, float v0, float u1, float v1) {
  // Whatever waits goes first; a flush leaves no batch selected, so the
  // material (which selects the screen batch) comes after it.
  R::FlushScreenBatch();
  R::SetScreenMaterial(DefaultMaterial);
  CurrentMaterial = DefaultMaterial;
  R::SetTexture(0, source);
  const float w = (float)ScreenWidth, h = (float)ScreenHeight;
  int a = R::AddScreenVertexPixels(0, 0, u0, v0, 0xFFFFFFFFu);
  int b = R::AddScreenVertexPixels(w, 0, u1, v0, 0xFFFFFFFFu);
  int c = R::AddScreenVertexPixels(w, h, u1, v1, 0xFFFFFFFFu);
  int d = R::AddScreenVertexPixels(0, h, u0, v1, 0xFFFFFFFFu);
  R::AddTriangle(a, b, c);
  R::AddTriangle(a, c, d);
  R::FlushScreenBatch();
  R::SetTexture(0, nullptr);
}

void TransformPoint(const Matrix4& m, const float in[3], float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = in[0] * m.m[0][c] + in[1] * m.m[1][c] + in[2] * m.m[2][c] + m.m[3][c];
}

// Back to drawing the scene on the back buffer.
void ReturnToBackBuffer() {
  R::EndRenderToTexture();
  R::BeginScene();
}

// A shadow texture could not be made: no shadows until the textures are
// freed, and the scene goes on with its depth test and fog as they were.
void GiveUp(bool drawingIntoTextures) {
  if (drawingIntoTextures) ReturnToBackBuffer();
  ShadowsGivenUp = 1;
  ShadowCount = 0;
  R::SetRenderState(RS_ZENABLE, 1);
  if (UseHaze) SetFogMode(1);
  R::ApplyStates();
}
}  // namespace

void ShadowTextureName(char out[16], char first, int size) {
  snprintf(out, 16, "0~!SHTX%d", size);
  out[0] = first;
}

Texture* ShadowTexture(int n) { return n >= 0 && n < ShadowCount ? ProjectedShadows[n].texture : nullptr; }

uint32_t ShadowsFallingOn(float x, float y, float z, float radius) {
  uint32_t mask = 0;
  const int count = ShadowCount < MAX_PROJECTED_SHADOWS ? ShadowCount : MAX_PROJECTED_SHADOWS;
  for (int n = 0; n < count; ++n) {
    const ProjectedShadow& s = ProjectedShadows[n];
    if (!s.active || s.projector || !s.falls || !s.texture) continue;
    if (z + radius < s.lowest || z - radius > s.highest) continue;
    const float dx = x - s.groundX, dy = y - s.groundY, reach = radius + s.groundRadius;
    if (dx * dx + dy * dy <= reach * reach) mask |= 1u << n;
  }
  return mask;
}

void ProjectedShadow::ComputeProjection(int size) {
  falls = 0;
  if (!active || casterCount <= 0 || !casters[0].mesh) return;
  const Matrix4& body = casters[0].mesh->worldMatrix;
  const float cx = body.m[3][0], cy = body.m[3][1];
  // The direction from the light to the car, on the ground.
  float dx = cx - lightX, dy = cy - lightY;
  float d2 = dx * dx + dy * dy;
  if (d2 < 0.001f) {
    dx = 1.0f;
    dy = 0.0f;
  } else {
    float l = sqrtf(d2);
    dx /= l;
    dy /= l;
  }
  Matrix4 frame;
  MatrixIdentity(&frame);
  frame.m[0][0] = dx;
  frame.m[0][1] = dy;
  frame.m[1][0] = dy;
  frame.m[1][1] = -dx;
  frame.m[2][2] = lightZ - groundHeight;
  frame.m[3][0] = cx;
  frame.m[3][1] = cy;
  frame.m[3][2] = groundHeight;
  Matrix4 inverse;
  if (!MatrixInverse(&inverse, &frame)) MatrixIdentity(&inverse);
  const float light[3] = {lightX, lightY, lightZ};
  float lp[4];
  TransformPoint(inverse, light, lp);
  Matrix4 p;
  MatrixIdentity(&p);
  p.m[2][0] = -lp[0];
  p.m[2][1] = -lp[1];
  p.m[2][2] = -0.5f;
  p.m[2][3] = -1.0f;
  p.m[3][2] = 0.5f;
  Matrix4 toGround;
  MatrixMultiply(&inverse, &toGround, &p);
  for (int k = 0; k < 3; ++k) {
    boundsMin[k] = 1e30f;
    boundsMax[k] = -1e30f;
  }
  float top = groundHeight;
  for (int c = 0; c < casterCount; ++c) {
    const EngineMesh* mesh = casters[c].mesh;
    if (!mesh) continue;
    Matrix4 m;
    MatrixMultiply(&mesh->worldMatrix, &m, &toGround);
    for (int corner = 0; corner < 8; ++corner) {
      const float q[3] = {corner & 1 ? mesh->boxMax[0] : mesh->boxMin[0], corner & 2 ? mesh->boxMax[1] : mesh->boxMin[1],
                          corner & 4 ? mesh->boxMax[2] : mesh->boxMin[2]};
      float inWorld[4];
      TransformPoint(mesh->worldMatrix, q, inWorld);
      if (inWorld[2] > top) top = inWorld[2];
      float r[4];
      TransformPoint(m, q, r);
      if (fabsf(r[3]) < 1e-6f) continue;   // at the light's height: it casts nowhere
      for (int k = 0; k < 3; ++k) {
        float v = r[k] / r[3];
        if (v < boundsMin[k]) boundsMin[k] = v;
        if (v > boundsMax[k]) boundsMax[k] = v;
      }
    }
  }
  if (boundsMin[0] > boundsMax[0]) {
    for (int k = 0; k < 3; ++k) boundsMin[k] = boundsMax[k] = 0.0f;
  }
  float ex = (boundsMax[0] - boundsMin[0]) / 2 * 1.2307693f;
  float ey = (boundsMax[1] - boundsMin[1]) / 2 * 1.2307693f;
  if (ex <= 0.0f) ex = 1.0f;
  if (ey <= 0.0f) ey = 1.0f;
  Matrix4 fit;
  MatrixIdentity(&fit);
  fit.m[0][0] = 1.0f / ex;
  fit.m[1][1] = 1.0f / ey;
  fit.m[3][0] = 0.1875f - (boundsMin[0] / ex + 1.0f);
  fit.m[3][1] = 0.1875f - (boundsMin[1] / ey + 1.0f);
  MatrixMultiply(&toGround, &lightMatrix, &fit);
  textureMatrix = lightMatrix;
  MatrixPostScale(&textureMatrix, 0.5f, -0.5f, 1.0f);
  const float a = size > 0 ? (float)size : 64.0f;
  MatrixPostTranslate(&textureMatrix, 1.5f / a + 0.5f, 1.0f / a + 0.5f, 0.0f);
  // On the ground the shadow frame's x and y are metres along D and across
  // it, and the tile spans the bounds' centre plus and minus e: the texture
  // (white beyond it) covers that rectangle. A light at or below the ground
  // casts nowhere.
  if (lightZ > groundHeight) {
    const float mx = (boundsMin[0] + boundsMax[0]) / 2, my = (boundsMin[1] + boundsMax[1]) / 2;
    groundX = cx + mx * dx + my * dy;
    groundY = cy + mx * dy - my * dx;
    groundRadius = sqrtf(ex * ex + ey * ey);
    lowest = groundHeight - groundRadius;
    highest = top < lightZ ? top : lightZ;
    falls = 1;
  }
}

void ProjectedShadow::ComputeProjector() {
  Matrix4 p;
  MatrixIdentity(&p);
  float t = tanf(projectorHalfAngle);
  p.m[2][3] = t != 0.0f ? 1.0f / t : 0.0f;
  p.m[3][3] = 0.0f;
  Matrix4 inverse;
  if (!MatrixInverse(&inverse, &projectorFrame)) MatrixIdentity(&inverse);
  MatrixMultiply(&inverse, &lightMatrix, &p);
  textureMatrix = lightMatrix;
  MatrixPostScale(&textureMatrix, 0.5f, 0.5f, 1.0f);
  MatrixPostTranslate(&textureMatrix, 0.5f, 0.5f, 0.0f);
  texture = projectorTexture;
}

void ProjectedShadow::DrawCasters() const {
  if (EngineDevice) {
    const float c84[4] = {colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1.0f};
    EngineDevice->SetVertexShaderConstant(VSC_SHADOW1, c84, 1);
  }
  for (int c = 0; c < casterCount; ++c) EngineMesh::DrawInstanceForShadow(casters[c].mesh, &lightMatrix, casters[c].instance);
}

void DrawCarShadows(int count, int soft, int size) {
  if (count > MAX_PROJECTED_SHADOWS) count = MAX_PROJECTED_SHADOWS;
  if (count < 0) count = 0;
  if (ShadowsGivenUp) {
    // No stale record may be bound.
    ShadowCount = 0;
    return;
  }
  // Under haze the casters are drawn unfogged: fog would tint the shadow
  // toward the haze colour.
  if (UseHaze) SetFogMode(0);
  int cars = 0;
  for (int i = 0; i < count; ++i) {
    if (!ProjectedShadows[i].projector) ++cars;
    ProjectedShadows[i].texture = nullptr;
    ProjectedShadows[i].falls = 0;
  }
  ShadowCount = count;
  CarShadowCount = cars;
  for (int i = 0; i < count; ++i)
    if (ProjectedShadows[i].projector) ProjectedShadows[i].ComputeProjector();
  if (cars > 0) {
    const int b = cars == 1 ? 1 : cars <= 4 ? 2 : 4;
    const int c = soft ? 2 * size : 4 * size;
    const int d = b * c;
    Texture* atlas = FindOrCreateTarget((char)('0' + b), size, d);
    if (!atlas) {
      GiveUp(false);
      return;
    }
    R::BeginRenderToTexture(atlas, 0);
    R::Clear(0xFFFFFFFFu, 0, 1);
    R::BeginScene();
    R::SetRenderState(RS_ZENABLE, 0);
    GetVertexShader(14, 0, 0);
    int i = 0;
    for (int n = 0; n < count; ++n) {
      ProjectedShadow& s = ProjectedShadows[n];
      if (s.projector) continue;
      R::SetViewport((i % b) * c, (i / b) * c, c, c);
      s.ComputeProjection(size);
      s.DrawCasters();
      ++i;
    }
    Texture* source = atlas;
    if (soft) {
      Texture* reduced = FindOrCreateTarget((char)('0' + b / 2), size, d / 2);
      if (!reduced) {
        GiveUp(true);
        return;
      }
      R::BeginRenderToTexture(reduced, 0);
      R::BeginScene();
      DrawSourceQuad(atlas, 0, 0, 1, 1);
      source = reduced;
    }
    int j = 0;
    for (int n = 0; n < count; ++n) {
      ProjectedShadow& s = ProjectedShadows[n];
      if (s.projector) continue;
      Texture* own = FindOrCreateTarget((char)('A' + j), size, size);
      if (!own) {
        // Back on the back buffer before giving up: the atlas must not stay
        // the target of the scene.
        GiveUp(true);
        return;
      }
      s.texture = own;
      R::BeginRenderToTexture(own, 0);
      R::BeginScene();
      const float col = (float)(j % b), row = (float)(j / b);
      DrawSourceQuad(source, col / b, row / b, (col + 1) / b, (row + 1) / b);
      ++j;
    }
    ReturnToBackBuffer();
  }
  R::SetRenderState(RS_ZENABLE, 1);
  if (UseHaze) SetFogMode(1);
  R::ApplyStates();
}
