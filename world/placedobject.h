// A placed object: one instance of a world template standing at a position
// with a heading, pitch, roll and height: cones, tyres, barriers, the parts of
// the start lights, start and pit markers and every layout object. When its
// template asks for physics it owns a body that rests in the world's object
// grid until something knocks it.
#pragma once
#include <cstdint>

#include "world/lodmeshobject.h"

class PhysicsObject;

constexpr int16_t PLACED_NO_RECORD_Z = INT16_MIN;

enum PlacedObjectFlags {
  PLACED_START_LIGHT = 0x20,
  PLACED_MARKER = 0x40,       // a start or pit position marker: never drawn, no body
  PLACED_PIT_MARKER = 0x80,
  PLACED_LINE_MARKER = 0x100, // a layout's finish or checkpoint line
  PLACED_OWN_HEADING = 0x200,
};

class PlacedObject : public LodMeshObject {
 public:
  PlacedObject(Fixed placeX, Fixed placeY);
  ~PlacedObject() override;

  // Heading, pitch, roll, height, flags, template, marker index and size; a
  // template index outside the world's templates reads as -1.
  int Read(DataFile* stream, int version) override;
  void GetPosition(FixedVector* position, float* heading) override;
  void SetPosition(Fixed x, Fixed y, float heading) override;
  int TypeId() override { return 4; }
  // The bounds, the level table of the template and the bounding sphere.
  void Setup() override;
  // 2 for an object-model template, 1 for a point set, 3 for any other kind.
  int MeshKind() override;
  // Builds the drawable of one level of detail; keep not 0 leaves the
  // drawable's distance window as it is.
  void BuildLod(int level, int keep) override;

  // The object's frame: its place at its height, turned by heading, pitch
  // and roll, every matrix element scaled by the template's scale.
  void ObjectFrame(FixedFrame* frame, float scale) const;
  // Drops the template: no drawable, no lighting, no body, radius 0.
  void ClearTemplate();
  // Deletes the current drawable; the next draw builds it again.
  void ReleaseDrawable();
  // Draws the template's own drawable where the body is (a displaced
  // object that has a body).
  void DrawWithBody();

  // Builds the body at the object's stored place from its template; nothing
  // when the template has no physics or its hull gives no body.
  void BuildBody();
  void ReleaseBody();

  int16_t templateIndex = -1;   // into the world's templates; -1 none
  uint8_t markerIndex = 0;
  uint8_t markerSize = 0;
  float heading = 0.0f, pitch = 0.0f, roll = 0.0f;  // radians
  float height = 0.0f;          // metres: z of the origin
  uint32_t flags = 0;           // PLACED_...
  PhysicsObject* body = nullptr;  // owned
  // A layout object: the height byte (quarter metres) of the record it was
  // placed from, which its packed record gives back; PLACED_NO_RECORD_Z for
  // the world file's objects. The ground probe that placed the object
  // started from that height, and its fixed-point hit moves by a few
  // 1/65536 m with the start: a record rebuilt from the snapped height
  // would place the object again a hair higher or lower, and a replay or a
  // guest would knock over cones that do not stand where the race's stood.
  int16_t recordZ = PLACED_NO_RECORD_Z;
};
