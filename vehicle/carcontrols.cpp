// A car's controls: the control record turned once a step into gear
// changes, clutch, handbrake, switches, throttle and brake, and lights; the
// steering's target and its sub-step; the control-change budget of the
// position records.
#include <cmath>
#include <cstdlib>

#include "audio/sound.h"
#include "core/detmath.h"
#include "core/messages.h"
#include "core/texts.h"
#include "core/colours.h"
#include "graphics/containers.h"
#include "state/gamestate.h"
#include "vehicle/car.h"
#include "vehicle/carclass.h"
#include "vehicle/carsetup.h"
#include "world/layout.h"
#include "world/world.h"

namespace {

constexpr float DEGREES_TO_RADIANS = 3.14159265f / 180.0f;
constexpr float LOCK_RADIANS = 0.0055555557f * 3.14159265f;

float Clamp01(float x) { return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x; }

float LockDegrees(const Car* car) { return car->currentSetup ? (float)car->currentSetup->MaxLock : 0.0f; }

void Restart(Car* car, int timer) { car->shiftRemaining[timer] = car->shiftTimes[timer]; }

float MoveTowards(float value, float target, float step) {
  if (target > value + step) return value + step;
  if (target < value - step) return value - step;
  return target;
}

}  // namespace

float Car::SteeringTarget(uint16_t word) const {
  return -((float)word - 32768.0f) / 32768.0f * LockDegrees(this) * DEGREES_TO_RADIANS;
}

void Car::SetLamp(int light, int on) {
  if (light < 0 || light >= CAR_LIGHTS) return;
  CarLight& l = lights[light];
  l.on = on ? 1 : 0;
  for (ColourSlot* slot : l.materials)
    if (slot) slot->colour = on ? l.onColour : l.offColour;
}

namespace {

// turnAngle: as UpdateSteering's.
void UpdateTurning(Car* car, float turnAngle = 0.0f) {
  float a = car->steeringAngle;
  if (a > 0.00001f || a < -0.00001f) {
    const float x = a > 0.0f ? a : -a;
    double tangent;
    if (turnAngle != 0.0f) {
      // The tangent as DetTan gives it: sine over cosine.
      double sine, cosine, turnSine, turnCosine;
      DetSinCosPair((double)x, (double)turnAngle, &sine, &cosine, &turnSine, &turnCosine);
      tangent = sine / cosine;
      car->KeepTurn(turnAngle, turnSine, turnCosine);
    } else {
      tangent = DetTan((double)x);
    }
    car->turningDirection = a > 0.0f ? 1 : 2;
    car->turningRadius = car->wheelbase / (float)tangent;
  } else {
    car->turningDirection = 0;
  }
}

}  // namespace

void Car::UpdateSteering(float h, float turnAngle) {
  float lock = LockDegrees(this) * LOCK_RADIANS;
  if (carClass == 0 && speed > 2.0f) {
    // Balance steering: the lean is caught by steering into it.
    Vec3 forward = {orientation.m[1], orientation.m[4], orientation.m[7]};
    float r = Dot(forward, AngularVelocity());
    float dr = (r - previousRollRate) / h;
    previousRollRate = r;
    float g = 2.5f / sqrtf(speed);
    float lean = orientation.m[6];
    steeringAngle += (lean - g * r - 0.5f * g * g * dr - 2.0f * steeringTarget / (lock > 0.0f ? lock : 1.0f)) * g *
                     0.01f / speed;
    if (steeringAngle > lock) steeringAngle = lock;
    if (steeringAngle < -lock) steeringAngle = -lock;
  } else {
    steeringRate += ((interpolatedSteeringTarget - steeringAngle) * steeringStiffness -
                     (steeringRate - steeringTargetRate) * steeringDamping + steeringTorque) /
                    steeringInertia * h;
    steeringAngle += steeringRate * h;
    if (steeringAngle > lock) {
      steeringAngle = lock;
      steeringRate = 0.0f;
    } else if (steeringAngle < -lock) {
      steeringAngle = -lock;
      steeringRate = 0.0f;
    }
  }
  UpdateTurning(this, turnAngle);
}

void Car::SetSteeringToTarget() {
  steeringAngle = interpolatedSteeringTarget;
  steeringRate = 0.0f;
  UpdateTurning(this);
}

