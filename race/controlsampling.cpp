/*
 * Turns the state of keys, mouse, wheel and pedals into the control record of the viewed race,
 * once a frame. SampleControls reads the devices into the shared Inputs, then calls one sampler
 * for each analogue word and fills the rest from buttons or from the pending record, which it
 * clears at the end. Ramps, smoothing and latches need the previous frame, so their levels live in
 * the race view and the frame time is passed along. While the start holds the cars or there is no
 * own car, steering is centred and the pedals read 0.
 */
#include "race/controlsampling.h"

#include <cmath>

#include "core/app.h"
#include "core/config.h"
#include "core/profile.h"
#include "core/window.h"
#include "graphics/renderengine.h"
#include "input/controlstate.h"
#include "input/headtracker.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "race/customview.h"
#include "race/raceservices.h"
#include "race/raceview.h"
#include "ui/pages.h"
#include "vehicle/car.h"
#include "vehicle/carclass.h"
#include "vehicle/carsetup.h"

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float DEAD_ZONE = 0.05f;
constexpr float DEAD_ZONE_SCALE = 1.1111112f;   // 1 / 0.9: 95 % of the travel reads full
constexpr float STEER_FOLLOW_RATE = 1.6f;       // rad/s the keyboard output may lead the wheels
constexpr float ZOOM_RATE = 40.0f;              // degrees a second
constexpr float FOV_MIN = 40.0f, FOV_MAX = 120.0f;

// The control numbers of the control map.
enum SampledControls {
  STEER_LEFT = 0, STEER_RIGHT = 1, STEER_FAST = 2, STEER_SLOW = 3, THROTTLE = 4, BRAKE = 5, LOOK_LEFT = 6,
  LOOK_RIGHT = 7, LOOK_BACK = 8, SHIFT_UP = 9, SHIFT_DOWN = 10, CLUTCH = 11, HANDBRAKE = 12, HORN = 13, FLASH = 14,
  RESET = 15, LIMITER = 16, ZOOM_IN = 17, ZOOM_OUT = 18, REVERSE = 19, FIRST_GEAR = 20,
};

ControlState Inputs;

// The flag picks the array: an open child page takes withKeys away from driving but leaves buttons
// working.
int IsPressed(int control, int active) {
  return active ? Inputs.withKeys[control] : Inputs.buttons[control];
}

float Clamp(float v, float low, float high) { return v < low ? low : v > high ? high : v; }

int ChildOpen(const RaceView* view) { return view->HostPage && view->HostPage->Child; }
int ActiveFlag(const RaceView* view) { return !ChildOpen(view); }

int Pressed(const RaceView* view, int control) { return IsPressed(control, ActiveFlag(view)); }

// No driving input while the start holds the cars or nothing is driven.
int Held(const RaceView* view) { return view->StartHold || !view->OwnCar; }

// 0.05 and less reads 0, 0.5 reads 0.45 x 1.111 = 0.5, 0.95 and more reads 1.
float DeadZone(float axis) { return Clamp((axis - DEAD_ZONE) * DEAD_ZONE_SCALE, 0.0f, 1.0f); }

// Stops at the target instead of passing it: from 0.10 to 0.12 with a step of 0.05 gives 0.12.
float MoveTowards(float value, float target, float step) {
  if (value < target) return value + step < target ? value + step : target;
  if (value > target) return value - step > target ? value - step : target;
  return value;
}

// A level that rises while the control is held and falls when not, both at
// "Thr Brk Rate ".
float Ramp(float level, int held, float dt) {
  float step = Config.thrBrkRate * dt;
  return held ? fminf(1.0f, level + step) : fmaxf(0.0f, level - step);
}

int LevelWord(float level) { return (int)lrintf(Clamp(level, 0.0f, 1.0f) * 65535.0f); }

// The factor falls from 1 at rest towards 1 - reduction; at halfSpeed half of the reduction is in
// effect. With a reduction of 0.5 and a half speed of 20, a speed of 20 gives 0.5 + 0.5 / 2 =
// 0.75.
float SpeedReduction(float reduction, float halfSpeed, float speed) {
  if (reduction == 0.0f) return 1.0f;
  // A half speed of 0 would divide by zero: the full reduction then.
  float ratio = halfSpeed > 0.0f ? speed / halfSpeed : 1e9f;
  return (1.0f - reduction) + reduction / (ratio + 1.0f);
}

