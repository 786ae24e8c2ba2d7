// Kit cars on the flat test ground: settling at rest, and the driving
// figures each class must reach by the formulas of its grip, power, drag
// and mass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "tools/testing/drivingrig.h"

namespace {

// Every kit car comes to rest on the flat ground with its hubs within 3 cm
// of the body model's wheel places and its body clear of the ground.
TEST(DrivingTest, KitCarsSettleOnFlatGround) {
  for (int type = 0; type < NUM_CAR_TYPES; ++type) {
    DrivingRig rig;
    Car* car = rig.AddCar(type);
    ASSERT_TRUE(car) << type;
    car->engine.Stop();
    for (int i = 0; i < 300; ++i) rig.Step();
    float worst = 0.0f;
    for (int w = 0; w < car->wheelCount; ++w) {
      const Wheel& wheel = car->wheels[w];
      Vec3 d = wheel.hubPosition - wheel.definitionPosition;
      worst = fmaxf(worst, Length(d));
    }
    float lowest = 1e9f;
    for (int p = 0; p < car->pointCount; ++p) {
      Vec3 world = MatMul(car->orientation, car->points[p].local);
      lowest = fminf(lowest, FixedToMetres(car->position.z) + world.z);
    }
    printf("type %2d class %2d: speed %.4f m/s, hub offset %.4f m, body lowest %.3f m, z %.3f\n", type,
           car->carClass, car->speed, worst, lowest, FixedToMetres(car->position.z));
    EXPECT_LT(car->speed, 0.05f) << type;
    EXPECT_LT(worst, 0.03f) << type;
    EXPECT_GT(lowest, 0.0f) << type;
  }
}

}  // namespace

