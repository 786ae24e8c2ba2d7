// The camera record: where the camera is, where it looks, how the scene maps
// onto the screen rectangle it is drawn into, and the light the software
// lighting reads. One view is current at a time; its owner moves it and then
// calls UpdateViewAxes (or SetViewRect for part of the screen), which rebuilds
// the view frame, the volume planes and the light vectors.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"
#include "core/colours.h"
#include "graphics/matrix.h"

struct MouseStateRecord;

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
  Angle16 heading, pitch;       // the editor camera's angles
  // Ambient light from below (ground) and from above (skyHigh, the view's
  // sky colour that the race view clears to); the light scheme writes them.
  Colour ground, skyHigh, skyLow;
  Colour sunColour;
  int32_t sunIntensity[3];      // 0-255 a channel
  // The sky colour's red, green and blue; also the intensity of the
  // highlights' second light.
  int32_t skyChannels[3];
  float schemeFactor;           // written by the light scheme; 0.3 at creation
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
// The current view's sun colour and intensity from the settings, its sky
// channels, and the hemisphere factors the software lighting reads.
void SetupViewLighting();
// Only the hemisphere factors, from the current view's ground and sky
// colours: what a car drawn with the view is lit with. The view's own sun
// and sky light, which the world's objects take, stay as they are.
void SetLightingFactorsFromColours();
// Rebuilds ViewFrame from the current view and sets the full-screen
// rectangle. A vertical direction has no right axis of its own: the last
// one stays ((1, 0, 0) before any other).
void UpdateViewAxes();
void SetFullScreenViewRect();
// The viewport, projection, projection centre, field-of-view scales, volume
// planes, clip rectangle, light vectors and the camera transform for a
// rectangle of the screen.
void SetViewRect(int left, int top, int right, int bottom, int centreX, int centreY);
// Orthographic projection of the given width (metres, times 0.7853975).
void SetOrthoProjection(float width);

// Normalised screen coordinates of a world point (-1 to 1 across, y down):
// 1 when it lies on screen, 0 behind the near distance or off screen (x and
// y are still written once the point is in front).
int WorldToScreen(const FixedVector& point, float* x, float* y);
// Float unit axes of the current view: forward along -direction, side level
// to its right, up = side x forward; the matrix has them as columns side,
// up, forward.
void ViewBasisFloat(float side[3], float forward[3], float up[3]);
void ViewBasisMatrix(FloatMatrix* out);

// The rasteriser's clip rectangle in quarter pixels, the projection centre
// and pixelScale in quarter pixels (the software filler reads them).
extern int32_t ClipLeft4, ClipTop4, ClipRight4, ClipBottom4, ClipCentreX4, ClipCentreY4;
extern Fixed ClipPixelScale4;
// The light vectors in view space as floats (the vertex shaders read them).
extern float ViewSunFloat[3], ViewUpFloat[3];

// The far plane of a perspective view in metres, from the scene shown (set
// by the world); 8192 when null.
extern float (*SceneFarPlane)();

// Puts the camera's globals back to their start (tests).
void ResetViewGlobals();

// 256 when the sphere (centre in view space, z the distance along the view
// direction) is outside the view volume, else the mask of the planes it
// still crosses: 1 near, 4, 8, 16 and 32 the sides; 0 wholly inside.
int SphereInViewVolume(const FixedVector& centre, Fixed radius);