float SteeringLock(const Car* car) {
  return car->currentSetup ? (float)car->currentSetup->MaxLock * PI / 180.0f : 0.0f;
}

// The mouse's x across the render area as -1..1; 0 (centred) without a width.
float MouseAcross(float amount) {
  if (RenderWidth <= 0) return 0.0f;
  float width = (float)RenderWidth;
  float x = Clamp((float)MouseState.x, 0.0f, width - 1.0f);
  // At a width of 1000, x 0 gives -1, 500 gives 0 and the last pixel, 999, gives 0.998.
  return (2.0f / width) * (x - width * 0.5f) * amount;
}

// The keyboard help's assist angle and limits from the car's motion.
void KeyboardHelp(const Car* car, float lock, float* assist, float* upper, float* lower) {
  Vec3 local = MatMulTransposed(car->orientation, car->velocity);
  float forward = local.y;
  *assist = 0.0f;
  *upper = lock;
  *lower = -lock;
  // Standing, crawling or rolling backwards gets no help: the outputs keep no assist and the full
  // lock.
  if (LengthSq(car->velocity) < 1.0f || forward < 1.0f) return;
  float planar = sqrtf(local.x * local.x + local.y * local.y);
  float side = planar > 0.0f ? local.x / planar : 0.0f;
  // Rounding can push the ratio just past 1, where asinf would return NaN.
  float a = side >= -1.0f && side <= 1.0f ? asinf(side) : 0.0f;
  float slip = 0.0f;
  for (int i = 0; i < car->wheelCount; ++i) {
    const Wheel& w = car->wheels[i];
    // A wheel without load has no grip to judge, so its slip must not widen the limits.
    if (w.load > 0.0f && fabsf(w.slip) > slip) slip = fabsf(w.slip);
  }
  float s = atanf(slip) * Config.kbLimitMul;
  // The range covers the slip angle both around straight ahead and around the slide: a 0.1 and s
  // 0.2 give 0.3 and -0.2.
  float high = fmaxf(s, a + s), low = fminf(-s, a - s);
  a *= 0.5f;
  // Fades the help in between 1 and 9 so the limits do not jump: at 5, f is 0.5, and a lock of 0.6
  // with a high of 0.3 gives 0.45.
  if (forward < 9.0f) {
    float f = (forward - 1.0f) * 0.125f;
    a *= f;
    high = lock + (high - lock) * f;
    low = -lock + (low + lock) * f;
  }
  *assist = a;
  *upper = high;
  *lower = low;
}

// -1, 0 and 1 become 1, 32768 and 65535, so word 0 does not occur. A NaN must go first, as lrintf
// has no defined result for it.
int FinalSteerWord(float v) {
  if (!std::isfinite(v)) v = 0.0f;
  long word = lrintf(Clamp(v, -1.0f, 1.0f) * 32767.0f) + 32768;
  return word < 1 ? 1 : word > 65535 ? 65535 : (int)word;
}

}  // namespace

