#include "graphics/view.h"

#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "graphics/renderengine.h"

View* CurrentView = nullptr;
View PreviewView;
FixedFrame ViewFrame = {{{65536, 0, 0, 0, 65536, 0, 0, 0, 65536}}, {0, 0, 0}};
Fixed OrthoZoom = 0;
int ViewTop = 0, ViewBottom = 0;
FixedVector ViewPlanes[4];
const int VIEW_PLANE_BITS[4] = {4, 8, 32, 16};
Matrix4 CameraMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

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

}  // namespace

void CreateView(View* view, const FixedVector& position, const FixedVector& direction, float zoom,
                float distance, const float lightDirection[3]) {
  memset((void*)view, 0, sizeof *view);
  view->position = position;
  view->direction = direction;
  view->fovScaleX = RoundToInt((double)zoom * 65536.0);
  view->cameraDistance = RoundToInt((double)distance * 65536.0);
  FixedVector light = {RoundToInt((double)lightDirection[0] * 65536.0), RoundToInt((double)lightDirection[1] * 65536.0),
                       RoundToInt((double)lightDirection[2] * 65536.0)};
  FixedNormaliseSafe(light, &view->sunDirection);
  view->sunColour = {255, 255, 255, 0};
  for (int c = 0; c < 3; ++c) view->sunIntensity[c] = 255;
  view->heading = 0xE800;
  view->pitch = 0x0C00;
  CurrentView = view;
}

void UpdateViewAxes() {
  View* view = CurrentView;
  if (!view) return;
  const FixedVector& d = view->direction;
  int32_t h = IntLength2(d.x, d.y);
  // Looking straight up or down has no right axis: keep the last one.
  if (h != 0) {
    Fixed a = (Fixed)((int64_t)d.y * 65536 / h), b = (Fixed)((int64_t)d.x * 65536 / h);
    FixedMatrixSet(&ViewFrame.matrix, FixedNeg(a), b, 0, FixedNeg(FixedMul(b, d.z)), FixedNeg(FixedMul(a, d.z)), h,
                   FixedNeg(d.x), FixedNeg(d.y), FixedNeg(d.z));
  }
  ViewFrame.origin = Rotate(view->position);
  ViewFrame.origin = {FixedNeg(ViewFrame.origin.x), FixedNeg(ViewFrame.origin.y), FixedNeg(ViewFrame.origin.z)};
  SetFullScreenViewRect();
  FixedVector level = Rotate({FixedNeg(d.x), FixedNeg(d.y), 0});
  view->horizonRow = level.z != 0 ? view->centreY - (int32_t)((int64_t)level.y * view->pixelScale / level.z)
                                  : view->centreY;
}

void SetFullScreenViewRect() { SetViewRect(0, 0, RenderWidth, RenderHeight, RenderWidth / 2, RenderHeight / 2); }

void SetViewRect(int left, int top, int right, int bottom, int cx, int cy) {
  View* view = CurrentView;
  ViewTop = top;
  ViewBottom = bottom;
  // The software filler keeps to the rows of the view.
  SetTriangleFillerRows(top, bottom);
  if (!view) return;
  int w = right - left, h = bottom - top;
  if (w <= 0 || h <= 0) return;
  view->centreX = cx;
  view->centreY = cy;
  view->fovScaleX = (Fixed)(FovTangent * 65536.0f);
  view->fovScaleY = (Fixed)((int64_t)view->fovScaleX * h / w);
  view->halfFovTangent = FovTangent / 2.0f;
  view->pixelScale = view->fovScaleX > 0 ? (Fixed)(((int64_t)w << 16) / view->fovScaleX) : 0;
  view->viewSun = Rotate(view->sunDirection);
  view->viewUp = Rotate({0, 0, 65536});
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

int SphereInViewVolume(const FixedVector& c, Fixed r) {
  int mask = 0x3F;
  if ((int64_t)c.z + r < VIEW_NEAR) return VIEW_OUTSIDE;
  if ((int64_t)c.z - r > VIEW_NEAR) mask = 0x3E;
  if (c.z > VIEW_FAR) return VIEW_OUTSIDE;
  mask &= ~2;
  for (int i = 0; i < 4; ++i) {
    const FixedVector& n = ViewPlanes[i];
    int64_t d = (FixedProduct(n.x, c.x) + FixedProduct(n.y, c.y) + FixedProduct(n.z, c.z)) >> 16;
    if (d < -(int64_t)r) return VIEW_OUTSIDE;
    if (d > r) mask &= ~VIEW_PLANE_BITS[i];
  }
  return mask;
}
