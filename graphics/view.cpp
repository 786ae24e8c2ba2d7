/*
 * Keeps the current camera and everything derived from it. CreateView fills a view and makes it
 * current; UpdateViewAxes turns its direction and position into ViewFrame and then runs
 * SetViewRect, which derives the projection, clip limits, view-space lights, side planes and
 * camera matrix from that frame. A changed position or direction therefore has no full effect
 * until UpdateViewAxes runs again. The projection and culling queries read these shared results,
 * and the sky and ground colours are turned into the hemisphere levels used by vertex lighting.
 */
#include "graphics/view.h"

#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/window.h"
#include "graphics/renderengine.h"
#include "graphics/vertexlighting.h"
#include "platform/window.h"

View* CurrentView = nullptr;
View PreviewView;
FixedFrame ViewFrame = {{{65536, 0, 0, 0, 65536, 0, 0, 0, 65536}}, {0, 0, 0}};
Fixed OrthoZoom = 0;
int ViewTop = 0, ViewBottom = 0;
FixedVector ViewPlanes[4];
// In the order of ViewPlanes: left, right, bottom, top. SphereInViewVolume clears these bits by
// the same index, so both arrays must change together.
const int VIEW_PLANE_BITS[4] = {4, 8, 32, 16};
Matrix4 CameraMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
int32_t ClipLeft4, ClipTop4, ClipRight4, ClipBottom4, ClipCentreX4, ClipCentreY4;
Fixed ClipPixelScale4;
float ViewSunFloat[3], ViewUpFloat[3];
float (*SceneFarPlane)() = nullptr;

namespace {

FixedVector Row(int i) { return {ViewFrame.matrix.m[3 * i], ViewFrame.matrix.m[3 * i + 1], ViewFrame.matrix.m[3 * i + 2]}; }

Fixed Dot(const FixedVector& a, const FixedVector& b) {
  return FixedShiftSum(FixedProduct(a.x, b.x) + FixedProduct(a.y, b.y) + FixedProduct(a.z, b.z));
}

// The rows of the view frame times a vector: world axes into view axes.
FixedVector Rotate(const FixedVector& v) { return {Dot(Row(0), v), Dot(Row(1), v), Dot(Row(2), v)}; }

FixedVector Plane(Fixed x, Fixed y, int64_t z) {
  FixedVector n = {x, y, (Fixed)z};
  FixedNormalise(&n);
  return n;
}

void Normalise3(float v[3]) {
  float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0.0f)
    for (int i = 0; i < 3; ++i) v[i] /= l;
}

}  // namespace

void CreateView(View* view, const FixedVector& position, const FixedVector& direction, float zoom,
                float distance, const float lightDirection[3]) {
  // Clears the sky and ground colours too, so they have to be set after this call and before
  // SetupViewLighting reads them.
  memset((void*)view, 0, sizeof *view);
  view->position = position;
  view->direction = direction;
  view->fovScaleX = RoundToInt((double)zoom * 65536.0);
  view->cameraDistance = RoundToInt((double)distance * 65536.0);
  FixedVector light = {RoundToInt((double)lightDirection[0] * 65536.0), RoundToInt((double)lightDirection[1] * 65536.0),
                       RoundToInt((double)lightDirection[2] * 65536.0)};
  FixedNormaliseSafe(light, &view->sunDirection);
  view->schemeFactor = 0.3f;
  view->sunColour = {255, 255, 255, 0};
  for (int c = 0; c < 3; ++c) view->sunIntensity[c] = 255;
  view->heading = 0xE800;
  view->pitch = 0x0C00;
  // Only the pointer is kept; the caller's view must outlive its time as the current one.
  CurrentView = view;
}

void SetupViewLighting() {
  View* view = CurrentView;
  if (!view) return;
  view->sunColour = {Config.sunColour[0], Config.sunColour[1], Config.sunColour[2], 0};
  int64_t intensity = RoundToInt((double)Config.sunIntensity * 65536.0);
  // Colour 200 at intensity 0.5 (32768) gives 100. An intensity above 1 may push the result past
  // 255; the lighting code clamps later.
  for (int c = 0; c < 3; ++c) view->sunIntensity[c] = (int32_t)((Config.sunColour[c] * intensity) >> 16);
  view->skyChannels[0] = view->skyHigh.r;
  view->skyChannels[1] = view->skyHigh.g;
  view->skyChannels[2] = view->skyHigh.b;
  SetLightingFactorsFromColours();
}