int SampleSteering(RaceView* view, float dt) {
  TakeControlState(&Inputs);
  if (Held(view)) return 32768;
  Car* car = view->OwnCar;
  float speed = car->speed;
  int wheel = Config.controlType == 1;
  int mouse = !wheel && Config.steerKb == 0;
  float v;
  if (wheel) {
    v = Inputs.steer;
  } else if (mouse) {
    // The pointer serves the child page now; SmoothedSteer is kept for when the page closes.
    if (ChildOpen(view)) return 32768;
    v = MouseAcross(1.0f);
  } else {
    float lock = SteeringLock(car);
    // No lock, no steering: straight ahead.
    if (!(lock > 0.0f)) return 32768;
    float assist = 0.0f, upper = lock, lower = -lock;
    if (Config.steerKb == 2) KeyboardHelp(car, lock, &assist, &upper, &lower);
    int left = Pressed(view, STEER_LEFT), right = Pressed(view, STEER_RIGHT);
    // With both keys down KeyboardSteer stays where it is.
    if (!(left && right)) {
      // The assist is added back below, so it comes off the target here; otherwise the sum would
      // pass the limit. Left is positive.
      float target = left ? upper - assist : right ? lower - assist : 0.0f;
      float rate = left || right ? Config.kbSteerRate : Config.kbReturnRate;
      if (Pressed(view, STEER_FAST)) rate *= Config.kbFastMul;
      if (Pressed(view, STEER_SLOW)) rate *= Config.kbSlowMul;
      rate *= SpeedReduction(Config.speedSteerReductionKb, Config.halfReduceSpeedKb, speed);
      view->KeyboardSteer = MoveTowards(view->KeyboardSteer, target, rate * dt);
    }
    float out = assist + view->KeyboardSteer;
    float follow = STEER_FOLLOW_RATE * dt;
    // Keeps the output near the angle the wheels have reached: at a dt of 0.01 s it may differ by
    // 0.016 rad.
    out = Clamp(out, car->steeringAngle - follow, car->steeringAngle + follow);
    // The record counts right as positive, hence the sign: full left, out = lock, gives -1 and
    // word 1.
    return FinalSteerWord(-out / lock);
  }
  // The old value's share is per call, whatever dt is: with steerSmooth 0.8 a jump from 0 to 1
  // reads 0.2, then 0.36. Keyboard steering has returned before this.
  view->SmoothedSteer = Config.steerSmooth * view->SmoothedSteer + (1.0f - Config.steerSmooth) * v;
  v = view->SmoothedSteer;
  v *= SpeedReduction(Config.speedSteerReductionWm, Config.halfReduceSpeedWm, speed);
  if (mouse) {
    v = NonLinearResponse(v, Config.mouseNonLinear);
  } else if (Config.turnCompensation != 0.0f) {
    // Twice 180 / pi: the lock to one side in radians becomes degrees from lock to lock.
    float range = SteeringLock(car) * 114.59155f;
    if (range > 0.0f && Config.wheelTurn > 0.0f) {
      // A car range of 60 on a wheelTurn of 150 uses the middle 0.4 of the axis: 0.2 reads 0.5,
      // and 0.4 or more is full lock. A car range above wheelTurn bends the response instead, more
      // the larger the gap.
      if (range <= Config.wheelTurn) {
        float f = range / Config.wheelTurn;
        v = Clamp(v, -f, f) / f;
      } else {
        v = NonLinearResponse(v, (1.0f - Config.wheelTurn / range) * Config.turnCompensation);
      }
    }
  }
  return FinalSteerWord(v);
}

namespace {

int SamplePedal(RaceView* view, float dt, float* level, float axis, int control) {
  // Zeroing the level makes a button pedal start its ramp from 0 once the cars are released.
  if (Held(view)) {
    *level = 0.0f;
    return 0;
  }
  if (Config.controlType == 1 && !Inputs.pedalsAsButtons) *level = DeadZone(axis);
  else *level = Ramp(*level, Pressed(view, control), dt);
  return LevelWord(*level);
}

}  // namespace

int SampleThrottle(RaceView* view, float dt) {
  TakeControlState(&Inputs);
  return SamplePedal(view, dt, &view->ThrottleLevel, Inputs.throttle, THROTTLE);
}

int SampleBrake(RaceView* view, float dt) {
  TakeControlState(&Inputs);
  return SamplePedal(view, dt, &view->BrakeLevel, Inputs.brake, BRAKE);
}

int SampleClutch(RaceView* view, float dt) {
  TakeControlState(&Inputs);
  if (Held(view)) {
    view->ClutchLevel = 0.0f;
    return 0;
  }
  if (Config.controlType == 1 && !Config.buttonClutch) {
    view->ClutchLevel = DeadZone(Inputs.clutch);
  } else if (Pressed(view, CLUTCH)) {
    // Unlike the other button pedals the clutch goes down at once; just the release is gradual.
    view->ClutchLevel = 1.0f;
  } else {
    view->ClutchLevel = fmaxf(0.0f, view->ClutchLevel - Config.thrBrkRate * dt);
  }
  return LevelWord(view->ClutchLevel);
}

