// An attachment object (type 8): a cross-section of the track, a vertical
// line at a position and heading with points that strips attach their
// curves to, and a few flat triangles of its own. Set-up, the end views
// strips take of it and drawing come with the attachment work.
#pragma once
#include <cstdint>

#include "world/trackobject.h"

enum AttachmentFlags {
  ATTACH_JOINED = 1,       // points and place from two other attachment objects
  ATTACH_EXTRA_FLOAT = 2,  // the record carries one float, dropped
  ATTACH_TEXTURED = 8,
};

struct AttachmentPoint {
  Fixed height;
  Fixed offset;            // along the line
  float angle;             // radians
  float slope;             // rise per metre
  uint8_t snap;
  uint8_t reserved[3];
  uint16_t u, v;
};

struct AttachmentTriangle {
  uint8_t points[3];
  uint8_t facing;
};

class AttachmentObject : public TrackObject {
 public:
  AttachmentObject(Fixed placeX, Fixed placeY);
  ~AttachmentObject() override;
  int Read(DataFile* stream, int version) override;
  void GetPosition(FixedVector* position, float* heading) override;
  void SetPosition(Fixed x, Fixed y, float heading) override;
  int TypeId() override { return 8; }

  uint16_t flags = 0;
  uint16_t texture = 0;
  float heading = 0.0f;
  uint8_t pointCount = 0, triangleCount = 0;
  uint8_t match[2] = {};
  uint16_t sources[2] = {};
  AttachmentPoint* points = nullptr;        // owned
  AttachmentTriangle* triangles = nullptr;  // owned
};
