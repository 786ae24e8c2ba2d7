// A car's race state, its repair back to the undamaged car and its
// placement at rest on the ground, and the small resets they share.
#include <cmath>
#include <cstring>

#include "core/detmath.h"
#include "core/messages.h"
#include "state/gamehooks.h"
#include "state/gamestate.h"
#include "world/trackprobe.h"
#include "vehicle/car.h"

#include "vehicle/carsetup.h"
#include "world/path.h"

namespace {

constexpr float PI = 3.14159265f;

// The matrix is stored row by row, so a column is one of the car's axes in world terms: 0 right, 1
// forward, 2 up.
Vec3 Column(const FloatMatrix& m, int c) { return {m.m[c], m.m[3 + c], m.m[6 + c]}; }

void SetColumns(FloatMatrix* m, Vec3 x, Vec3 y, Vec3 z) { *m = {{x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z}}; }

// A zero vector comes back unchanged, so no caller divides by zero.
Vec3 Normalised(Vec3 v) {
  float l = Length(v);
  return l > 0.0f ? v * (1.0f / l) : v;
}

}  // namespace

void Car::ClearWrongWay() {
  wrongWayCount = 0;
  wrongWaySteps = 0;
  wrongWayLevel = 0;
  memset(wrongWayRecord, 0, sizeof wrongWayRecord);
}

int Car::CanBeReplaced() const { return pitWorkStage == 0 && speed < 2.0f; }

// Clearing newSteeringTarget matters as much as the angle: the next driving step takes it as the
// start of its steering ramp.
void Car::ResetSteering() {
  steeringAngle = 0.0f;
  steeringTarget = 0.0f;
  steeringRate = 0.0f;
  steeringTargetRate = 0.0f;
  steeringTorque = steeringTorqueSum = 0.0f;
  previousSteeringTarget = newSteeringTarget = interpolatedSteeringTarget = 0.0f;
}

void Car::AllLampsOff() {
  brakeLightState = reversingState = 0;
  indicatorBits = 0;
  blinkTimer = 0;
  headlightState = flashState = 0;
  for (int i = 0; i < 8; ++i) SetLamp(i, 0);
}

// Run this before ResetAtPosition, which reads the remoteState set here. It leaves the fuel at
// zero, and Integrate stops a running engine that has none, so the car must be fuelled before it
// drives.
void Car::ResetRaceState() {
  // Progress and timing back to their start values.
  RafCloseHook(this);
  telemetryState = 0;
  nextTimingPoint = 1;
  timingArmed = 1;
  rubberFlag = 1;
  bestLap = -1;
  lastTime = lapStartStep = raceTime = lastTimingTime = lastSector = 0;
  memset(splits, 0, sizeof splits);
  lapHotLapValidity = 0;
  lapsDone = lapsConfirmed = finishCrossings = 0;
  finished = raceFinished = timingShown = resultMade = 0;
  countdown = 0;
  roadLane = 0;
  rubberCountdown = 0;
  lapDistance = previousLapDistance = 0.0f;
  layoutCheckpointSpeed = 0.0f;
  preStartDistance = 0.0f;
  raceStarted = 0;
  stepCounter = 0;
  armedStartStep = -1;
  raceStartStep = 0;
  // Finish, pit lane, penalty, limiter and flag counters.
  pitLaneState = 0;
  pitWorkStage = 0;
  workMask = 0;
  penaltyState = penaltyRequested = 0;
  penaltyTime = 0;
  pitLimiter = 0;
  pitRequest = 0;
  inPitStop = 0;
  remotePitStop = 0;
  driverChange[0] = driverChange[1] = 255;
  blueCounter = yellowCounter = 0;
  LightsOff();
  ClearWrongWay();
  ClearStatusText();
  placedState = 0;
  // For a remote car, -1 makes ResetAtPosition leave it asleep.
  remoteState = remote ? -1 : 0;
  startState[0] = remote ? 0 : 2;
  startState[1] = 0;
  resultTime = 0;
  pitStops = 0;
  Repair(0);
  fuel = 0.0f;
  fuelAtLapStart = 0.0f;
  fuelLaps = 0;
  fuelUsedOverLaps = 0.0f;
}