int SampleHandbrake(RaceView* view, float dt) {
  TakeControlState(&Inputs);
  if (Held(view)) {
    view->HandbrakeLevel = 0.0f;
    return 0;
  }
  if (Config.controlType == 0 || Config.buttonHandbrake)
    view->HandbrakeLevel = Ramp(view->HandbrakeLevel, Pressed(view, HANDBRAKE), dt);
  else
    view->HandbrakeLevel = DeadZone(Inputs.handbrake);
  return LevelWord(view->HandbrakeLevel);
}

int SampleGearSelect(RaceView* view) {
  TakeControlState(&Inputs);
  if (Config.controlType != 1 || PlayerProfile.shiftType != SHIFT_SHIFTER) return 255;
  Car* car = view->OwnCar;
  if (Pressed(view, REVERSE)) {
    // Classes with a ShiftRule get neutral in place of reverse. The class is checked first because
    // it indexes the table.
    int neutralOnly = car && car->carClass >= 0 && car->carClass < CAR_CLASS_COUNT &&
                      CarClassTable[car->carClass].ShiftRule != 0;
    return neutralOnly ? 1 : 0;
  }
  int highest = car ? car->gearCount - 1 : 2;
  // Word values are 0 reverse, 1 neutral and n + 1 for gear n. With a gearCount of 6 the highest
  // is 5, so button 6 asks for 5. The lowest pressed button wins.
  for (int n = 1; n <= 7; ++n)
    if (Pressed(view, FIRST_GEAR + n - 1)) return n + 1 < highest ? n + 1 : highest;
  return 1;
}

// The view type of the custom in-car view (the race camera's VIEW_CUSTOM,
// whose header's look modes share names with the controls here).
constexpr int CUSTOM_IN_CAR_VIEW = 4;

int LookDirectionCode(RaceView* view) {
  TakeControlState(&Inputs);
  if (!view->ViewedCar || view->ViewedCar != view->OwnCar) return 0;
  float d = 0.0f;
  switch (Config.steerLook) {
    case 0: {
      float e;
      if (HeadTrackerState == TRACKER_RUNNING) {
        // After 30 unchanged samples the tracker's yaw counts as stale and the view's own target
        // is used.
        if (view->TrackerSample.unchanged >= 30) {
          d = view->LookTarget;
          break;
        }
        e = view->TrackerSample.yaw / 16383.0f;
      } else {
        if (!Inputs.lookHeadingAssigned) {
          // Ahead in the custom view is along its own turn.
          d = ViewType == CUSTOM_IN_CAR_VIEW && view->LookTarget == -CustomView.rotate ? 0.0f : view->LookTarget;
          break;
        }
        if (!Inputs.lookPitchAssigned && !Inputs.lookRollAssigned)
          e = view->LookAngle - Inputs.lookHeading;
        else
          e = -Inputs.lookHeading;
      }
      d = e < -1.0f ? -PI : fminf(e, 1.0f) * PI;
      break;
    }
    case 1:
      d = view->LookAngle;
      break;
    case 2:
    case 3:
      if (view->CursorHidden) {
        float g = Clamp(-MouseAcross(Config.steerLookAmount), -1.0f, 1.0f);
        d = NonLinearResponse(g, Config.steerLookReduce) * PI + view->LookAngle;
      }
      break;
    default:
      break;
  }
  // Splits the circle at 45 and 135 degrees: 90 gives 4, 170 gives 5, -90 gives 6, -170 gives 7,
  // and anything within 45 of ahead gives 0.
  if (d < -PI / 4) return d >= -2.35619455575943f ? 6 : 7;
  if (d > PI / 4) return d > 2.35619455575943f ? 5 : 4;
  return 0;
}

