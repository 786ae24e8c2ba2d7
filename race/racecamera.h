// The race cameras: the five view types, the viewed car, the look-around
// angle and the in-car camera with its head tracker, look axes, mouse look,
// tilt and head movement. The camera only reads the cars and the world.
#pragma once

struct RaceView;
class Car;

// View types.
enum RaceViewTypes {
  VIEW_CHASE = 0,
  VIEW_HIGH_CHASE = 1,
  VIEW_TV = 2,
  VIEW_DRIVER = 3,
  VIEW_CUSTOM = 4,
};

// Look modes.
enum LookModes { LOOK_AHEAD = 0, LOOK_BACK = 1, LOOK_LEFT = 2, LOOK_RIGHT = 3 };

// The camera at the viewed car: in views 3 and 4 its body model's custom
// view; in view 0, 1 m behind the car.
void PlaceViewAtCar(RaceView* view);
// The next car after the viewed one (backwards: the one before), wrapping,
// over the race order when it has cars, else over the slots with cars.
void CycleViewedCar(RaceView* view, int backwards);
// The V key: the next view type (backwards: the previous); the driver's
// view steps through the viewed car's camera points before it is left.
void StepViewType(RaceView* view, int backwards);
// Places the camera of the view type for this frame.
void UpdateRaceCamera(RaceView* view);
// The in-car camera: look mode as given; mirror 1 for the rear-view pass.
void UpdateInCarCamera(RaceView* view, int lookMode, int mirror);
// The look-around angle of one 0.01 s step.
void UpdateLookAngle(RaceView* view);

// In the windowed run modes: the mirror texture to black and the clock
// textures cleared, the scene reopened when it was open, and with clearFrame
// the frame cleared to black (unless drawing is skipped), so no frame shows
// what was left in the back buffer.
void ClearMirrorAndClocks(int clearFrame);

// The background mode of the in-car views is on the stack (pushed by
// RaceView::SetViewType); the pop takes it off once.
extern int InCarBackgroundPushed;
void PopInCarBackground();

// The alternative eye: 0 the driver's head, k the car's camera point k - 1
// (wrapping past the car's count).
extern int ViewPointIndex;
// The eye of the in-car camera of the last UpdateInCarCamera, car frame
// (x right, y forward, z up), metres; for the tests and the mirror.
extern float InCarEye[3];
// Eye height above the driver's seat position when the car has no figure
// pose to give its head.
constexpr float DRIVER_EYE_HEIGHT = 0.62f;