void Car::UpdateIndicatorsAndRatio() {
  if (indicatorBits) {
    blinkTimer += 10;
    if (blinkTimer == 500) {
      SetLamp(LIGHT_INDICATOR_FIRST, 0);
      SetLamp(LIGHT_INDICATOR_SECOND, 0);
    } else if (blinkTimer >= 1000) {
      if (indicatorBits & 1) SetLamp(LIGHT_INDICATOR_FIRST, 1);
      if (indicatorBits & 2) SetLamp(LIGHT_INDICATOR_SECOND, 1);
      blinkTimer = 0;
    }
  }
  int g = gear >= 0 && gear < MAX_GEAR_POSITIONS ? gear : 1;
  engine.totalGearRatio = gearRatios[g] * finalDrive;
}

int Car::IsHeld() const {
  World* world = CurrentWorld;
  if (world && !world->StartLightsGreen()) return 1;
  return LayoutHasStart() && stepCounter < armedStartStep;
}

void Car::SelectGear() {
  const CarClass c = ReadCarClass(carClass);
  int positions = gearCount < MAX_GEAR_POSITIONS ? gearCount : MAX_GEAR_POSITIONS;
  uint16_t* w = controls;
  const int asked = targetGear;
  int byHand = 0;   // a shift or selection of the driver's took effect
  if (w[CONTROL_GEAR] != 255) {
    // A direct selection; a gear the box does not have is ignored.
    if (w[CONTROL_GEAR] < positions) targetGear = w[CONTROL_GEAR];
    byHand = 1;
  } else {
    if (w[CONTROL_SHIFT_DOWN]) {
      if (w[CONTROL_SHIFT_UP] && !upLatch && !downLatch) {
        targetGear = gear;
        upLatch = downLatch = 1;
      }
      if (!downLatch) {
        if (c.ShiftRule == 0) targetGear = targetGear - 1 < 0 ? 0 : targetGear - 1;
        else if (gear == 0) targetGear = 1;
        else if (gear <= 2) targetGear = 2;
        else targetGear = gear - 1;
        downLatch = 1;
        byHand = 1;
        if (autoClutch) Restart(this, TIMER_CLUTCH);
      }
    } else {
      downLatch = 0;
    }
    if (w[CONTROL_SHIFT_UP]) {
      if (!upLatch) {
        if (c.ShiftRule == 0) targetGear = targetGear + 1 < positions - 1 ? targetGear + 1 : positions - 1;
        else if (gear <= 1) targetGear = 1;
        else if (gear == 2) targetGear = speed < 2.0f ? 1 : 3;
        else targetGear = gear + 1 < positions - 1 ? gear + 1 : positions - 1;
        upLatch = 1;
        byHand = 1;
        if (autoClutch) Restart(this, TIMER_CLUTCH);
      }
    } else {
      upLatch = 0;
    }
  }
  if (targetGear != 1) handNeutral = 0;
  else if (byHand && asked != 1) handNeutral = 1;
  if (autoGears && gear == targetGear) ApplyAutoShift();
  if (targetGear == gear) return;

  if (autoClutch) Restart(this, TIMER_CLUTCH);
  if (targetGear > gear && autoCut) Restart(this, TIMER_CUT);
  if (targetGear < gear && autoBlip && gear > 1) Restart(this, TIMER_BLIP);
  if (gear == 1) {
    bool engage = engine.clutchEngagement < 0.25f || engine.engineSpeed < 1.0f;
    if (!engage) {
      float S = 0.0f;
      for (int i = 0; i < wheelCount; ++i)
        if (wheels[i].driven) S += driveFactors[wheels[i].axle == 1 ? 1 : 0] * wheels[i].angularVelocity;
      // Without a driven wheel the gearbox's side stands still.
      float mean = drivenWheelCount > 0 ? S / (float)drivenWheelCount : 0.0f;
      float gearSide = gearRatios[targetGear] * finalDrive * mean;
      engage = fabsf((engine.engineSpeed - gearSide) / engine.engineSpeed) < 0.02f;
    }
    if (engage) gear = targetGear;
  } else if (fabsf(engine.clutchTorque) < 0.1f * engine.clutchTorqueLimit) {
    gear = 1;
  }
}

