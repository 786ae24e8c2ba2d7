// The driving aids: the automatic gearbox, the player's brake and traction
// aids, and the AI driver's launch and slip control. All read the wheels'
// slip against their slip limits and the engine's torque curve.
#include <cmath>

#include "vehicle/car.h"
#include "vehicle/carclass.h"

namespace {

float GearRatio(const Car* car, int g) { return g >= 0 && g < MAX_GEAR_POSITIONS ? car->gearRatios[g] : 0.0f; }

// The power at crank speed x, with the full boost of a turbocharged engine.
float Power(const Car* car, float x) {
  const CarEngine& e = car->engine;
  float b = (e.flags & ENGINE_TURBO) ? 1.0f + e.maxBoost : 1.0f;
  return (e.TorqueCurve(x) * b + e.FrictionTorque(x)) * x;
}

bool AxleDriven(const Car* car, int axle) { return (car->driveType >> axle) & 1; }

// Per axle part: slipping unless some touching wheel slips below k x its
// limit (an axle without a touching wheel slips); unloaded unless some
// touching wheel has a negative longitudinal slip; spinning when some
// touching wheel has a positive one.
void SlipFlags(const Car* car, float k, int slipping[2], int unloaded[2], int spinning[2]) {
  for (int a = 0; a < 2; ++a) slipping[a] = unloaded[a] = 1, spinning[a] = 0;
  int gripping[2] = {0, 0}, loaded[2] = {0, 0};
  for (int i = 0; i < car->wheelCount; ++i) {
    const Wheel& w = car->wheels[i];
    if (!w.tyreTouching) continue;
    int a = w.axle == 1 ? 1 : 0;
    if (w.slip < k * w.slipLimit) gripping[a] = 1;
    if (w.longitudinalSlip < 0.0f) loaded[a] = 1;
    if (w.longitudinalSlip > 0.0f) spinning[a] = 1;
  }
  for (int a = 0; a < 2; ++a) {
    if (gripping[a]) slipping[a] = 0;
    if (loaded[a]) unloaded[a] = 0;
  }
}

}  // namespace

int AutoShiftDecision(const Car* car) {
  const CarEngine& e = car->engine;
  const float w = e.engineSpeed;
  const int gear = car->gear;
  if (car->targetGear != gear) return 0;
  if (w < 0.75f * e.idleSpeed && gear >= 3 && e.throttle > 0.5f) return 1;
  if (gear == 1 || e.clutchEngagement < 0.25f) return 0;
  for (int i = 0; i < car->wheelCount; ++i) {
    const Wheel& wheel = car->wheels[i];
    if (wheel.driven && (wheel.slip > wheel.slipLimit || !wheel.tyreTouching)) return 0;
  }
  // On the rev limiter the engine makes no power in this gear, whatever the
  // curve says: without this a car whose next gear only gives more power
  // past the limit would sit on the limiter for ever.
  const float P0 = w >= e.revLimit ? 0.0f : Power(car, w);
  const float ratio = GearRatio(car, gear);
  if (ratio == 0.0f) return 0;
  int positions = car->gearCount < MAX_GEAR_POSITIONS ? car->gearCount : MAX_GEAR_POSITIONS;
  if (gear >= 2 && gear < positions - 1 && w > e.maxPowerSpeed) {
    if (e.clutchEngagement < 0.95f) return 0;
    return Power(car, w * GearRatio(car, gear + 1) / ratio) > P0 ? 2 : 0;
  }
  if (car->upShiftHold > 0.0f || gear <= 2 || w >= e.maxPowerSpeed) return 0;
  const float w1 = w * GearRatio(car, gear - 1) / ratio;
  const float P1 = Power(car, w1);
  if (!(P1 > P0 && w1 < 0.9f * e.revLimit)) return 0;
  if (e.throttle > 0.95f) return P1 > 1.1f * P0 ? 1 : 0;
  if (gear < 4) return 0;
  return Power(car, w * GearRatio(car, gear - 2) / ratio) > P1 ? 1 : 0;
}

void Car::ApplyAutoShift() {
  // A standing car with the throttle held pulls away in first: from
  // neutral, where a car is put back on the track or at a course's start
  // and where the power rules never change gear, and from the gear it came
  // to rest in with the clutch out. Reverse, and a neutral the driver
  // shifted into (on the way to reverse), are the driver's own choice.
  if (slowFlag && controls[CONTROL_THROTTLE] > 0 && gear != 0 && gear != 2 && gearCount > 2 &&
      !(gear == 1 && handNeutral)) {
    targetGear = 2;
    return;
  }
  switch (AutoShiftDecision(this)) {
    case 1:
      shiftRemaining[TIMER_BLIP] = shiftTimes[TIMER_BLIP];
      targetGear = gear - 1;
      break;
    case 2:
      shiftRemaining[TIMER_CUT] = shiftTimes[TIMER_CUT];
      targetGear = gear + 1;
      upShiftHold = 1.0f;
      break;
    default: break;
  }
}