namespace {

constexpr float G = 9.81f;
constexpr float V100 = 27.78f;
constexpr float K_PRESSURE = 960000.062f / 700000.0f;

// What the formulas take of a car.
struct Figures {
  float mu, m, P, I, revLimit, downforce100, drag100;
};

Figures FiguresOf(const Car* car) {
  Figures f;
  f.mu = fmaxf(GripTable[car->axleParts[0].tyreType][0], GripTable[car->axleParts[1].tyreType][0]);
  f.m = car->mass;
  f.P = car->engine.maxPower;
  f.I = car->engine.inertia;
  f.revLimit = car->engine.revLimit;
  float lift = 0.0f, drag = 0.0f;
  for (const AeroElement& e : car->aero) {
    if (!(e.flags & AERO_PRESENT)) continue;
    lift += e.coefficientB;
    drag += e.coefficientC;
  }
  f.downforce100 = -lift * V100 * V100;
  f.drag100 = drag * V100 * V100;
  return f;
}

float Forward(const Car* car) {
  return car->velocity.x * car->orientation.m[1] + car->velocity.y * car->orientation.m[4];
}

// A scripted driver: full throttle, shifting up near the rev limit, with
// the automatic clutch. Records each up-shift's time through neutral.
struct Accelerator {
  int shiftStep = -1;
  float longestShift = 0.0f;
  int upShifts = 0;
  bool passedNeutral = true;
  float throttle = 1.0f;
  void Drive(Car* car, int step) {
    // Throttle held back while a driven wheel spins past its slip limit.
    float worst = 0.0f;
    for (int i = 0; i < car->wheelCount; ++i)
      if (car->wheels[i].driven && car->wheels[i].slipLimit > 0.0f)
        worst = fmaxf(worst, car->wheels[i].slip / car->wheels[i].slipLimit);
    if (worst > 1.0f) throttle = fmaxf(0.2f, throttle - 0.1f);
    else throttle = fminf(1.0f, throttle + 0.05f);
    car->controls[CONTROL_THROTTLE] = (uint16_t)lrintf(throttle * 65535.0f);
    car->controls[CONTROL_STEER] = 32768;
    car->controls[CONTROL_BRAKE] = 0;
    car->controls[CONTROL_SHIFT_UP] = 0;
    int positions = car->gearCount;
    car->controls[CONTROL_SHIFT_DOWN] = 0;
    if (car->gear == 1 && car->targetGear == 1 && (step & 1)) {
      // Sequential boxes with neutral below second reach first downwards.
      if (ReadCarClass(car->carClass).ShiftRule == 1) car->controls[CONTROL_SHIFT_DOWN] = 1;
      else car->controls[CONTROL_SHIFT_UP] = 1;
    }
    if (shiftStep >= 0) {
      if (car->gear == 1) passedNeutral = true;
      if (car->gear == car->targetGear) {
        longestShift = fmaxf(longestShift, (float)(step - shiftStep) * 0.01f);
        shiftStep = -1;
      }
    } else if (car->gear >= 2 && car->gear < positions - 1 && car->gear == car->targetGear &&
               car->engine.clutchEngagement >= 0.95f && car->engine.engineSpeed > 0.97f * car->engine.revLimit) {
      car->controls[CONTROL_SHIFT_UP] = 1;
      shiftStep = step;
      passedNeutral = false;
      ++upShifts;
    }
  }
};

// Full braking from the first step at 100 km/h to rest, clutch pressed,
// no aids; the distance scaled to exactly 100 km/h.
float BrakeFrom100(DrivingRig& rig, Car* car) {
  float v0 = Forward(car);
  FixedVector start = car->position;
  car->controls[CONTROL_THROTTLE] = 0;
  car->controls[CONTROL_BRAKE] = 65535;
  car->controls[CONTROL_CLUTCH] = 65535;
  car->controls[CONTROL_SHIFT_UP] = car->controls[CONTROL_SHIFT_DOWN] = 0;
  for (int i = 0; i < 3000 && car->speed > 0.05f; ++i) rig.Step();
  float d = Length(FixedDifference(car->position, start));
  return d * (V100 / v0) * (V100 / v0);
}

// One kit car of each class: 0-100 km/h, top speed and braking
// within the windows their grip, power, drag and mass allow.
TEST(DrivingTest, DrivingFigures) {
  float tops[5];
  int row = 0;
  for (int type : KIT_CLASS_TYPES) {
    auto rigHolder = std::make_unique<DrivingRig>();
    DrivingRig& rig = *rigHolder;
    Car* car = rig.AddCar(type);
    ASSERT_TRUE(car) << type;
    Figures f = FiguresOf(car);
    const float k = K_PRESSURE;
    printf("type %d class %d: mu %.3f k %.3f m %.1f kg P %.0f W I %.4f revlimit %.1f D100 %.1f N A100 %.1f N "
           "estimate %.2f m/s\n",
           type, car->carClass, f.mu, k, f.m, f.P, f.I, f.revLimit, f.downforce100, f.drag100, car->topSpeed);

    // 0-100 km/h and on to the top speed.
    Accelerator driver;
    for (int i = 0; i < 100; ++i) rig.Step();
    float t100 = -1.0f, best = 0.0f;
    int shifts = 0, bestStep = 0;
    std::vector<float> brakeStart;
    float brakeDistance = -1.0f;
    for (int step = 0; step < 60000; ++step) {
      driver.Drive(car, step);
      rig.Step();
      float v = Forward(car);
      if (t100 < 0.0f && v >= V100) {
        t100 = (float)(step + 1) * 0.01f;
        shifts = driver.upShifts;
      }
      if (v > best + 0.1f) best = v, bestStep = step;
      if (step - bestStep >= 500) break;
    }
    float L = fmaxf(V100 / (k * f.mu * (G + f.downforce100 / f.m)),
                    (f.m * V100 * V100 * 0.5f - f.I * f.revLimit * f.revLimit * 0.5f) / f.P);
    printf("  0-100 %.2f s, L %.2f s, %d up-shifts, longest shift %.2f s, through neutral %d; top %.2f m/s (%.3f)\n",
           t100, L, shifts, driver.longestShift, (int)driver.passedNeutral, best, best / car->topSpeed);
    EXPECT_GE(t100, L) << type;
    EXPECT_LE(t100, 3.0f * L + 0.5f * (float)shifts) << type;
    EXPECT_LE(driver.longestShift, 0.5f) << type;
    EXPECT_TRUE(driver.passedNeutral) << type;
    EXPECT_GE(best, 0.85f * car->topSpeed) << type;
    EXPECT_LE(best, 1.03f * car->topSpeed) << type;
    tops[row++] = best;
    rigHolder.reset();   // one rig at a time: each owns the globals

    // Full brake from 100 km/h: a fresh run up to it.
    {
      DrivingRig brakeRig;
      Car* b = brakeRig.AddCar(type);
      Accelerator up;
      for (int i = 0; i < 100; ++i) brakeRig.Step();
      for (int step = 0; step < 6000 && Forward(b) < V100; ++step) {
        up.Drive(b, step);
        brakeRig.Step();
      }
      brakeDistance = BrakeFrom100(brakeRig, b);
    }
    float shortest = V100 * V100 / (2.0f * (k * f.mu * (G + f.downforce100 / f.m) + f.drag100 / f.m));
    float longest = 1.6f * V100 * V100 / (2.0f * f.mu * G);
    printf("  brake 100-0 %.2f m (window %.2f to %.2f)\n", brakeDistance, shortest, longest);
    EXPECT_GE(brakeDistance, shortest) << type;
    EXPECT_LE(brakeDistance, longest) << type;

  }
  for (int i = 0; i + 1 < 5; ++i) EXPECT_LT(tops[i], tops[i + 1]) << i;
}

}  // namespace