void Car::RestoreUndamagedMesh() {
  for (int i = 0; i < wheelCount; ++i) wheels[i].position = wheels[i].definitionPosition;
  // The saved points are used only when their count matches the present one, since the two arrays
  // are paired by index.
  if (savedContactPositions && savedContactCount == pointCount)
    for (int i = 0; i < pointCount; ++i) points[i].local = savedContactPositions[i];
  RestoreUndamagedModel();
}

// Puts body, engine, contact points and wheels back as built. Tyres are replaced only where
// IsWornTo(tyreLimit) says so; the others go through ResetDamage alone.
void Car::Repair(int tyreLimit) {
  damageEvents = 0;
  if (bodyModel && impactCount > 0) {
    if (DebugMessages) AddMessage("Repaired Mesh", &ColourPaleYellow);
    impactCount = 0;
    // Textures go before the mesh is restored, the same order as in CollideWithTrack and
    // RecordImpacts.
    ReleaseTextures();
    RestoreUndamagedMesh();
  }
  impactCount = 0;
  // Repeated outside the branch above, so that a car without a body model or recorded impacts gets
  // its contact points back too.
  if (savedContactPositions && savedContactCount == pointCount)
    for (int i = 0; i < pointCount; ++i) points[i].local = savedContactPositions[i];
  engine.Repair();
  for (int i = 0; i < wheelCount; ++i) {
    Wheel& w = wheels[i];
    const int a = w.axle == 1 ? 1 : 0;
    // Asked before ResetDamage, so that the answer describes the wheel as it was driven.
    int worn = w.IsWornTo(tyreLimit);
    w.ResetDamage();
    if (worn) w.InitTyre(axleParts[a], remote);
    // Setup value 9 is straight ahead and each step is a ninth of PI/200. A value of 18 gives
    // PI/200, about 0.0157 rad or 0.9 degrees.
    if (currentSetup) w.toeAngle = ((float)currentSetup->Axle[a].ToeIn - 9.0f) * (PI / 200.0f) / 9.0f;
  }
  if (currentSetup) CopyAxleSprings(this);
}