void Car::ApplyDrivingAids(float k, float* brakeValue, float* throttleValue, int brakeAidOn, int tractionAidOn) {
  int slipping[2], unloaded[2], spinning[2];
  SlipFlags(this, k, slipping, unloaded, spinning);
  // The brake aid works on each axle part's brakes: while a braked wheel of
  // it slides past its tyre's peak (the slip limit) above 5 m/s, the part's
  // share of the brake eases off by a fifth a step; while none does it comes
  // back by a twentieth. Releasing the whole pedal to a third, as the
  // pedal-wide release did, cost more stopping than the locked wheels lose,
  // and the axle that gripped again first turned the car.
  (void)brakeValue;
  for (int a = 0; a < 2; ++a) {
    bool sliding = false;
    if (brakeAidOn && speed > 5.0f) {
      for (int i = 0; i < wheelCount; ++i) {
        const Wheel& w = wheels[i];
        if ((w.axle == 1 ? 1 : 0) != a || !w.tyreTouching) continue;
        if (w.longitudinalSlip < 0.0f && w.slip > w.slipLimit) sliding = true;
      }
    }
    float& share = brakeAidShare[a];
    share = sliding ? share * 0.8f : (share + 0.05f < 1.0f ? share + 0.05f : 1.0f);
  }
  if (!tractionAidOn || !(*throttleValue > 0.0f)) return;
  // The traction aid cuts the throttle while a driven axle part slips past
  // the factor of its limits, in every gear but neutral and whatever the
  // engine's speed: a light car's driven wheels spin far past their limit
  // below its maximum power too, and wheels that outrun the ground under
  // power are the spin the aid is for.
  bool drivenSlipping = false;
  for (int a = 0; a < 2; ++a)
    if (AxleDriven(this, a) && slipping[a]) drivenSlipping = true;
  if (gear >= 2 && drivenSlipping) *throttleValue = 0.0f;
}

void LimitWheelSlip(Car* car, float k, float* brakeValue, float* throttleValue, Vec3 targetDirection) {
  int slipping[2], unloaded[2], spinning[2];
  SlipFlags(car, k, slipping, unloaded, spinning);
  const Vec3 forward = {car->orientation.m[1], car->orientation.m[4], car->orientation.m[7]};
  float v = Length(car->velocity);
  Vec3 d = v < 0.01f ? forward : car->velocity * (1.0f / v);
  if ((slipping[0] || slipping[1]) && car->speed > 5.0f) {
    float f = 1.0f - Dot(d, forward);
    *brakeValue *= f < 0.5f ? 0.5f : f > 1.0f ? 1.0f : f;
  }
  const float t = *throttleValue;
  CarEngine& e = car->engine;
  if (car->launchFlag && e.engineSpeed > e.maxPowerSpeed) car->launchFlag = 0;
  auto drivenSlip = [&](bool needSpin) {
    for (int a = 0; a < 2; ++a)
      if (AxleDriven(car, a) && slipping[a] && (!needSpin || spinning[a])) return true;
    return false;
  };
  auto steeredFlags = [&]() {
    float a = Dot(d, targetDirection);
    if (a < 0.0f) a = 0.0f;
    float r = 1.0f - a;
    if (!(r > 0.001f)) return false;
    Vec3 w = car->AngularVelocity();
    float g = 1.0f + 0.001f / ((1.0f + 4.0f * LengthSq(w)) * r * r);
    SlipFlags(car, g * k, slipping, unloaded, spinning);
    return true;
  };
  if (t > 0.0f && !car->launchFlag) {
    car->controls[CONTROL_SHIFT_UP] = car->controls[CONTROL_SHIFT_DOWN] = 0;
    if (car->gear == 1 && car->targetGear == 1) {
      if (!car->upLatch) car->controls[CONTROL_SHIFT_UP] = 1;
    } else if (car->gear == 2) {
      if (e.engineSpeed > e.maxPowerSpeed) {
        if (drivenSlip(false)) *throttleValue = 0.0f;
      } else if (e.engineSpeed < 0.5f * e.maxTorqueSpeed && ReadCarClass(car->carClass).ShiftRule == 0) {
        car->launchFlag = 1;
      } else if (steeredFlags() && drivenSlip(false)) {
        *throttleValue = 0.0f;
      }
    } else {
      if (steeredFlags() && drivenSlip(true)) *throttleValue = 0.0f;
    }
  }
  if (car->launchFlag) {
    car->controls[CONTROL_SHIFT_UP] = car->controls[CONTROL_SHIFT_DOWN] = 1;
    *throttleValue = t;
  }
}