int Car::UpdateSwitches(float dt) {
  uint16_t* w = controls;
  // 1-2. The clutch's target and the cut's count-down.
  float c = 1.0f;
  float& clutchLeft = shiftRemaining[TIMER_CLUTCH];
  if (clutchLeft > 0.0f) {
    float length = shiftTimes[TIMER_CLUTCH];
    c = length > 0.0f ? (length - clutchLeft) / length : 1.0f;
    clutchLeft = clutchLeft - dt > 0.0f ? clutchLeft - dt : 0.0f;
  }
  float pedal = 1.0f - (float)w[CONTROL_CLUTCH] / 65535.0f;
  clutchTarget = c < pedal ? c : pedal;
  if (shiftRemaining[TIMER_CUT] > 0.0f)
    shiftRemaining[TIMER_CUT] = shiftRemaining[TIMER_CUT] - dt > 0.0f ? shiftRemaining[TIMER_CUT] - dt : 0.0f;

  // 3. The handbrake; a held car waits with it on.
  if (handbrake == 1.0f && slowFlag && gear == 1) handbrake = 1.0f;
  else handbrake = IsHeld() ? 1.0f : (float)w[CONTROL_HANDBRAKE] / 65535.0f;

  // 4. Ignition.
  if (w[CONTROL_IGNITION]) {
    if (engine.running) engine.Stop();
    else engine.Start();
    w[CONTROL_IGNITION] = 0;
  }

  // 5. Pit-lane speed limiter.
  if (w[CONTROL_PIT_LIMITER]) {
    World* world = CurrentWorld;
    int limit = world && world->speedLimitZoneCount > 0 ? world->MinSpeedLimit() : 0;
    if (pitLimiter) {
      pitLimiter = 0;
    } else if ((carClass == 4 || carClass == 5) && limit > 0) {
      pitLimiter = (uint8_t)(limit > 255 ? 255 : limit);
    } else {
      AddMessage(carClass == 4 || carClass == 5 ? Texts[TX_3G_NOSPDLIM] : Texts[TX_3G_NOTEQUIP], &ColourPaleYellow);
      PlaySample(14, 0.5f, 0.5f);
    }
    w[CONTROL_PIT_LIMITER] = 0;
  }

  // 6-7. Headlights and the automatic gearbox.
  if (w[CONTROL_HEADLIGHTS]) {
    headlightState = !headlightState;
    SetLamp(LIGHT_HEAD, headlightState);
    SetLamp(LIGHT_TAIL, headlightState);
    w[CONTROL_HEADLIGHTS] = 0;
  }
  if (w[CONTROL_AUTO_GEARS]) {
    autoGears = autoGears ? 0 : 0x0008;
    w[CONTROL_AUTO_GEARS] = 0;
  }

  // 8. Indicators.
  switch (w[CONTROL_INDICATORS]) {
    case 1:
      indicatorBits = 0;
      SetLamp(LIGHT_INDICATOR_FIRST, 0);
      SetLamp(LIGHT_INDICATOR_SECOND, 0);
      break;
    case 2:
    case 3:
    case 4: {
      indicatorBits = w[CONTROL_INDICATORS] - 1;
      SetLamp(LIGHT_INDICATOR_FIRST, indicatorBits & 1);
      SetLamp(LIGHT_INDICATOR_SECOND, indicatorBits & 2);
      blinkTimer = 0;
      break;
    }
    default: break;
  }
  w[CONTROL_INDICATORS] = 0;

  return !parked;
}

