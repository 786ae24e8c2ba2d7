// Track objects drawn by distance from level-of-detail meshes. The meshes,
// levels and drawing come with the level-of-detail work; the state bytes
// that physics and the world read are here.
#pragma once
#include <cstdint>

#include "world/trackobject.h"

class LodMeshObject : public TrackObject {
 public:
  int IsLodMesh() override { return 1; }

  // 1 while the object is not drawn as a still object at its place (its
  // body moved it, it is a hidden marker, or not of this direction).
  uint8_t displaced = 0;
  // 1 while a displaced object's body is out of the simulation; not drawn.
  uint8_t retired = 0;
  // 1 when a surface of its mesh needs the transparency sort.
  uint8_t alpha = 0;
  uint8_t spareState = 0;
};