void Car::ResetAtPosition(float heading, int keepTyres, int probeMode) {
  // 1. At rest, in neutral, out of the pit work, slow.
  forceSum = torqueSum = {0, 0, 0};
  awake = 1;
  gear = targetGear = 1;
  pitWorkStage = 0;
  inPitStop = 0;
  brakeAidShare[0] = brakeAidShare[1] = 1.0f;
  ClearWrongWay();
  slowFlag = 1;
  // 2-3.
  float c = (float)DetCos(heading), s = (float)DetSin(heading);
  // Heading 0 points the car along +Y, and a growing heading turns it anticlockwise seen from
  // above: its forward axis is (-s, c, 0).
  orientation = {{c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f}};
  ResetMotion();
  engine.ResetState();

  // 4. The wheels just touch the ground.
  float clearance = 0.0f;
  for (int i = 0; i < wheelCount; ++i) {
    const AxlePart& axle = axleParts[wheels[i].axle == 1 ? 1 : 0];
    float e = axle.tyreRadius - wheels[i].heightOffset;
    // The wheel needing the most height decides. The first is taken unconditionally, so the result
    // comes from a wheel even if it is negative.
    if (i == 0 || e > clearance) clearance = e;
  }
  const Fixed e = MetresToFixed(clearance + 0.05f);

  // 5. Settle onto the track objects under the car, pushing the car off
  // whatever its corners reach into.
  const float corners[4][2] = {{minX, minY}, {maxX, minY}, {minX, maxY}, {maxX, maxY}};
  // Each round settles the height again, because the last one may have moved the car sideways onto
  // other ground. It ends once no corner hits, or after 12 rounds.
  for (int round = 0; round < 12; ++round) {
    position.z = FixedAdd(TrackObjectHeightBelow(position.x, position.y, position.z, probeMode), e);
    ProbeRay probe = {};
    // The probe is given the far end of its ray, as with the corners below. This one runs from 2 m
    // above the position to 2 m below it.
    FixedVector low = {position.x, position.y, FixedSub(position.z, 2 * 65536)};
    if (ProbeTrackObjects(low, {0, 0, -4 * 65536}, &probe)) {
      Vec3 up = Normalised(probe.hitNormal);
      // Forward cross up gives the right axis, and up cross right a forward axis lying in the
      // surface. The car tilts to the ground but keeps its heading.
      Vec3 side = Normalised(Cross(Column(orientation, 1), up));
      Vec3 forward = Cross(up, side);
      SetColumns(&orientation, side, forward, up);
    }
    int64_t moveX = 0, moveY = 0;
    int hit = 0;
    FixedVector centre = {position.x, position.y, FixedAdd(position.z, MetresToFixed(dryCentreOfMass.z))};
    for (const auto& corner : corners) {
      FixedVector cv = ToFixed(MatMul(orientation, Vec3{corner[0], corner[1], 0.0f}));
      FixedVector outer = FixedVectorAdd(centre, cv);
      ProbeRay cornerProbe = {};
      if (!ProbeTrackObjects(outer, cv, &cornerProbe)) continue;
      // Pushed back by 1.0625 of the share beyond the surface.
      Fixed t = cornerProbe.hitFraction;
      // With a corner 2 m out in x and t at 0.25, 0.5 m lies beyond the surface and the car moves
      // back 0.53125 m. The product needs 64 bits before the shift.
      moveX -= ((int64_t)t * cv.x >> 16) * 17 / 16;
      moveY -= ((int64_t)t * cv.y >> 16) * 17 / 16;
      hit = 1;
    }
    // Applied after all four corners, so that each is tested from the same place and their pushes
    // add up.
    position.x = (Fixed)(position.x + moveX);
    position.y = (Fixed)(position.y + moveY);
    if (!hit) break;
  }

  // 6. The prediction and the eased camera point start here, at rest.
  predictedOrientation = orientation;
  predictedPosition = position;
  const float p[3] = {FixedToMetres(position.x), FixedToMetres(position.y),
                      FixedToMetres(position.z) + dryCentreOfMass.z};
  for (int axis = 0; axis < 3; ++axis) {
    ease[axis] = {};
    // Value and target start equal, so the camera point does not glide in from the old place.
    ease[axis].value = ease[axis].target = p[axis];
  }
  speed = 0.0f;

  // 7. Controls and lights.
  ResetSteering();
  brake = handbrake = 0.0f;
  // The first word is the steering, and 0x8000 is its centre, matching lastSentSteering below.
  static const uint16_t rest[CONTROL_WORDS] = {0x8000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0};
  memcpy(controls, rest, sizeof controls);
  AllLampsOff();

  // 8. Wheels.
  for (int i = 0; i < wheelCount; ++i) {
    Wheel& w = wheels[i];
    const AxlePart& axle = axleParts[w.axle == 1 ? 1 : 0];
    w.Reset();
    w.SuspensionGeometry(axle);
    // keepTyres skips only this call; the rest of the wheel is reset either way.
    if (!keepTyres) w.InitTyre(axle, remote);
  }

  // 9. Aerodynamic work, the path, the packet timing.
  for (AeroElement& element : aero) element.force[0] = element.force[1] = {0, 0, 0};
  follower.Reset();
  simplePhysics = remote ? 1 : 0;
  controlBudget = controlRate = 0;
  lastSentSteering = 32768;
  lastSentThrottle = lastSentBrake = 0;
  memset(lastSentPosPacket, 0, sizeof lastSentPosPacket);
  lastPosSendClock = 0;
  // Overrides the waking in step 1 for a remote car whose state ResetRaceState set to -1.
  if (remoteState == -1) awake = 0;

  // 10. The contact points start afresh.
  for (int i = 0; i < pointCount; ++i) points[i].Clear();
}
