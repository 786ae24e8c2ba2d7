// The base of every object a world places on the track: its plan position,
// bounding sphere, configuration and direction masks, probe reach and plan
// bounds, and the virtual operations every class of track object answers.
// The base answers as an invisible object that nothing can touch.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"

struct DataFile;
struct ProbeRay;

class TrackObject {
 public:
  TrackObject();
  // The operations in slot order.
  virtual ~TrackObject();
  virtual void Draw();
  virtual void Reserved();
  // Non-zero when the circle at (x, y) with the radius may touch the object.
  virtual int PointTest(Fixed x, Fixed y, Fixed radius);
  // Casts the probe's segment (origin back along the ray) against the object;
  // a hit is taken only when its fraction exceeds the probe's, exactly as
  // PhysicsObject::RayTestFaces takes one. Non-zero when the probe was hit.
  // A wheel passes its bump kind, blend and value, which a road surface
  // updates; other probes pass null.
  virtual int Probe(const FixedVector& origin, const FixedVector& ray, ProbeRay* probe, int32_t* bumpKind,
                    int32_t* bumpBlend, int32_t* bumpValue);
  virtual int Read(DataFile* stream, int version);
  virtual void GetPosition(FixedVector* position, float* heading);
  virtual void SetPosition(Fixed x, Fixed y, float heading);
  virtual int TypeId();
  virtual int IsLodMesh();
  virtual void Setup();
  virtual int IsSurface();

  Fixed x = 0, y = 0;           // plan position
  FixedVector centre = {0, 0, 0};
  Fixed radius = 0;             // bounding sphere; 0: nothing to draw
  int16_t configMask = -1;      // bit n: belongs to configuration n
  uint8_t directionMask = 3;    // bit 0 forward, bit 1 reversed
  uint8_t probeReach = 0;       // hundredths of a metre (one unit is 655 in Fixed)
  Fixed minX = 0, maxX = 0, minY = 0, maxY = 0;  // plan bounds
};

// Reads an object record's header, makes the object of its type and lets it
// read the rest; null for a type without a class or a record cut short.
TrackObject* CreateTrackObject(DataFile* stream, int version);
