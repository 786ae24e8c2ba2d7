/*
 * Turns a point on the track into a camera, and a camera into a view. FindCameraAt picks a camera
 * number from the camera-area triangles below a point; AimTrackCamera takes an object index and
 * writes position, direction and distance into CurrentView. The values it aims with come from
 * Read, which refuses a record whose values are out of range.
 */
#include "world/trackcamera.h"

#include <cmath>
#include <cstdlib>

#include "core/datafile.h"
#include "core/detmath.h"
#include "graphics/view.h"
#include "world/world.h"
#include "world/worldfloats.h"

TrackCamera::TrackCamera(Fixed placeX, Fixed placeY) {
  x = placeX;
  y = placeY;
}

int TrackCamera::Read(DataFile* stream, int version) {
  (void)version;
  mode = stream->ReadInt();
  height = stream->ReadFloat();
  heading = stream->ReadFloat();
  pitch = stream->ReadFloat();
  farFov = stream->ReadFloat();
  // The three zoom values are in the record only with this bit. Without it the member defaults
  // stay and go through the same range checks below.
  if (mode & CAMERA_AIMED_ZOOM) {
    farDistance = stream->ReadFloat();
    nearFov = stream->ReadFloat();
    nearDistance = stream->ReadFloat();
  }
  if (!WorldReach(height)) return 0;
  for (float v : {heading, pitch, farFov, nearFov})
    if (!WorldAngle(v)) return 0;
  for (float v : {farDistance, nearDistance})
    if (!WorldDistance(v)) return 0;
  return stream->overran ? 0 : 1;
}

void TrackCamera::GetPosition(FixedVector* position, float* outHeading) {
  *position = {x, y, 0};
  *outHeading = heading;
}

void TrackCamera::SetPosition(Fixed newX, Fixed newY, float newHeading) {
  x = newX;
  y = newY;
  heading = newHeading;
}

void TrackCamera::Setup() {
  radius = 0;
  minX = maxX = x;
  minY = maxY = y;
}

// Returns the camera of the highest triangle that lies below p and holds it in plan, or -1. Of
// equal heights the earlier triangle wins.
int World::FindCameraAt(const FixedVector& p) const {
  float pz = (float)p.z / 65536.0f;
  int result = -1;
  float best = 0.0f;
  for (int i = 0; i < cameraTriangleCount; ++i) {
    const CameraAreaTriangle& t = cameraTriangles[i];
    if (!(pz > t.height)) continue;
    int inside = 1;
    static const int from[3] = {2, 0, 1}, to[3] = {0, 1, 2};
    for (int e = 0; e < 3 && inside; ++e) {
      const CameraAreaPoint& a = cameraPoints[t.points[from[e]]];
      const CameraAreaPoint& b = cameraPoints[t.points[to[e]]];
      // Positive means p lies right of the edge from a to b, so triangles run counter-clockwise
      // and a point on an edge is inside. With a (0, 0) and b (10, 0), p (5, -1) gives 10 and is
      // out; p (5, 1) gives -10.
      double side = ((double)p.x - a.x) * ((double)b.y - a.y) - ((double)p.y - a.y) * ((double)b.x - a.x);
      if (side > 0) inside = 0;
    }
    if (!inside) continue;
    if (result == -1 || t.height > best) {
      result = i;
      best = t.height;
    }
  }
  return result == -1 ? -1 : cameraTriangles[result].camera;
}

void World::AimTrackCamera(const FixedVector& target, int index, float* fieldOfView, int* aimed) {
  if (index < 0 || index >= objectCount || !objects[index] || objects[index]->TypeId() != 10) return;
  TrackCamera* k = static_cast<TrackCamera*>(objects[index]);
  View* view = CurrentView;
  *fieldOfView = k->farFov < 0.05f ? 0.05f : k->farFov;
  if (k->mode & CAMERA_FIXED_VIEW) {
    // Heading about z, then pitch about x; the view looks along the
    // rotation's second column, and its direction points back at the camera.
    double ch = DetCos(k->heading), sh = DetSin(k->heading);
    double cp = DetCos(k->pitch), sp = DetSin(k->pitch);
    float column[3] = {(float)(-sh * cp), (float)(ch * cp), (float)sp};
    if (view) {
      view->direction = {RoundToInt(-column[0] * 65536.0), RoundToInt(-column[1] * 65536.0),
                         RoundToInt(-column[2] * 65536.0)};
      view->position = {k->x, k->y, MetresToFixed(k->height)};
      view->cameraDistance = 65536;
    }
    *aimed = 1;
    return;
  }
  int64_t dx = (int64_t)k->x - target.x, dy = (int64_t)k->y - target.y;
  int64_t dz = (int64_t)MetresToFixed(k->height) - target.z;
  // The far bit wins when both are set.
  if ((k->mode & CAMERA_AIMED_ZOOM) && !(k->mode & CAMERA_AIMED_FAR)) {
    float dist = (float)std::sqrt((double)dx * dx + (double)dy * dy + (double)dz * dz) / 65536.0f;
    float fov;
    if (dist > k->farDistance) {
      fov = k->farFov;
    } else if (dist < k->nearDistance) {
      fov = k->nearFov;
    } else {
      float span = k->farDistance - k->nearDistance;
      // With near 10 m at 1.0 and far 100 m at 0.2, a distance of 55 m gives 1.0 + 0.5 x -0.8 =
      // 0.6. The test keeps a zero span from dividing.
      fov = span > 0 ? k->nearFov + (dist - k->nearDistance) / span * (k->farFov - k->nearFov) : k->nearFov;
    }
    *fieldOfView = fov < 0.05f ? 0.05f : fov;
  }
  double plan = std::sqrt((double)dx * dx + (double)dy * dy);
  double w = std::sqrt((double)dx * dx + (double)dy * dy + (double)dz * dz);
  // A target almost straight above or below, or within 1/256 m, gives no usable direction: the
  // view and *aimed stay as they were, though *fieldOfView is already written. A camera 16 m up
  // needs more than 1 m in plan.
  if ((double)std::llabs(dz) / 16.0 >= plan || w <= 256.0) return;
  if (view) {
    view->position = {k->x, k->y, MetresToFixed(k->height)};
    view->direction = {RoundToInt(dx * 65536.0 / w), RoundToInt(dy * 65536.0 / w), RoundToInt(dz * 65536.0 / w)};
  }
  if (k->mode & (CAMERA_AIMED_FAR | CAMERA_AIMED_ZOOM)) {
    if (view) view->cameraDistance = 65536;
    *aimed = 1;
  } else {
    if (view) view->cameraDistance = RoundToInt(w);
    *aimed = 0;
  }
}
