// An attachment object (type 8): a cross-section of the track, a vertical
// line at a position and heading with points that strips attach their
// curves to, and a few flat triangles in its own plane that it draws
// itself. A joined attachment takes its points from the matching points of
// two other attachments and spans the gap between them.
#pragma once
#include <cstdint>

#include "world/trackobject.h"

enum AttachmentFlags {
  ATTACH_JOINED = 1,       // points and place from two other attachment objects
  ATTACH_EXTRA_FLOAT = 2,  // the record carries one float, dropped
  ATTACH_TEXTURED = 8,
  ATTACH_FACES_A = 0x40,   // set-up: some triangle faces the one way
  ATTACH_FACES_B = 0x80,   // and some the other
};

// Snap bytes of a point: 0 free; 1 and 2 move the point to the object's
// smallest and largest offset at set-up.
enum AttachmentSnap {
  SNAP_FREE = 0,
  SNAP_LOW = 1,
  SNAP_HIGH = 2,
};

struct AttachmentPoint {
  Fixed height;
  Fixed offset;            // along the line
  float angle;             // radians, turned from the line's normal
  float slope;             // rise per metre of run
  uint8_t snap;
  uint8_t reserved[3];
  uint16_t u, v;           // texture coordinates, fractions of 65535 (set-up)
};

struct AttachmentTriangle {
  uint8_t points[3];
  uint8_t facing;          // ATTACH_FACES_A or ATTACH_FACES_B after set-up
};

class AttachmentObject : public TrackObject {
 public:
  AttachmentObject(Fixed placeX, Fixed placeY);
  ~AttachmentObject() override;
  void Draw() override;
  int Read(DataFile* stream, int version) override;
  void GetPosition(FixedVector* position, float* heading) override;
  void SetPosition(Fixed x, Fixed y, float heading) override;
  int TypeId() override { return 8; }
  void Setup() override;

  // The end views strips take. Side 1 reads point k as the object faces;
  // any other side turns the object about: point (count - 1 - k), with the
  // offset and the slope negated. An index outside the points gives 0 (and
  // PointPosition writes nothing).
  void PointPosition(int side, int k, FixedVector* out) const;
  Fixed PointHeight(int side, int k) const;
  Fixed PointLateral(int side, int k) const;
  float PointSlope(int side, int k) const;
  float PointAngle(int side, int k) const;
  int PointSnap(int side, int k) const;
  // The world position of point k of a plain object (no side, no joining).
  void PlainPointPosition(int k, FixedVector* out) const;
  // The two source objects of a joined object, or null.
  const AttachmentObject* Source(int j) const;

  uint16_t flags = 0;
  uint16_t texture = 0;
  float heading = 0.0f;
  uint8_t pointCount = 0, triangleCount = 0;
  uint8_t match[2] = {};
  uint16_t sources[2] = {};
  AttachmentPoint* points = nullptr;        // owned
  AttachmentTriangle* triangles = nullptr;  // owned

 private:
  int PointIndex(int side, int k) const { return side == 1 ? k : pointCount - 1 - k; }
};

// The heading as the angle tables take it: radians x 10430, truncated.
// A heading beyond any turn the tables hold (or not a number) gives 0.
inline Angle16 HeadingAngle(float heading) {
  float a = heading * 10430.0f;
  return a > -2.0e9f && a < 2.0e9f ? (Angle16)(int32_t)a : 0;
}
