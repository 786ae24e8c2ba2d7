// Car drawing: a car placed in view space, culled, given a level of detail
// by its distance, lit from the track's light grid, and drawn part by part:
// its parts, wheels and body (as engine-mesh instances on the hardware path,
// as mesh objects on the software path), lamps and glows, and its overlay
// markers. The turning car preview of the garage and setup screens, and the
// small 3D shapes of the diagnostic views (discs, tubes, point markers).
#pragma once
#include <cstdint>

#include "core/fixedmath.h"
#include "core/colours.h"
#include "graphics/view.h"
#include "vehicle/vec3.h"

class Car;
struct ObjectNode;
struct AxlePart;
class Wheel;

// 1 normally; the garage clears it around its own preview.
extern int CarDrawCulling;
// Not 0: draw mode 0 and the parts are forced; 1 also draws the markers.
extern int CarOverlayMode;
// Cleared by the race view each frame; each drawn car adds 4, 2 or 1.
extern int CarDetailLoad;
// The view's show-wheels option for plain draws (mode 0).
extern int CarShowWheelsInPlainDraw;
// The speed of the viewed car (m/s) in inside views, else 0; set by the race
// view for the multiplayer in-range rule.
extern float CarViewedSpeed;
// Not 0 while the camera is an outside view.
extern int CarOutsideCamera;
extern float PreviewSpinCos, PreviewSpinSin;
extern Fixed DiscSin[8], DiscCos[8];

void InitDiscSinCos();

// The level of a body model for a level distance (Fixed), and the detail
// load it adds; -1 when the car is beyond its last level.
int CarLevelForDistance(const ObjectNode* model, Fixed lodDistance);
int CarDetailLoadFor(int level);
// D and lodDistance of a view-space distance d (metres): D = the rounded
// distance, zoomed by halfFovTangent below 1, at least 1 m; lodDistance =
// D x scale.
void CarLevelDistances(float d, float halfFovTangent, float screenScale, Fixed* D, Fixed* lodDistance);
// 1 when a part of that radius (Fixed) is drawn at the level distance.
int CarPartDrawn(Fixed radius, Fixed lodDistance);
// Whether a part of the body model's kind is drawn (the steering wheel 2,
// cockpit parts 4 and 10, wings 6 and 7, plain parts 0 and 3).
int CarPartKindDrawn(int kind, int mode, bool tested, bool hardware, uint32_t definitionFlags);
// Whether the driver and passengers are drawn.
int CarDriverDrawn(int mode, bool tested, bool hardware, uint32_t definitionFlags);
// The frame a seated figure (driver or passenger) is drawn in: the car's
// view frame moved to the seat, its x negated in a car driven from the other
// side. The figure's animation frames are posed about the seat.
FixedFrame SeatedFigureFrame(const Car& car, Vec3 seat);
// The driver's eye in the car's frame (x right, y forward, z up) from his
// figure: the head (the first part) posed for the steering and turned by the
// driver's look, or with animated false the head of the rest pose (no
// steering, no look); at the seat on the side the figure is drawn. 0 when the
// car has no posed driver figure.
int DriverEyePoint(Car* car, bool animated, Vec3* eye);
// The shadow requests from the car's shade: in shadow below 0.99, lit from
// above over 0.01.
void RequestCarShadows(Car* car, const View* view, int lastLevel);
// Whether the wheels are drawn for a draw of this mode.
int CarDrawsWheels(int mode, int lodIndex, int levelCount, int overlay, uint32_t definitionFlags, int showWheels);
// The wheels' axle-part detail for a level distance (1 full, 2 simple).
int CarWheelDetail(Fixed lodDistance, int lowResWheels);

// A light grid over the track path: W x H cells of 8 bytes (normal x, y,
// z, shade, sky r, g, b, spare) and 4 bytes (sun r, g, b, spare).
struct CarLightGrid {
  int width, height;
  const uint8_t* cells8;
  const uint8_t* cells4;
};
struct CarLightSample {
  float normal[3];
  float shade;
  float sky[3];
  float sun[3];
};
// The grid of the path for the light scheme: 0 when the path has none (or
// an empty one).
struct TrackPath;
int CarLightGridOf(const TrackPath* path, int lightScheme, CarLightGrid* out);
// Bilinear sample at (u, v) in [0, 1]; 0 (nothing written) when the grid
// has no cells.
int SampleCarLightGrid(const CarLightGrid* grid, float u, float v, CarLightSample* out);

// The turning preview of a car at the point (x, y, z) m, seen from distance m.
void DrawCarPreview(Car* car, uint16_t heading, uint16_t turn, float x, float y, float z, float distance,
                    float fovTangent);
// From a wheel's hub to the centre its tyre is drawn about, in the wheel's
// frame. The wheel's centre offset reaches down to the tyre's foot, where the
// tyre meets the ground; the drawn centre lies a tyre radius above it, so only
// the offset's reach along the axle and the wheelbase's correction remain.
Vec3 WheelCentreOffset(const Wheel& wheel);
// A wheel's centre (Fixed, x 65536) and the ends of its axle.
void CarAxleEnds(const Car* car, const Wheel& wheel, FixedVector* inner, FixedVector* outer, FixedVector* centre);
void DrawDisc3D(const FixedVector& centre, Fixed radius, uint32_t colour);
void DrawSegmentQuad3D(const FixedFrame& frame, const FixedVector& a, const FixedVector& b, float radius);
