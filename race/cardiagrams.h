// Live engineering diagrams of a car, drawn in the interface's 2D batch from
// the wheels and axle parts as the physics leaves them: a front view of one
// axle's suspension with its geometry values, a cross-section of each tyre
// coloured by temperature, and per-wheel panels of damage and tread
// temperatures. They only read the car, except that a freshly bent part's
// damage state drops from "just bent" to "bent" once it has been shown.
#pragma once
#include <cstdint>

#include "vehicle/vec3.h"

class Car;
class Wheel;
struct AxlePart;

// Packed 0xAARRGGBB of a temperature against the optimum (both K): black 50 K
// or more below, through blue at 25 K below, green at the optimum, to red
// 25 K or more above. A NaN is black.
uint32_t TemperatureColour(float temperature, float optimum);
// The optimum (K) of the axle part's tyre type.
float TyreOptimum(const AxlePart* axle);
// The section of the tread under a rotation angle (rad): the nearest of 16
// less 8, wrapped into 0..15 for negative angles too.
int TyreSectionIndex(float angle);

// Translated names: suspension types 0-5, axles 0 "REAR" and 1 "FRONT".
const char* SuspensionTypeName(int type);
const char* AxleName(int axle);

// The wheel values the diagrams take before drawing, so that one picture
// shows one moment: 64 bytes.
struct WheelSnapshot {
  Vec3 centre;        // local: the hub and its steered offset
  Vec3 contact;       // local
  Vec3 force;         // local: what the wheel passes to the car
  Vec3 spinAxis;      // local, steered
  float side;
  int32_t touching;   // the tyre is in contact
  int32_t found;      // the snapshot holds a wheel
  float load;         // N
};
static_assert(sizeof(WheelSnapshot) == 64);
void CopyWheelSnapshot(WheelSnapshot* destination, const WheelSnapshot* source);
// The snapshot of one of the car's wheels.
void TakeWheelSnapshot(WheelSnapshot* out, const Car* car, const Wheel* wheel);

// The axle's diagram in the rectangle (x, y the top left).
void DrawSuspensionView(Car* car, int axle, float x, float y, float width, float height);
// The cross-section of one wheel's tyre: a profile point (px, py) goes to
// (side x px x xScale + originX, (py - (rim radius - 0.005)) x yScale +
// originY); yScale is negative for the usual upright picture.
void DrawTyreSection(const AxlePart* axle, const Wheel* wheel, float lineWidth, float verticalFactor, float xScale,
                     float yScale, float originX, float originY, int singleSection);
// The race view's per-wheel panels (the tyre and the damage panels).
void DrawWheelDamage(Wheel* wheel, const AxlePart* axle, int outer);
void DrawWheelTyreInfo(const Wheel* wheel, const AxlePart* axle, int outer, int singleSection);

// A thick segment: two triangles reaching halfWidth to each side, the
// across offset's y times verticalFactor (the screen's aspect); texture u 0
// at the first end and 1 at the second, v 0 and 1 across.
void DrawThickLine(float halfWidth, float verticalFactor, float x1, float y1, float x2, float y2, uint32_t colour);
// Where a local point (x across, z up) of an axle diagram lands.
struct DiagramFrame {
  float originX, originY;   // screen position of local x 0 and the ground
  float scaleX, scaleY;     // screen units a metre; scaleY negative (up)
  float groundZ;            // local z of the ground
};
// The suspension links of the wheel's side of the axle part as thick lines
// with dots at the points: fixed to the body black, moving light grey.
void DrawAxleLinks(const AxlePart* axle, const Wheel* wheel, float halfWidth, const DiagramFrame& frame,
                   const WheelSnapshot& snapshot);
// A triangle from the contact point along the wheel's contact force, 1.2
// tyre radii long.
void DrawLoadArrow(const AxlePart* axle, const WheelSnapshot& snapshot, const DiagramFrame& frame);
// A small label left (side -1) or right (side 1) of a bar at x.
void DrawWheelLabel(float x, const char* text, int side, float y);

// The texts the diagrams drew last, for their tests.
struct DiagramText {
  char text[48];
  float x, y;
  uint32_t colour;
};
constexpr int DIAGRAM_TEXTS = 32;
extern DiagramText DiagramTexts[DIAGRAM_TEXTS];
extern int DiagramTextCount;
void ClearDiagramTexts();