namespace {

// Reports a held control once: pressed, pressed, released, pressed gives 1, 0, 0, 1.
int LatchedPress(int pressed, int* latch) {
  if (!pressed) {
    *latch = 0;
    return 0;
  }
  if (*latch) return 0;
  *latch = 1;
  return 1;
}

void Zoom(RaceView* view, float dt) {
  int in = Pressed(view, ZOOM_IN), out = Pressed(view, ZOOM_OUT);
  if (!in && !out) return;
  float* fov = WideView ? &Config.wideFov : &Config.driverFov;
  float before = *fov;
  if (in) *fov = fmaxf(FOV_MIN, *fov - ZOOM_RATE * dt);
  if (out) *fov = fminf(FOV_MAX, *fov + ZOOM_RATE * dt);
  // The tangent is derived from the angle, so it is renewed when the angle has really moved, not
  // while it rests at a limit.
  if (*fov != before) UpdateFovTangent();
}

// Horn and flash reach the other machines as packets when they change.
void SendSignalChange(int type, int state, int* last, int* changed) {
  if (state == *last) return;
  uint8_t packet[4] = {(uint8_t)type, (uint8_t)state, 0, 0};
  SendGamePacket(packet, 4);
  *last = state;
  *changed = 1;
}

}  // namespace

void SampleControls(RaceView* view) {
  if (!view) return;
  float dt = (float)FrameStepMs * 0.001f;
  ReadControlState(&Inputs);
  ControlRecord& c = view->Controls;
  const ControlRecord& pending = view->PendingControls;
  Car* own = view->OwnCar;

  c.words[0] = (uint16_t)SampleSteering(view, dt);
  c.words[1] = (uint16_t)SampleThrottle(view, dt);
  c.words[2] = (uint16_t)SampleBrake(view, dt);
  c.words[3] = (uint16_t)IsPressed(SHIFT_UP, view->ControlsActive);
  c.words[4] = (uint16_t)IsPressed(SHIFT_DOWN, view->ControlsActive);
  c.words[5] = pending.words[5];
  int reset = LatchedPress(Pressed(view, RESET), &view->ResetLatch);
  // The latch is already set here, so a press refused by the car is spent: holding the control on
  // does not reset it later.
  c.words[6] = (uint16_t)(reset && own && own->CanBeReplaced());
  int limiter = LatchedPress(Pressed(view, LIMITER), &view->LimiterLatch);
  c.words[16] = (uint16_t)(limiter && own);
  c.words[7] = pending.words[7];
  c.words[8] = pending.words[8];
  c.words[11] = (uint16_t)SampleClutch(view, dt);
  c.words[12] = (uint16_t)SampleHandbrake(view, dt);
  c.words[13] = pending.words[13];
  c.words[14] = (uint16_t)SampleGearSelect(view);
  c.words[15] = (uint16_t)LookDirectionCode(view);

  Zoom(view, dt);

  int horn = 0, flash = 0;
  if (!ChildOpen(view) || Config.controlType != 0) {
    // Shift or an open child page leaves just the buttons array for horn and flash. With
    // controlType 0 an open page silences both.
    int active = !ChildOpen(view) && !ShiftHeld;
    horn = IsPressed(HORN, active) ? PlayerProfile.hornType + 1 : 0;
    flash = IsPressed(FLASH, active);
  }
  c.words[9] = (uint16_t)horn;
  c.words[10] = (uint16_t)flash;
  if (MultiplayerActive && !MultiplayerReplayPlaying) {
    SendSignalChange(30, horn, &view->LastHorn, &view->HornChanged);
    SendSignalChange(31, flash, &view->LastFlash, &view->FlashChanged);
  }

  // Cleared after its words were copied, so that a request lasts for one sample.
  view->PendingControls.Clear();
}

// Gives the position from the latest sample; it does not read the devices itself.
void ShifterStickPosition(float* x, float* y) {
  *x = Inputs.shifterX;
  *y = Inputs.shifterY;
}

int ShifterHasForce() { return PlayerProfile.shiftType == SHIFT_FF_STICK; }

int LookModeFromControls() {
  TakeControlState(&Inputs);
  int back = Inputs.withKeys[LOOK_BACK], left = Inputs.withKeys[LOOK_LEFT], right = Inputs.withKeys[LOOK_RIGHT];
  // Left and right together count as looking back, so 1 is tested before the single sides.
  return back || (left && right) ? 1 : left ? 2 : right ? 3 : 0;
}