#include "core/crc.h"

namespace {

template <typename T>
void Put(std::vector<uint8_t>* out, const T& value) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
  out->insert(out->end(), p, p + sizeof value);
}

// The car's moving state, field by field.
std::vector<uint8_t> SerialisedState(const Car* car) {
  std::vector<uint8_t> out;
  Put(&out, car->position);
  Put(&out, car->orientation);
  Put(&out, car->velocity);
  Put(&out, car->angularMomentum);
  Put(&out, car->gear);
  Put(&out, car->engine.engineSpeed);
  Put(&out, car->engine.crankAngle);
  Put(&out, car->engine.gearboxAngle);
  Put(&out, car->engine.clutchEngagement);
  Put(&out, car->fuel);
  Put(&out, car->steeringAngle);
  for (int i = 0; i < car->wheelCount; ++i) {
    const Wheel& w = car->wheels[i];
    Put(&out, w.angularVelocity);
    Put(&out, w.rotationAngle);
    Put(&out, w.compression);
    Put(&out, w.compressionRate);
    Put(&out, w.deflection);
    Put(&out, w.sections[0].bulkHeat);
  }
  return out;
}

// Six seconds of accelerating, per class.
std::vector<uint8_t> FiveDrives() {
  std::vector<uint8_t> all;
  for (int type : KIT_CLASS_TYPES) {
    DrivingRig rig;
    Car* car = rig.AddCar(type);
    EXPECT_TRUE(car);
    if (!car) continue;
    Accelerator driver;
    for (int step = 0; step < 600; ++step) {
      driver.Drive(car, step);
      rig.Step();
    }
    std::vector<uint8_t> state = SerialisedState(car);
    all.insert(all.end(), state.begin(), state.end());
  }
  return all;
}

TEST(DrivingTest, DrivesRepeatBitForBit) {
  std::vector<uint8_t> first = FiveDrives();
  std::vector<uint8_t> second = FiveDrives();
  ASSERT_EQ(first, second);
  uint32_t crc = Crc32(first.data(), (int)first.size());
  printf("state %zu bytes, CRC %08X\n", first.size(), crc);
  EXPECT_EQ(crc, 0xA2089BB8u);
}

}  // namespace
