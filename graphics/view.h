// The camera record: where the camera is, where it looks, how the scene maps
// onto the screen rectangle it is drawn into, and the light the software
// lighting reads. One view is current at a time; its owner moves it and then
// calls UpdateViewAxes (or SetViewRect for part of the screen), which rebuilds
// the view frame, the volume planes and the light vectors.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"
#include "graphics/colours.h"
#include "graphics/matrix.h"

struct View {
  FixedVector position;
  FixedVector direction;        // unit, from the scene toward the camera
  FixedVector sunDirection;     // unit, toward the sun, world space
  FixedVector viewSun;          // sunDirection in view space
  FixedVector viewUp;           // the world's up axis in view space
  // Half vectors of the highlights, view space; set by the car drawing.
  FixedVector specularVector, specularVector2;
  Fixed fovScaleX, fovScaleY;   // the view's width and height at distance 1
  int32_t centreX, centreY;     // projection centre, pixels
  int32_t horizonRow;
  int32_t specularOn;           // the lighting adds highlights
  Fixed pixelScale;             // pixels per unit of sideways offset at distance 1
  Fixed cameraDistance;
  float halfFovTangent;
  Angle16 heading, pitch;
  Colour ground, skyHigh, skyLow;   // ambient light from below and above
  Colour sunColour;
  int32_t sunIntensity[3];      // 0-255 a channel
  int32_t secondIntensity[3];   // the second light of the highlights
  int32_t skyChannels[3];
};

extern View* CurrentView;
extern View PreviewView;

// Maps world points to view space: rows right, up and forward from the
// camera, origin -(rows x position).
extern FixedFrame ViewFrame;
// 0 for a perspective view, else the width of an orthographic one.
extern Fixed OrthoZoom;
extern int ViewTop, ViewBottom;
// The four side planes of the view volume, view space, unit normals (a
// point is inside when its dot product with the normal is positive), in the
// order of their mask bits VIEW_PLANE_BITS.
extern FixedVector ViewPlanes[4];
extern const int VIEW_PLANE_BITS[4];
// The camera's view transform (world to view, metres) that drawing goes
// back to after drawing in view space.
extern Matrix4 CameraMatrix;

// The near and far distances of the volume test.
constexpr Fixed VIEW_NEAR = 16384;
constexpr Fixed VIEW_FAR = 536870912;
// SphereInViewVolume: the sphere is wholly outside.
constexpr int VIEW_OUTSIDE = 256;
constexpr int VIEW_PLANE_NEAR = 1;

// Initialises a view and makes it the current view: zoom is the width at
// distance 1 until the first SetViewRect, distance the owner's camera
// distance in metres, light the direction toward the sun.
void CreateView(View* view, const FixedVector& position, const FixedVector& direction, float zoom,
                float distance, const float lightDirection[3]);
// Rebuilds ViewFrame from the current view and sets the full-screen rectangle.
void UpdateViewAxes();
void SetFullScreenViewRect();
// The projection centre, field-of-view scales, volume planes, light
// vectors and the camera transform for a rectangle of the screen.
void SetViewRect(int left, int top, int right, int bottom, int centreX, int centreY);

// 256 when the sphere (centre in view space, z the distance along the view
// direction) is outside the view volume, else the mask of the planes it
// still crosses: 1 near, 4, 8, 16 and 32 the sides; 0 wholly inside.
int SphereInViewVolume(const FixedVector& centre, Fixed radius);