void Car::UpdateThrottleAndBrake(float dt) {
  uint16_t* w = controls;
  // 1. The requests, through the player's aids.
  float b = (float)w[CONTROL_BRAKE] / 65535.0f;
  float t = (float)w[CONTROL_THROTTLE] / 65535.0f;
  // The traction aid holds the driven wheels at their tyres' peak (slip
  // factor 1): past it, on the response curve's flat end, a spinning axle
  // has no side grip left and the car turns round.
  if (!remote && (brakeAid || tractionAid)) ApplyDrivingAids(1.0f, &b, &t, brakeAid != 0, tractionAid != 0);

  // 2. The automatic clutch lets in as the engine gathers speed.
  const float idle = engine.idleSpeed;
  if (autoClutch) {
    float x = fmaxf(t * engine.maxTorqueSpeed * 0.666f, 1.5f * idle);
    float f = 0.0f;
    if (engine.engineSpeed >= 1.25f * idle) {
      float span = x - 1.25f * idle;
      // No idle speed and no throttle: in as soon as the engine turns.
      if (span > 0.0f) f = Clamp01((engine.engineSpeed - 1.25f * idle) / span);
      else f = engine.engineSpeed > 1.25f * idle ? 1.0f : 0.0f;
    }
    if (f < clutchTarget) clutchTarget = f;
  }

  // 3. The demand, with the idle governor.
  float T;
  if (!engine.running || engine.engineSpeed >= idle) {
    T = Clamp01(t);
  } else {
    T = fmaxf(1.0f - engine.engineSpeed / idle, t);
    if (T > 1.0f) T = 1.0f;
  }

  // 4. The pit-lane limiter: full throttle to seven eighths of the limit.
  if (pitLimiter) {
    float v = (float)pitLimiter * 0.2777778f, m = v * 0.125f;
    if (speed > v - m) {
      float f = 1.0f - (speed - v + m) / m;
      T *= f > 0.0f ? f : 0.0f;
    }
  }

  // 5-7.
  engine.throttle = MoveTowards(engine.throttle, T, 10.0f * dt);
  if (gear != 1 && engine.engineSpeed < 0.75f * idle) Restart(this, TIMER_CLUTCH);
  if (IsHeld()) {
    gear = targetGear = 2;
    Restart(this, TIMER_CLUTCH);
  }

  // 8. The up-shift cut and the down-shift blip.
  float& cut = shiftRemaining[TIMER_CUT];
  if (cut > 0.0f) {
    float length = shiftTimes[TIMER_CUT];
    float cap = length > 0.0f ? 1.0f - cut / length : 1.0f;
    if (engine.throttle > cap) engine.throttle = cap;
    cut = cut - dt > 0.0f ? cut - dt : 0.0f;
  }
  float& blip = shiftRemaining[TIMER_BLIP];
  if (blip > 0.0f) {
    float length = shiftTimes[TIMER_BLIP];
    float floor = length > 0.0f ? blip / length * 0.5f : 0.0f;
    if (engine.throttle < floor) engine.throttle = floor;
    blip = blip - dt > 0.0f ? blip - dt : 0.0f;
  }

  // 9-10. The brake's rate limit (the brake aid eases each axle part's
  // brakes, ApplyDrivingAids; without it they take the whole brake).
  if (!brakeAid || remote) brakeAidShare[0] = brakeAidShare[1] = 1.0f;
  brake = MoveTowards(brake, b, 10.0f * dt);

  // 11. Pit service: while a stop's work stage runs the brake stays on,
  // and the clutch stays out until the work is done (a stop-go has none);
  // a remote car is held while its owner's record says so.
  if (remote ? inPitStop != 0 : pitWorkStage != 0) {
    if (brake < 0.125f) brake = 0.125f;
    if (remote || pitLaneState != 4) Restart(this, TIMER_CLUTCH);
  }

  // 12. Traction control compares the driven wheels with the others.
  if (tractionControl && speed > 1.0f) {
    float limit = (tractionSpeed / speed + 1.0f) * tractionFactor + 1.0f;
    int drivenAxle = (driveType & 2) ? 1 : 0;
    float D = 0.0f, N = 0.0f;
    for (int i = 0; i < wheelCount; ++i) {
      int a = wheels[i].axle == 1 ? 1 : 0;
      if (a == drivenAxle) D += wheels[i].angularVelocity;
      else N += wheels[i].angularVelocity;
    }
    if (N > 0.001f && D / N > limit) engine.throttle = 0.0f;
  }

  // 13. Brake, reversing and flash lights, each on a change of its state.
  int braking = brake >= 0.05f;
  if (!braking) brake = 0.0f;
  if (braking != brakeLightState) {
    brakeLightState = braking;
    SetLamp(LIGHT_BRAKE, braking);
  }
  int reversing = gear == 0;
  if (reversing != reversingState) {
    reversingState = reversing;
    SetLamp(LIGHT_REVERSING, reversing);
  }
  int flash = w[CONTROL_FLASH] != 0;
  if (flash != flashState) {
    flashState = flash;
    SetLamp(LIGHT_HEAD, flash);
  }
}

void Car::UpdateControlBudget() {
  const uint16_t* w = controls;
  controlRate += (abs((int)w[CONTROL_STEER] - (int)lastSentSteering) >> 3) +
                 2 * abs((int)lastSentThrottle - (w[CONTROL_THROTTLE] >> 8)) +
                 2 * abs((int)lastSentBrake - (w[CONTROL_BRAKE] >> 8));
  controlBudget -= controlRate;
  if (controlBudget <= 0) controlBudget = controlRate = 0;
}
