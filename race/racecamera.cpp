/*
 * Chooses what the race view looks at and places its camera for the current view type. Driver and
 * custom views build an eye point and head axes in UpdateInCarCamera and write them through
 * SetCamera; the TV view hands the target to the world's track cameras; the chase views drag the
 * previous camera position along behind the car. UpdateLookAngle advances the look angle that the
 * in-car camera then reads. View type, camera point and the pushed background mode are globals
 * shared by the functions that switch views, so a switch must go through SetViewType to keep them
 * in step.
 */
#include "race/racecamera.h"

#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/window.h"
#include "graphics/frameclear.h"
#include "graphics/madetextures.h"
#include "graphics/renderengine.h"
#include "graphics/view.h"
#include "input/headtracker.h"
#include "race/customview.h"
#include "state/gamestate.h"
#include "race/lookaxes.h"
#include "state/racesession.h"
#include "race/raceservices.h"
#include "race/raceview.h"
#include "world/trackprobe.h"
#include "scene/cardraw.h"
#include "vehicle/car.h"
#include "world/path.h"
#include "world/trackobject.h"
#include "world/world.h"

// In the driver's view 0 is the driver's own eye and n is the car's camera point n - 1.
int ViewPointIndex = 0;
// Set while an in-car view has a background mode pushed, so that each push is popped once.
int InCarBackgroundPushed = 0;

void PopInCarBackground() {
  // Only what this view pushed: a view type left over from an earlier race
  // view has nothing on the stack any more.
  if (!InCarBackgroundPushed) return;
  PopBackgroundModeBelowTop();
  InCarBackgroundPushed = 0;
}
// The last in-car eye in the car's frame, in metres: x to the side, y forward, z up. The mirror
// pass overwrites it as well.
float InCarEye[3] = {0, 0, 0};

