// A car's race state, its repair back to the undamaged model and its
// placement at rest on the ground.
#include <cstring>

#include "core/detmath.h"
#include "vehicle/car.h"

void Car::ResetRaceState() {
  pitWorkStage = 0;
  penaltyTime = 0;
  impactCount = 0;
  damageEvents = 0;
  LightsOff();
  ClearWrongWay();
  ClearStatusText();
  stepCounter = 0;
  armedStartStep = -1;
  raceStartStep = 0;
  startState[0] = remote ? 0 : 2;
  startState[1] = 0;
  Repair();
  fuel = 0.0f;
}

void Car::RestoreUndamagedMesh() {
  for (int i = 0; i < wheelCount; ++i) wheels[i].position = wheels[i].definitionPosition;
  if (savedContactPositions && savedContactCount == pointCount)
    for (int i = 0; i < pointCount; ++i) points[i].local = savedContactPositions[i];
  RestoreUndamagedModel();
}

void Car::ResetAtPosition(float heading, int keepTyres, int probeMode) {
  (void)probeMode;
  gear = targetGear = 1;
  pitWorkStage = 0;
  ClearWrongWay();
  float c = (float)DetCos(heading), s = (float)DetSin(heading);
  orientation = {{c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f}};
  awake = 1;
  ResetMotion();
  engine.ResetState();
  // The wheels just touch the ground: the clearance is the largest reach of
  // a tyre below its hub's mounting, and a little more. Settling onto the
  // track objects under the car comes with the world's probes.
  float clearance = 0.0f;
  for (int i = 0; i < wheelCount; ++i) {
    const AxlePart& axle = axleParts[wheels[i].axle == 1 ? 1 : 0];
    float e = axle.tyreRadius - wheels[i].heightOffset;
    if (i == 0 || e > clearance) clearance = e;
  }
  if (wheelCount > 0) position.z = MetresToFixed(clearance + 0.05f);
  speed = 0.0f;
  predictedOrientation = orientation;
  predictedPosition = position;
  steeringAngle = 0.0f;
  brake = handbrake = 0.0f;
  forceSum = torqueSum = {0, 0, 0};
  LightsOff();
  for (int i = 0; i < wheelCount; ++i) {
    Wheel& w = wheels[i];
    const AxlePart& axle = axleParts[w.axle == 1 ? 1 : 0];
    w.Reset();
    w.SuspensionGeometry(axle);
    if (!keepTyres) w.InitTyre(axle, remote);
  }
  for (AeroElement& element : aero) element.force[0] = element.force[1] = {0, 0, 0};
  follower.Reset();
}