void SetLightingFactorsFromColours() {
  const View* view = CurrentView;
  if (!view) return;
  const uint8_t sky[3] = {view->skyHigh.r, view->skyHigh.g, view->skyHigh.b};
  const uint8_t ground[3] = {view->ground.r, view->ground.g, view->ground.b};
  for (int c = 0; c < 3; ++c) {
    // Level 200 counts as full light: 200 becomes 255, and 220 would become 280 and is capped to
    // fit the byte. The span below stays signed, because the ground may be brighter than the sky.
    int64_t g = (int64_t)ground[c] * 255 / 200;
    HemisphereGround[c] = (uint8_t)(g > 255 ? 255 : g);
    HemisphereSpan[c] = (int32_t)(((int64_t)sky[c] - ground[c]) * 255 / 200);
  }
}

void UpdateViewAxes() {
  View* view = CurrentView;
  if (!view) return;
  const FixedVector& d = view->direction;
  int32_t h = IntLength2(d.x, d.y);
  if (h != 0) {
    // The direction points from the scene back to the viewer, so the forward row is its negative.
    // Direction (0,-1,0) gives right (1,0,0), up (0,0,1) and forward (0,1,0). The up row has unit
    // length only if the direction does.
    Fixed a = (Fixed)((int64_t)d.y * 65536 / h), b = (Fixed)((int64_t)d.x * 65536 / h);
    FixedMatrixSet(&ViewFrame.matrix, FixedNeg(a), b, 0, FixedNeg(FixedMul(b, d.z)), FixedNeg(FixedMul(a, d.z)), h,
                   FixedNeg(d.x), FixedNeg(d.y), FixedNeg(d.z));
  } else {
    // Straight up or down: no right axis of its own, so the last one stays
    // and up completes the frame (up = right x forward).
    FixedVector r = Row(0), f = {FixedNeg(d.x), FixedNeg(d.y), FixedNeg(d.z)};
    FixedVector u = {FixedShiftSum(FixedProduct(r.y, f.z) - FixedProduct(r.z, f.y)),
                     FixedShiftSum(FixedProduct(r.z, f.x) - FixedProduct(r.x, f.z)),
                     FixedShiftSum(FixedProduct(r.x, f.y) - FixedProduct(r.y, f.x))};
    FixedMatrixSet(&ViewFrame.matrix, r.x, r.y, r.z, u.x, u.y, u.z, f.x, f.y, f.z);
  }
  ViewFrame.origin = Rotate(view->position);
  ViewFrame.origin = {FixedNeg(ViewFrame.origin.x), FixedNeg(ViewFrame.origin.y), FixedNeg(ViewFrame.origin.z)};
  // Has to follow the new frame, which it uses to rotate the lights and the eye, and precede the
  // horizon, which needs the centre and pixel scale it sets.
  SetFullScreenViewRect();
  // Projects the forward direction flattened to the horizontal; the row it hits is the horizon.
  // Looking straight up or down the vector is zero and the centre row is used.
  FixedVector level = Rotate({FixedNeg(d.x), FixedNeg(d.y), 0});
  view->horizonRow = level.z != 0 ? view->centreY - (int32_t)((int64_t)level.y * view->pixelScale / level.z)
                                  : view->centreY;
}

void SetFullScreenViewRect() { SetViewRect(0, 0, RenderWidth, RenderHeight, RenderWidth / 2, RenderHeight / 2); }

void SetOrthoProjection(float width) {
  // The factor is this program's own, a little short of pi / 4.
  float w = 0.7853975f * width;
  float h = RenderWidth > 0 ? w * (float)RenderHeight / (float)RenderWidth : w;
  float zn = ProjectionNear, zf = ProjectionFar;
  MatrixIdentity(&ProjectionMatrix);
  // Scales a width of w to the range -1..1; the two z terms below take the near distance to 0 and
  // the far one to 1. Zero extents fall back to fixed factors instead of dividing by zero.
  ProjectionMatrix.m[0][0] = w != 0.0f ? 2.0f / w : 1.0f;
  ProjectionMatrix.m[1][1] = h != 0.0f ? 2.0f / h : 1.0f;
  ProjectionMatrix.m[2][2] = zf != zn ? 1.0f / (zf - zn) : 1.0f;
  ProjectionMatrix.m[3][2] = zf != zn ? -zn / (zf - zn) : 0.0f;
  if (EngineDevice) EngineDevice->SetTransform(TS_PROJECTION, &ProjectionMatrix.m[0][0]);
}

