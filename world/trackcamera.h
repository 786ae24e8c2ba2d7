// A trackside TV camera (type 10): invisible; the world's camera-area map
// chooses one for a point, and the view is aimed from it.
#pragma once
#include <cstdint>

#include "world/trackobject.h"

enum TrackCameraModes {
  CAMERA_FIXED_VIEW = 1,      // the camera's own heading and pitch
  CAMERA_AIMED_FAR = 2,       // aimed; field of view fixed at the far value
  CAMERA_AIMED_ZOOM = 4,      // aimed; field of view by the distance
};

class TrackCamera : public TrackObject {
 public:
  TrackCamera(Fixed placeX, Fixed placeY);
  int Read(DataFile* stream, int version) override;
  void GetPosition(FixedVector* position, float* heading) override;
  void SetPosition(Fixed x, Fixed y, float heading) override;
  int TypeId() override { return 10; }
  void Setup() override;

  int32_t mode = 0;            // CAMERA_...
  float height = 0.0f;         // metres
  float heading = 0.0f, pitch = 0.0f;  // radians
  float farFov = 1.0f;
  float farDistance = 100.0f;  // metres
  float nearFov = 1.0f;
  float nearDistance = 10.0f;  // metres
};