namespace {

constexpr float PI_F = 3.14159265358979f;

float ClampF(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// The car's roll about its forward axis, degrees, and the same smoothed
// over half a second: the two values the tilt turns the view by.
float SmoothedRoll = 0.0f;
// The car SmoothedRoll belongs to; when another car is viewed the smoothing restarts from that
// car's roll, so the view does not swing over from the old one.
Car* SmoothedRollCar = nullptr;

float RollDegrees(const Car* car) {
  // A level car gives 0; with m[6] at 0.5 and m[8] at 0.866 the result is 30 degrees.
  const float* m = car->orientation.m;
  // Side axis (column 0) and up axis (column 2): the side's rise is the roll.
  return atan2f(m[6], m[8]) * (180.0f / PI_F);
}

// The matrix is stored by rows, so a column is every third element: 0 is the side axis, 1 forward,
// 2 up.
Vec3 Column3(const float* m, int c) { return {m[c], m[3 + c], m[6 + c]}; }

// Writes the camera to CurrentView and ViewFrame in 16.16 fixed point. The stored direction points
// backwards, from the scene to the camera, as in LookAt. The matrix takes its axes in the order
// side, up, forward, not in the car's column order.
void SetCamera(const Vec3& position, const Vec3& side, const Vec3& forward, const Vec3& up) {
  View* v = CurrentView;
  if (!v) return;
  v->position = {MetresToFixed(position.x), MetresToFixed(position.y), MetresToFixed(position.z)};
  v->direction = {MetresToFixed(-forward.x), MetresToFixed(-forward.y), MetresToFixed(-forward.z)};
  v->cameraDistance = 65536;
  FixedMatrixSet(&ViewFrame.matrix, MetresToFixed(side.x), MetresToFixed(side.y), MetresToFixed(side.z),
                 MetresToFixed(up.x), MetresToFixed(up.y), MetresToFixed(up.z), MetresToFixed(forward.x),
                 MetresToFixed(forward.y), MetresToFixed(forward.z));
  const FixedVector& p = v->position;
  const FixedMatrix& r = ViewFrame.matrix;
  // The origin is minus the matrix times the position, so the camera's own position maps to zero.
  // It reads the position and matrix through references and must therefore come after both are
  // set.
  ViewFrame.origin = {
      FixedNeg(FixedShiftSum(FixedProduct(r.m[0], p.x) + FixedProduct(r.m[1], p.y) + FixedProduct(r.m[2], p.z))),
      FixedNeg(FixedShiftSum(FixedProduct(r.m[3], p.x) + FixedProduct(r.m[4], p.y) + FixedProduct(r.m[5], p.z))),
      FixedNeg(FixedShiftSum(FixedProduct(r.m[6], p.x) + FixedProduct(r.m[7], p.y) + FixedProduct(r.m[8], p.z)))};
}

// Looks from the camera at the target.
void LookAt(View* v, const Vec3& camera, const Vec3& target) {
  Vec3 d = camera - target;
  float length = sqrtf(Dot(d, d));
  v->position = {MetresToFixed(camera.x), MetresToFixed(camera.y), MetresToFixed(camera.z)};
  // When camera and target coincide there is no direction to normalise, so the old one stays.
  if (length > 0.0f) {
    d = d * (1.0f / length);
    v->direction = {MetresToFixed(d.x), MetresToFixed(d.y), MetresToFixed(d.z)};
  }
  v->cameraDistance = MetresToFixed(length);
}

Vec3 ViewPosition(const View* v) {
  return {FixedToMetres(v->position.x), FixedToMetres(v->position.y), FixedToMetres(v->position.z)};
}

// The zoom goes in and comes back through a local, so each call continues from the last zoom. The
// aimed flag starts at 0 each time.
void AimAt(RaceView* view, World* world, const FixedVector& target, int camera) {
  float zoom = view->TrackCameraZoom;
  int aimed = 0;
  world->AimTrackCamera(target, camera, &zoom, &aimed);
  view->TrackCameraZoom = zoom;
  view->TrackCameraZoomMode = aimed;
}

// The index may be -1 for no camera, and a slot may be null, so both are ruled out before TypeId
// is called.
int IsTrackCamera(World* world, int index) {
  return index >= 0 && index < world->objectCount && world->objects[index] && world->objects[index]->TypeId() == 10;
}

}  // namespace

// Types outside 0 to 4 are ignored. Selecting type 3 or 4 again keeps a running look override; any
// other call ends it and resets its eases.
void RaceView::SetViewType(RaceView* view, int type) {
  if (!view || type < 0 || type > 4) return;
  if (type != ViewType || type < 3) {
    view->LookOverride = 0;
    for (CameraEase& axis : view->LookEase) axis = {};
  }
  // Popping before the push below means that going from one in-car view to another, or to the same
  // one, leaves a single mode pushed.
  PopInCarBackground();
  ViewType = type;
  ViewPointIndex = 0;
  if (type == VIEW_DRIVER || type == VIEW_CUSTOM) {
    PushBackgroundModeBelowTop(3);
    InCarBackgroundPushed = 1;
  }
  // Reads ViewType, so it has to follow the assignment above.
  PlaceViewAtCar(view);
  ClearMirrorAndClocks(0);
}

// With two camera points, stepping forwards goes through index 0, 1 and 2 and then to the next
// type. Stepping backwards into the driver's view enters at 2, so the order is exactly reversed.
void StepViewType(RaceView* view, int backwards) {
  if (!view) return;
  // The driver's view first looks from the driver's head, then from each of
  // the car's camera points in turn, before the next view type.
  const Car* car = view->ViewedCar;
  const int points = !car || car->viewPointCount < 0 ? 0
                     : car->viewPointCount > CAR_VIEW_POINTS ? CAR_VIEW_POINTS
                                                             : car->viewPointCount;
  // The index can exceed the count after a change to a car with fewer camera points.
  if (ViewType == VIEW_DRIVER && ViewPointIndex > points) ViewPointIndex = points;
  if (!backwards) {
    if (ViewType == VIEW_DRIVER && ViewPointIndex < points) {
      ++ViewPointIndex;
      return;
    }
    ::SetViewType((ViewType + 1) % 5);
    return;
  }
  if (ViewType == VIEW_DRIVER && ViewPointIndex > 0) {
    --ViewPointIndex;
    return;
  }
  // Adding 4 is one step back modulo 5 without a negative operand: type 0 goes to 4.
  const int type = (ViewType + 4) % 5;
  ::SetViewType(type);
  // Set after the type change, because RaceView::SetViewType puts the index back to 0.
  if (type == VIEW_DRIVER) ViewPointIndex = points;
}

void ClearMirrorAndClocks(int clearFrame) {
  if ((RunMode != RUN_NORMAL && RunMode != RUN_HOST_GRAPHICS) || !EngineDevice) return;
  int open = SceneOpen;
  ClearMirrorToBlack();
  ClearClockTextures();
  // If clearing the textures closed a scene that was open on entry, it is opened again so the
  // caller can go on drawing.
  if (open && !SceneOpen) RenderEngine::BeginScene();
  if (clearFrame && !SkipDrawing) RenderEngine::Clear(0xFF000000u, 1, 1);
}

void RaceView::SetViewedCar(RaceView* view, Car* car) {
  if (!view) return;
  view->ViewedCar = car;
  PlaceViewAtCar(view);
}

// Prepares a view for a new car or type. In-car views load the custom view settings only when the
// first two characters of the body code differ from those loaded. The chase view starts 1 m behind
// the car along its forward axis, which gives UpdateRaceCamera a direction to follow from.
void PlaceViewAtCar(RaceView* view) {
  Car* car = view ? view->ViewedCar : nullptr;
  if (!car) return;
  if (ViewType == VIEW_DRIVER || ViewType == VIEW_CUSTOM) {
    if (strncmp(CustomView.bodyCode, car->bodyCode, 2) != 0) LoadCustomView(car->bodyCode);
  } else if (ViewType == VIEW_CHASE && CurrentView) {
    const float* m = car->orientation.m;
    CurrentView->position.x = FixedSub(car->position.x, MetresToFixed(m[1]));
    CurrentView->position.y = FixedSub(car->position.y, MetresToFixed(m[4]));
    CurrentView->position.z = car->position.z;
  }
}

// Steps through the cars in the session's order list, or in slot order if that list yields no car.
// Empty slots are skipped.
void CycleViewedCar(RaceView* view, int backwards) {
  RaceSession* session = CurrentRaceSession;
  if (!view || !session) return;
  Car* list[MAX_DRIVER_SLOTS];
  int count = 0;
  const int slots = session->slotCount < 0 ? 0 : session->slotCount > MAX_DRIVER_SLOTS ? MAX_DRIVER_SLOTS
                                                                                      : session->slotCount;
  for (int i = 0; i < session->orderCount && i < MAX_DRIVER_SLOTS; ++i) {
    int s = session->order[i];
    if (s < slots && session->slots[s].car) list[count++] = session->slots[s].car;
  }
  if (count == 0)
    for (int i = 0; i < slots; ++i)
      if (session->slots[i].car) list[count++] = session->slots[i].car;
  if (count == 0) return;
  int current = -1;
  for (int i = 0; i < count; ++i)
    if (list[i] == view->ViewedCar) current = i;
  int next;
  // If the viewed car is not in the list, stepping starts at its first or last entry. Adding count
  // before the modulo keeps it positive: with three cars, back from 0 gives 2.
  if (current < 0) next = backwards ? count - 1 : 0;
  else next = backwards ? (current + count - 1) % count : (current + 1) % count;
  RaceView::SetViewedCar(view, list[next]);
}

// Moves the look angle towards the target of the look mode as a damped spring. The time step is
// fixed at 0.01 s, so the speed of the movement depends on how often this is called, not on
// FrameStepMs.
void UpdateLookAngle(RaceView* view) {
  Car* car = view ? view->ViewedCar : nullptr;
  if (!car) return;
  float target = 0.0f;
  switch (view->LookMode) {
    case LOOK_AHEAD:
      if (Config.steerLook == 1) target = car->steeringAngle * Config.steerLookAmount;
      else target = -(ViewType == VIEW_CUSTOM ? CustomView.rotate : CustomView.rotateView);
      break;
    // Reads the previous target before it is replaced, so the head keeps turning the same way:
    // after a look to the right, at -pi/2, back is -pi rather than pi.
    case LOOK_BACK: target = view->LookTarget >= 0.0f ? PI_F : -PI_F; break;
    case LOOK_LEFT: target = PI_F / 2; break;
    case LOOK_RIGHT: target = -PI_F / 2; break;
  }
  view->LookTarget = target;
  // Instant look jumps to the target, except when steering drives the look and both this and the
  // previous mode are 0; that case stays smoothed.
  if (Config.instantLook && (Config.steerLook != 1 || view->LookMode != 0 || view->PreviousLookMode != 0)) {
    view->LookAngle = target;
    view->LookSpeed = 0.0f;
  } else {
    // Stiffness 250 with damping 30 is just under critical, so the view settles with hardly any
    // overshoot. From rest, a target of pi/2 gives a speed of 3.93 rad/s and moves the angle 0.039
    // rad in the first step.
    view->LookSpeed += ((target - view->LookAngle) * 250.0f - view->LookSpeed * 30.0f) * 0.01f;
    view->LookAngle += view->LookSpeed * 0.01f;
  }
  view->PreviousLookMode = view->LookMode;
}

// Builds the view axes first and the eye point second, then sets the camera. The mirror pass skips
// the head part, so the smoothed roll, the look eases and the tracker sample do not advance a
// second time when it runs.
void UpdateInCarCamera(RaceView* view, int lookMode, int mirror) {
  Car* car = view ? view->ViewedCar : nullptr;
  if (!car) return;
  const float* m = car->orientation.m;
  Vec3 side = Column3(m, 0), forward = Column3(m, 1), up = Column3(m, 2);
  float t = 1.0f;
  Vec3 headSide = side, headForward = forward, headUp = up;

  if (mirror) {
    // Negating two axes is a half turn about the up axis; negating only forward would flip the
    // handedness of the frame.
    headSide = -side;
    headForward = -forward;
  } else {
    // The default pitch; the look override, head tracker, look axes or mouse may replace it below.
    view->HeadPitch = ViewType == VIEW_CUSTOM ? CustomView.pitch : CustomView.pitchView;

    // Tilt: the base rolls with the body's roll less its smoothed roll.
    const float roll = RollDegrees(car);
    if (SmoothedRollCar != car) {
      SmoothedRollCar = car;
      SmoothedRoll = roll;
    }
    // The share of the difference taken this frame: 20 ms gives 0.04. The clamp makes a frame over
    // half a second land on the roll instead of passing it.
    const float k = ClampF((float)FrameStepMs / 500.0f, 0.0f, 1.0f);
    SmoothedRoll += (roll - SmoothedRoll) * k;
    if (Config.vpgTilt > 0.001f) {
      // With the roll at 5 degrees, the smoothed roll at 3 and a tilt setting of 0.5, the base
      // turns by 1 degree. A steady roll fades out of this difference.
      const float a = (roll - SmoothedRoll) * (PI_F / 180.0f) * Config.vpgTilt;
      const Vec3 s2 = side * cosf(a) + up * sinf(a);
      const Vec3 u2 = up * cosf(a) - side * sinf(a);
      side = s2;
      up = u2;
    }

    if (view->LookOverride) {
      for (CameraEase& e : view->LookEase) CameraEase::Advance(&e, (float)FrameStepMs / 1000.0f);
      view->HeadYaw = view->LookEase[0].value;
      view->HeadPitch = view->LookEase[1].value;
      view->HeadRoll = view->LookEase[2].value;
    } else {
      view->HeadRoll = 0.0f;
      // The smoothed look angle is the starting yaw, and it stays in force when the input read
      // below gives nothing usable.
      view->HeadYaw = view->LookAngle;
      if (Config.steerLook == 0 && HeadTrackerState == TRACKER_RUNNING) {
        float yaw = 0, pitch = 0, headRoll = 0;
        const int got = ReadHeadTrackerLook(&yaw, &pitch, &headRoll);
        view->TrackerSample.status = got;
        if (got >= 0) {
          // The control sampling turns this into the look code every
          // machine receives.
          ++view->TrackerSample.frame;
          HeadTrackerLastSample(&view->TrackerSample.unchanged, &view->TrackerSample.yaw,
                                &view->TrackerSample.pitch);
        }
        // Only a result of 1 steers the view; any other result from 0 up still updates the sample
        // but leaves yaw and pitch as they were.
        if (got == 1) {
          view->HeadYaw = yaw;
          view->HeadPitch = pitch;
          view->HeadRoll = 0.0f;
        }
      } else if (Config.steerLook == 0) {
        float lookHeading = 0, lookPitch = 0, lookRoll = 0;
        const int bits = ReadLookAxes(&lookHeading, &lookPitch, &lookRoll);
        // With heading and a second axis present the axes set the head outright: full deflection
        // is half a turn of yaw and a quarter turn of pitch or roll.
        if ((bits & LOOK_AXIS_HEADING) && (bits & LOOK_AXIS_PITCH_OR_ROLL)) {
          view->HeadYaw = ClampF(-lookHeading, -1, 1) * PI_F;
          view->HeadPitch = ClampF(-lookPitch, -1, 1) * PI_F / 2;
          view->HeadRoll = ClampF(-lookRoll, -1, 1) * PI_F / 2;
        } else if ((bits & LOOK_AXIS_HEADING) && fabsf(lookHeading) > 0.01f) {
          view->HeadYaw = ClampF(view->LookAngle - lookHeading, -1, 1) * PI_F;
        }
      } else if ((Config.steerLook == 2 || Config.steerLook == 3) && view->CursorHidden && RenderWidth > 0 &&
                 RenderHeight > 0) {
        // The screen centre gives 0 and the left edge +1 before the amount is applied. At a width
        // of 1920, x = 480 gives +0.5, a turn to the left.
        const float gx = ClampF(-(float)(MouseState.x - RenderWidth / 2) * 2.0f / (float)RenderWidth *
                                    Config.steerLookAmount, -1, 1);
        view->HeadYaw = PI_F * NonLinearResponse(gx, Config.steerLookReduce) + view->LookAngle;
        if (Config.steerLook == 3) {
          const float gy = ClampF(-(float)(MouseState.y - RenderHeight / 2) * 2.0f / (float)RenderHeight *
                                      Config.steerLookAmount, -1, 1);
          // The factor 0.125 makes a response of 1 a pitch of 22.5 degrees, against half a turn
          // for yaw.
          view->HeadPitch = PI_F * NonLinearResponse(gy, Config.steerLookReduce) * 0.125f;
        }
      }
    }

    // The head turns on the base: yaw about up, pitch about the side, roll
    // about the forward axis.
    const float cy = cosf(view->HeadYaw), sy = sinf(view->HeadYaw);
    // A yaw of +pi/2 turns forward into minus side, which is the view to the left. The later turns
    // use the axes already turned here, so their order matters.
    Vec3 f1 = forward * cy - side * sy, s1 = side * cy + forward * sy;
    const float cp = cosf(view->HeadPitch), sp = sinf(view->HeadPitch);
    Vec3 f2 = f1 * cp + up * sp, u2 = up * cp - f1 * sp;
    const float cr = cosf(view->HeadRoll), sr = sinf(view->HeadRoll);
    headSide = s1 * cr + u2 * sr;
    headUp = u2 * cr - s1 * sr;
    headForward = f2;
    // Runs from 1 looking ahead through 0.5 at 90 degrees to 0 looking straight back; it fades the
    // acceleration shifts of the eye below.
    t = 1.0f - fabsf(view->HeadYaw) / PI_F;
  }

  // The eye, car frame.
  Vec3 eye;
  // Held between 1 and the array size, so the modulo below never divides by zero and the index
  // stays inside the array.
  const int count = car->viewPointCount < 1 ? 1 : car->viewPointCount > CAR_VIEW_POINTS ? CAR_VIEW_POINTS
                                                                                       : car->viewPointCount;
  if (ViewPointIndex > 0 && car->viewPointCount > 0) {
    eye = car->viewPoints[(ViewPointIndex - 1) % count];
  } else if (!DriverEyePoint(car, !Config.disableAnimView && ViewType != VIEW_CUSTOM, &eye)) {
    // No figure to give the head: over the driver's seat, on the side the
    // seat is drawn (the other side in a mirrored car).
    eye = car->driverPosition;
    if (car->mirrored) eye.x = -eye.x;
    eye.z += DRIVER_EYE_HEIGHT;
  }
  if (mirror) {
    eye.y += 1.0f;
    eye.z += 0.1f;
  } else if (ViewType == VIEW_CUSTOM) {
    eye.x += CustomView.x;
    eye.y += CustomView.y;
    eye.z += CustomView.z;
    const int lookingAround = lookMode != LOOK_AHEAD;
    // The body box of the contact points, shrunk by 0.2 m: an eye outside
    // it sees the car from outside.
    const int outside = eye.x < car->minX + 0.2f || eye.x > car->maxX - 0.2f || eye.y < car->minY + 0.2f ||
                        eye.y > car->maxY - 0.2f;
    // Style 3 is treated like the styles below 2 while the driver looks around; otherwise the
    // value depends on whether the eye is outside the box.
    if (CustomView.style < 2 || (CustomView.style == 3 && lookingAround)) view->InCarVisibility = 0;
    else view->InCarVisibility = outside ? 2 : 3;
  } else {
    // The eye moves sideways towards the look and forward as the head turns. At 90 degrees left
    // with a field of view tangent of 1, that is 0.063 m to the left and 0.075 m forward.
    eye.x -= view->HeadYaw * 0.04f;
    const float fov = FovTangent > 0.0f ? FovTangent : 1.0f;
    eye.y += (1.0f - t) * (0.25f / fov - 0.1f);
  }
  if (!mirror) {
    const Vec3& a = car->gForces;
    // The eye moves against the acceleration, like a head thrown about by it, and less the further
    // it is turned.
    eye.x -= Config.vpgRight * a.x * t;
    eye.y -= Config.vpgForward * a.y * t;
    eye.z -= Config.vpgVertical * a.z * t;
  }
  InCarEye[0] = eye.x;
  InCarEye[1] = eye.y;
  InCarEye[2] = eye.z;

  const Vec3 origin = {FixedToMetres(car->position.x), FixedToMetres(car->position.y),
                       FixedToMetres(car->position.z)};
  // Uses the car's own columns again, because side and up may have been tilted above; the tilt
  // turns the view but must not move the eye.
  const Vec3 world = origin + Column3(m, 0) * eye.x + Column3(m, 1) * eye.y + Column3(m, 2) * eye.z;
  SetCamera(world, headSide, headForward, headUp);
}

void UpdateRaceCamera(RaceView* view) {
  if (!view) return;
  // Cleared on every call, so a view without a track camera does not keep the index of an earlier
  // one.
  view->TrackCamera = -1;
  view->CameraArea = nullptr;
  View* v = CurrentView;
  World* world = CurrentWorld;
  Car* car = view->ViewedCar;

  if (!car) {
    if (!world || !v) return;
    FixedVector start = {0, 0, 0};
    float heading = 0.0f;
    world->GetStartPosition(&start, &heading, 0, 0, 0, nullptr);
    // Without a car the view aims 1 m (65536) above the ground at the start position.
    FixedVector target = {start.x, start.y, FixedAdd(TrackObjectHeightBelow(start.x, start.y, 0, 1), 65536)};
    view->TrackCamera = world->FindCameraAt(target);
    if (IsTrackCamera(world, view->TrackCamera)) AimAt(view, world, target, view->TrackCamera);
    return;
  }
  if (ViewType == VIEW_DRIVER || ViewType == VIEW_CUSTOM) {
    UpdateInCarCamera(view, view->LookMode, 0);
    return;
  }
  if (!v) return;
  // The target comes from the car's ease values rather than from its position.
  Vec3 target = {car->ease[0].value, car->ease[1].value, car->ease[2].value};
  if (ViewType == VIEW_TV) {
    if (!world) return;
    FixedVector t = {MetresToFixed(target.x), MetresToFixed(target.y), MetresToFixed(target.z)};
    // A camera area never holds a viewpoint of its own: the world file's
    // area triangle is three corners, the track camera it hands over to and
    // a height, with no flag, place or field of view. So the TV camera has
    // no area (CameraArea stays null, and the view's field of view is the
    // track camera's); a fixed view is a track camera's own (its fixed-view
    // mode, aimed by the world like the others).
    // The camera the path gives the car's stretch, else the camera map's.
    const TrackPath* path = car->follower.path;
    const int node = car->follower.node;
    // A node index outside the path counts as no camera, as does a missing path; both lead to the
    // camera map below.
    view->TrackCamera = path && node >= 0 && node < path->nodeCount ? path->nodes[node].camera : -1;
    if (view->TrackCamera < 0) view->TrackCamera = world->FindCameraAt(t);
    if (IsTrackCamera(world, view->TrackCamera)) AimAt(view, world, t, view->TrackCamera);
    else view->TrackCameraZoom = 1.0f;
    return;
  }
  // Chase cameras.
  if (ViewType == VIEW_CHASE) target.z += Config.viewHeight;
  const float distance = ViewType == VIEW_HIGH_CHASE ? 10.0f : Config.viewDistance;
  // This is the position left by the last frame. Only its horizontal direction from the target is
  // kept, which is why the camera trails round behind a turning car.
  const Vec3 camera = ViewPosition(v);
  const float dx = target.x - camera.x, dy = target.y - camera.y;
  const float horizontal = sqrtf(dx * dx + dy * dy);
  // This also catches a horizontal distance of 0, so the division below is never by zero.
  if (fabsf(target.z - camera.z) / 16.0f >= horizontal) return;   // too steep: keep the camera
  // Scales the old offset to the wanted distance: a camera 8 m away with a distance of 5 gives
  // 0.625 and ends up 5 m away horizontally. The height is added on top of that distance.
  const float k = distance / horizontal;
  Vec3 placed = {target.x - dx * k, target.y - dy * k,
                 target.z + (ViewType == VIEW_HIGH_CHASE ? 60.0f : sinf(Config.viewAngle) * distance)};
  LookAt(v, placed, target);
}