void SetViewRect(int left, int top, int right, int bottom, int cx, int cy) {
  View* view = CurrentView;
  ViewTop = top;
  ViewBottom = bottom;
  // The software filler keeps to the rows of the view.
  SetTriangleFillerRows(top, bottom);
  if (!view) return;
  int w = right - left, h = bottom - top;
  // The divisions by w and h below rely on this test. An empty rectangle has by now changed only
  // the view rows and the filler's rows.
  if (w <= 0 || h <= 0) return;
  if (OrthoZoom == 0) {
    RenderEngine::SetViewport(cx - w / 2, cy - h / 2, w, h);
    float farPlane = SceneFarPlane ? SceneFarPlane() : 8192.0f;
    if (FovTangent > 0.0f) RenderEngine::SetProjection(FovTangent, 0.25f / FovTangent, farPlane);
  } else {
    RenderEngine::SetViewport(0, 0, 0, 0);
    RenderEngine::SetProjection(2.0f, 0.0f, 1024.0f);
    SetOrthoProjection((float)OrthoZoom / 65536.0f);
  }
  view->centreX = cx;
  view->centreY = cy;
  ClipCentreX4 = cx * 4;
  ClipCentreY4 = cy * 4;
  view->fovScaleX = (Fixed)(FovTangent * 65536.0f);
  view->fovScaleY = (Fixed)((int64_t)view->fovScaleX * h / w);
  view->halfFovTangent = FovTangent / 2.0f;
  // Pixels from the centre per unit of x / z. Width 640 with FovTangent 2 gives 320, so x = z
  // falls on the right edge of a centred view.
  view->pixelScale = view->fovScaleX > 0 ? (Fixed)(((int64_t)w << 16) / view->fovScaleX) : 0;
  ClipLeft4 = left * 4;
  ClipTop4 = top * 4;
  // Limits are in quarter pixels, and the far sides are inclusive: a right edge of 640 gives 2559.
  ClipRight4 = right * 4 - 1;
  ClipBottom4 = bottom * 4 - 1;
  ClipPixelScale4 = view->pixelScale * 4;
  view->viewSun = Rotate(view->sunDirection);
  view->viewUp = Rotate({0, 0, 65536});
  const FixedVector* lights[2] = {&view->viewSun, &view->viewUp};
  float* floats[2] = {ViewSunFloat, ViewUpFloat};
  for (int i = 0; i < 2; ++i) {
    floats[i][0] = (float)lights[i]->x / 65536.0f;
    floats[i][1] = (float)lights[i]->y / 65536.0f;
    floats[i][2] = (float)lights[i]->z / 65536.0f;
  }
  // Each normal points into the view, so a point is inside when its dot product is not negative.
  // For a centred view with FovTangent 2 the left normal is (1,0,1) before normalising, meaning x
  // >= -z. An off-centre cx gives the two sides different slopes.
  ViewPlanes[0] = Plane(65536, 0, (int64_t)view->fovScaleX * (cx - left) / w);
  ViewPlanes[1] = Plane(-65536, 0, (int64_t)view->fovScaleX * (right - cx) / w);
  ViewPlanes[2] = Plane(0, 65536, (int64_t)view->fovScaleY * (bottom - cy) / h);
  ViewPlanes[3] = Plane(0, -65536, (int64_t)view->fovScaleY * (cy - top) / h);

  // World to view in metres: the translation by -position, then the rotation
  // whose columns are the frame's rows; an orthographic eye stands 128 m back.
  FixedVector eye = view->position;
  if (OrthoZoom) {
    FixedVector forward = Row(2);
    eye = {FixedSub(eye.x, forward.x * 128), FixedSub(eye.y, forward.y * 128), FixedSub(eye.z, forward.z * 128)};
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) CameraMatrix.m[i][j] = (float)ViewFrame.matrix.m[3 * j + i] / 65536.0f;
  FixedVector moved = Rotate(eye);
  CameraMatrix.m[3][0] = -(float)moved.x / 65536.0f;
  CameraMatrix.m[3][1] = -(float)moved.y / 65536.0f;
  CameraMatrix.m[3][2] = -(float)moved.z / 65536.0f;
  for (int i = 0; i < 3; ++i) CameraMatrix.m[i][3] = 0.0f;
  CameraMatrix.m[3][3] = 1.0f;
  RenderEngine::SetViewMatrix(&CameraMatrix);
  RenderEngine::SetObjectMatrix(nullptr);
}

