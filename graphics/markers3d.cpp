/*
 * Draws a vector as three thin coloured spikes at a point. DrawPointMarker3D scales the components
 * into offsets along the frame's axes, takes them to view space and passes each spike to
 * DrawFixedTriangle, which feeds the world batch. As the points are already in view space, the
 * view matrix is cleared before the batch and CameraMatrix is set again after the flush.
 */
#include "graphics/markers3d.h"

#include "graphics/renderengine.h"
#include "graphics/view.h"

void DrawPointMarker3D(const FixedFrame& frame, const FixedVector& point, const FixedVector& vector,
                       int32_t scale, const Colour& a, const Colour& b) {
  if (scale == 0) return;
  FixedFrame at = frame;
  FixedFrameTransform(frame, point, &at.origin);
  // Widened to 64 bits before the multiply. With scale 131072 a component of 65536 gives 32768,
  // half a metre.
  Fixed v[3] = {(Fixed)((int64_t)vector.x * 65536 / scale), (Fixed)((int64_t)vector.y * 65536 / scale),
                (Fixed)((int64_t)vector.z * 65536 / scale)};
  const Fixed width = 4096;   // 1/16 m
  uint32_t ca = PackColourXRGB(a.r, a.g, a.b), cb = PackColourXRGB(b.r, b.g, b.b);
  FixedVector origin = at.origin;
  RenderEngine::SetViewMatrix(nullptr);
  RenderEngine::SelectWorldBatch();
  for (int axis = 0; axis < 3; ++axis) {
    // The thin side of each triangle lies across x for the y and z lines, across y for x.
    FixedVector p0 = {0, 0, 0}, p1 = {0, 0, 0};
    if (axis == 0) {
      p0 = {v[0], width, 0};
      p1 = {v[0], -width, 0};
    } else if (axis == 1) {
      p0 = {-width, v[1], 0};
      p1 = {width, v[1], 0};
    } else {
      p0 = {width, 0, v[2]};
      p1 = {-width, 0, v[2]};
    }
    FixedVector w0, w1;
    FixedFrameTransform(at, p0, &w0);
    FixedFrameTransform(at, p1, &w1);
    uint32_t colour = axis == 2 ? cb : ca;
    // The z spike is drawn in both windings; x and y swap ends for a negative component, which
    // keeps their facing the same.
    if (axis == 2) {
      DrawFixedTriangle(origin, w0, w1, colour);
      DrawFixedTriangle(origin, w1, w0, colour);
    } else if (v[axis] >= 0) {
      DrawFixedTriangle(origin, w0, w1, colour);
    } else {
      DrawFixedTriangle(origin, w1, w0, colour);
    }
  }
  RenderEngine::FlushWorldBatch();
  RenderEngine::SetViewMatrix(&CameraMatrix);
}

void DrawFixedTriangle(const FixedVector& p0, const FixedVector& p1, const FixedVector& p2, uint32_t colour) {
  if (p0.z < 16384 && p1.z < 16384 && p2.z < 16384) return;
  // The vertices go in last to first, so the engine receives the opposite winding to the
  // arguments.
  const FixedVector* p[3] = {&p2, &p1, &p0};
  int index[3];
  for (int i = 0; i < 3; ++i)
    index[i] = RenderEngine::AddWorldVertex((float)p[i]->x / 65536.0f, (float)p[i]->y / 65536.0f,
                                            (float)p[i]->z / 65536.0f, 0.0f, 0.0f, colour);
  RenderEngine::AddTriangle(index[0], index[1], index[2]);
}