int WorldToScreen(const FixedVector& p, float* x, float* y) {
  const View* view = CurrentView;
  if (!view) return 0;
  // Widened to 64 bits before subtracting, since two far-apart positions can differ by more than a
  // Fixed holds.
  int64_t d[3] = {(int64_t)p.x - view->position.x, (int64_t)p.y - view->position.y, (int64_t)p.z - view->position.z};
  double v[3];
  for (int i = 0; i < 3; ++i) {
    FixedVector r = Row(i);
    v[i] = (double)((r.x * d[0] + r.y * d[1] + r.z * d[2]) >> 16);
  }
  // Points closer than 0.25 or behind the eye stop here, with x and y left unwritten. Points that
  // are merely off screen do get coordinates, along with a result of 0.
  if (v[2] < 16384.0) return 0;
  // The result runs from -1 to 1 across the screen: x = 2 at depth 4 with a half tangent of 1
  // gives 0.5. The height is stretched by the aspect ratio and negated because view y points up.
  double f = 1.0 / (v[2] / 65536.0 * view->halfFovTangent);
  double aspect = RenderHeight > 0 ? (double)RenderWidth / RenderHeight : 1.0;
  float sx = (float)(v[0] / 65536.0 * f), sy = (float)(-v[1] / 65536.0 * f * aspect);
  *x = sx;
  *y = sy;
  return sx >= -1.0f && sx < 1.0f && sy >= -1.0f && sy < 1.0f ? 1 : 0;
}

int SphereInViewVolume(const FixedVector& c, Fixed r) {
  // The mask collects the planes the sphere may still cross: bit 1 for near, the rest from
  // VIEW_PLANE_BITS. A result of 0 means no plane cuts it.
  int mask = 0x3F;
  if ((int64_t)c.z + r < VIEW_NEAR) return VIEW_OUTSIDE;
  if ((int64_t)c.z - r > VIEW_NEAR) mask = 0x3E;
  // The far test looks at the centre alone and ignores the radius, so no sphere is reported as
  // crossing the far plane and its bit is dropped next.
  if (c.z > VIEW_FAR) return VIEW_OUTSIDE;
  mask &= ~2;
  for (int i = 0; i < 4; ++i) {
    const FixedVector& n = ViewPlanes[i];
    int64_t d = (FixedProduct(n.x, c.x) + FixedProduct(n.y, c.y) + FixedProduct(n.z, c.z)) >> 16;
    // With radius 2, a distance of -3 is outside, 3 is wholly inside and clears the bit, and 1
    // keeps the bit because the sphere straddles the plane.
    if (d < -(int64_t)r) return VIEW_OUTSIDE;
    if (d > r) mask &= ~VIEW_PLANE_BITS[i];
  }
  return mask;
}

void ViewBasisFloat(float side[3], float forward[3], float up[3]) {
  const View* view = CurrentView;
  forward[0] = forward[1] = 0.0f;
  forward[2] = -1.0f;
  if (view) {
    forward[0] = -(float)view->direction.x / 65536.0f;
    forward[1] = -(float)view->direction.y / 65536.0f;
    forward[2] = -(float)view->direction.z / 65536.0f;
  }
  Normalise3(forward);
  side[0] = forward[1];
  side[1] = -forward[0];
  side[2] = 0.0f;
  // Looking straight up or down leaves no horizontal side, so the x axis is used; UpdateViewAxes
  // keeps its previous right axis instead. With forward (0,0,-1) the up vector becomes (0,1,0).
  if (side[0] == 0.0f && side[1] == 0.0f) side[0] = 1.0f;
  Normalise3(side);
  up[0] = side[1] * forward[2] - side[2] * forward[1];
  up[1] = side[2] * forward[0] - side[0] * forward[2];
  up[2] = side[0] * forward[1] - side[1] * forward[0];
}

void ViewBasisMatrix(FloatMatrix* out) {
  float side[3], forward[3], up[3];
  ViewBasisFloat(side, forward, up);
  for (int i = 0; i < 3; ++i) {
    // The axes go in as columns, the transpose of the row layout in ViewFrame.
    out->m[3 * i] = side[i];
    out->m[3 * i + 1] = up[i];
    out->m[3 * i + 2] = forward[i];
  }
}
