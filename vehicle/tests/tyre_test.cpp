// The tyre model on a one-wheel rig: grip terms, slip regimes, the response
// curves under the tyre, wear, heat, dirt, damage and the spin.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>

#include "core/crc.h"
#include "tools/testing/tyrerig.h"

namespace {

class TyreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TyreRig::Prepare(); }
  void SetUp() override {
    BuildCrcTable();
    ResetVehicleGlobals();
  }
  static float Optimum(const TyreRig& rig) { return TyreTypeTable[rig.axle.tyreType].optimumTemperature + 273.15f; }
};

TEST_F(TyreTest, GripTermsTable) {
  struct Thermal {
    float offset, grip;
  } thermal[] = {{0.0f, 1.0f}, {60.0f, 0.7f}, {-60.0f, 0.7f}, {6000.0f, 0.40006f}};
  for (const Thermal& t : thermal) EXPECT_NEAR(TyreThermalGrip(343.15f + t.offset, 343.15f), t.grip, 1e-5f);

  struct Spread {
    float loads[3], term;
  } spread[] = {{{0.01f, 0.01f, 0.01f}, 1.0f}, {{0.02f, 0.0f, 0.0f}, 0.75f}, {{0.0f, 0.0f, 0.03f}, 0.75f},
                {{0.01f, 0.01f, 0.0f}, 0.875f}};
  for (const Spread& s : spread) EXPECT_NEAR(TyreLoadSpread(s.loads), s.term, 1e-6f);

  EXPECT_FLOAT_EQ(TyrePressureTerm(260000.062f), 1.0f);
  EXPECT_LT(TyrePressureTerm(300000.0f), 1.0f);
  EXPECT_GT(TyrePressureTerm(150000.0f), 1.0f);
}

TEST_F(TyreTest, SimpleModeFrictionCoefficientFollowsTemperatureAndPressure) {
  struct Case {
    float offset, setPressure, expected;
  } cases[] = {
      {0.0f, 260000.062f, 1.0f},
      {60.0f, 260000.062f, 0.7f},
      {0.0f, 360000.0f, 960000.062f / 1060000.0f},
  };
  for (const Case& c : cases) {
    TyreRig rig;
    rig.SetKind(0);
    rig.wheel.subStepGrip = 1.0f;
    rig.wheel.setPressure = c.setPressure;
    rig.SetAirTemperature(293.15f);
    rig.SetTreadTemperature(Optimum(rig) + c.offset);
    rig.body.z = rig.axle.tyreRadius + 0.04f;   // the hub just inside the ground at rest
    rig.Step(false);
    ASSERT_GT(rig.wheel.contactWidth, 0.0f);
    // Three zones summed and scaled by 0.333.
    EXPECT_NEAR(rig.wheel.frictionCoefficient, c.expected * 0.999f, 2e-5f) << c.offset << " " << c.setPressure;
  }
}

TEST_F(TyreTest, StaticRegimeBelowOneTurnASecond) {
  TyreRig rig;
  rig.Run(2000, true);   // settle at rest
  EXPECT_EQ(rig.wheel.slipRatio, 0.0f);
  EXPECT_GT(rig.wheel.load, 0.0f);
  EXPECT_EQ(rig.wheel.curveFactor, 0.9f);
  // Pushed sideways slowly it holds, then slides at its limit.
  rig.velocity = {0.05f, 0, 0};
  int sliding = 0;
  for (int i = 0; i < 4000 && !sliding; ++i) {
    rig.Step(true);
    sliding = rig.wheel.slipRatio != 0.0f;
  }
  ASSERT_TRUE(sliding);
  EXPECT_EQ(rig.wheel.slipRatio, 1.75f * rig.wheel.slipLimit);
  EXPECT_LE(fabsf(rig.wheel.lateralDeflection) * (rig.axle.stiffnessPerPressure * rig.wheel.pressure),
            rig.wheel.frictionLimit * 1.0001f);
}

// A locked wheel at speed: the slip is far beyond the curve, the ratio clamped.
TEST_F(TyreTest, SlipRatioClampedAtTheCurvesEnd) {
  TyreRig rig;
  rig.Run(2000, true);
  rig.velocity = {0, 20.0f, 0};
  rig.brake = 1e6f;
  rig.Run(200, true);
  EXPECT_EQ(rig.wheel.angularVelocity, 0.0f);
  EXPECT_GT(rig.wheel.slip, 1.75f * rig.wheel.slipLimit);
  EXPECT_EQ(rig.wheel.slipRatio, 1.75f * rig.wheel.slipLimit);
  EXPECT_NEAR(rig.wheel.curveFactor, ResponseCurves[0].samples[63], 1e-6f);
}

// The steady force against slip ratio: curve 0 on hard ground, curve 1 on
// soft, times the friction limit.
TEST_F(TyreTest, ForceAgainstSlipSweep) {
  struct Ground {
    int kind, curve;
    float atKnee, atEnd;
  } grounds[] = {{0, 0, 1.0f, 0.9f}, {5, 1, 0.85f, 1.0f}};
  for (const Ground& g : grounds) {
    printf("kind %d: slip/limit  curve  force/limit\n", g.kind);
    float kneeFactor = 0.0f, endFactor = 0.0f;
    for (int k = 0; k <= 16; ++k) {
      TyreRig rig(0, g.kind);
      rig.Run(2000, true);
      rig.velocity = {0, 10.0f, 0};
      rig.RollWithBody();
      float wheelSpeed = 10.0f / rig.axle.tyreRadius;
      float target = 0.0f;   // slip ratio over the slip limit, by steering the spin
      for (int i = 0; i < 1200; ++i) {
        float ratio = (float)k / 8.0f;   // 0 .. 2 slip limits
        target = ratio * rig.wheel.slipLimit;
        // kappa = 2 (t - v) / v: spin so that the longitudinal slip is the target.
        float omega = wheelSpeed * (1.0f + target / 2.0f);
        rig.wheel.angularVelocity = omega;
        rig.wheel.stepRotation = omega * 0.0005f;
        rig.Step(true);
      }
      float ratio = rig.wheel.slipRatio / rig.wheel.slipLimit;
      float forceRatio = rig.CarcassForce() / rig.wheel.frictionLimit;
      printf("  %.4f  %.4f  %.4f\n", ratio, rig.wheel.curveFactor, forceRatio);
      EXPECT_NEAR(rig.wheel.curveFactor,
                  ReadResponseCurve(ResponseCurves[g.curve], ratio * ResponseCurves[g.curve].knee), 1e-6f);
      if (k > 0) {
        EXPECT_NEAR(forceRatio, rig.wheel.curveFactor, 0.03f) << "k " << k;
      }
      if (k == 8) kneeFactor = rig.wheel.curveFactor;
      if (k == 16) endFactor = rig.wheel.curveFactor;
    }
    EXPECT_NEAR(kneeFactor, g.atKnee, 0.01f);
    EXPECT_NEAR(endFactor, g.atEnd, 1e-5f);
  }
}

TEST_F(TyreTest, LeaningTyreLoadsOneEdgeAndLosesGrip) {
  float coefficient[2], spread[2];
  for (int lean = 0; lean < 2; ++lean) {
    TyreRig rig;
    rig.SetTreadTemperature(Optimum(rig));
    if (lean) rig.wheel.spinAxis = {0.98f, 0.0f, 0.198997f};   // about 0.2 rad of camber
    rig.Run(2000, true);
    const float* z = rig.wheel.zoneLoads;
    if (lean) EXPECT_GT(fabsf(z[0] - z[2]), 0.001f);
    else EXPECT_EQ(z[0], z[2]);
    spread[lean] = TyreLoadSpread(z);
    coefficient[lean] = rig.wheel.frictionCoefficient;
  }
  EXPECT_LT(spread[1], spread[0]);
  EXPECT_GE(spread[1], 0.75f);
  EXPECT_LT(coefficient[1], coefficient[0]);
}

TEST_F(TyreTest, AligningTorqueOfTheFrontWheelsOnly) {
  for (int axle = 0; axle < 2; ++axle) {
    TyreRig rig;
    rig.wheel.axle = axle;
    rig.Run(2000, true);
    rig.velocity = {1.0f, 15.0f, 0};   // a slip angle
    rig.RollWithBody();
    rig.steeringTorque = 0.0f;
    rig.Run(200, true);
    if (axle) EXPECT_NE(rig.steeringTorque, 0.0f);
    else EXPECT_EQ(rig.steeringTorque, 0.0f);
    EXPECT_TRUE(std::isfinite(rig.steeringTorque));
  }
}

TEST_F(TyreTest, SoftGroundDragIsBoundedByTheLoad) {
  TyreRig rig(7, 8);   // knobbly tyres in deep gravel
  rig.Run(2000, true);
  rig.velocity = {0, 8.0f, 0};
  rig.RollWithBody();
  float kt = 0.0f;
  for (int i = 0; i < 400; ++i) {
    rig.Step(true);
    kt = rig.axle.stiffnessPerPressure * rig.wheel.pressure;
    Vec3 pull = (rig.wheel.softAnchor - rig.wheel.previousCentre) * kt;
    ASSERT_LE(Length(pull), 0.5f * rig.wheel.load * 1.0001f);
  }
  EXPECT_GT(Length(rig.wheel.softAnchor - rig.wheel.previousCentre) * kt, 0.4f * rig.wheel.load);
  // Hard ground leaves the anchor on the wheel.
  TyreRig hard;
  hard.velocity = {0, 8.0f, 0};
  hard.RollWithBody();
  hard.Run(100, true);
  EXPECT_EQ(memcmp(&hard.wheel.softAnchor, &hard.wheel.previousCentre, sizeof(Vec3)), 0);
}

TEST_F(TyreTest, TableValuesAndSurfaceWithoutRecord) {
  for (int t = 0; t < TYRE_TYPE_COUNT; ++t) EXPECT_EQ(GripTable[t][SURFACE_NONE], 0.1f);
  EXPECT_EQ(GripTable[0][0], 1.40f);
  EXPECT_EQ(GripTable[7][8], 0.95f);
  EXPECT_EQ(GripTable[6][3], 0.75f);
  EXPECT_EQ(Crc32(SurfaceKindTable, sizeof SurfaceKindTable), 0x6F024939u);
  // On kind 13 the friction coefficient carries the grip of 0.1.
  TyreRig rig(0, SURFACE_NONE);
  rig.wheel.setPressure = 260000.062f;
  rig.SetAirTemperature(293.15f);
  rig.SetTreadTemperature(Optimum(rig));
  rig.body.z = rig.axle.tyreRadius + 0.04f;
  rig.Step(false);
  EXPECT_NEAR(rig.wheel.frictionCoefficient, 0.1f * 0.999f, 1e-5f);
}

TEST_F(TyreTest, WearPuncturesLocalTyresOnly) {
  for (int remote = 0; remote < 2; ++remote) {
    TyreRig rig;
    rig.car.remote = (uint8_t)remote;
    rig.Run(2000, true);
    float worn = 0.2f * 0.03f * rig.axle.tyreRadius;
    for (TreadSection& s : rig.wheel.sections)
      for (float& d : s.depth) d = worn * 1.0001f;
    rig.velocity = {0, 20.0f, 0};
    rig.brake = 1e6f;
    rig.Run(400, true);
    EXPECT_EQ(rig.wheel.punctured, remote ? 0 : 1);
    if (!remote) {
      EXPECT_EQ(rig.wheel.pressure, 0.1f * rig.wheel.setPressure);
    }
  }
}

TEST_F(TyreTest, OverheatingPuncturesAndBytesFollow) {
  struct Case {
    float temperature;
    int punctured;
  } cases[] = {{470.0f, 0}, {480.0f, 1}};
  for (const Case& c : cases) {
    TyreRig rig;
    rig.SetTreadTemperature(c.temperature);
    rig.wheel.UpdateTemperatures(rig.axle, 0.01f, 1.0f, 0);
    EXPECT_EQ(rig.wheel.punctured, c.punctured) << c.temperature;
  }
  TyreRig rig;
  rig.wheel.UpdateTemperatures(rig.axle, 0.01f, 1.0f, 0);
  // A new slick R1 starts at 50 C: (50 - 20) x 63 / 180 = 10.5, rounded to even.
  EXPECT_EQ(rig.wheel.temperatureBytes[0], 10);
  EXPECT_EQ(rig.wheel.wearBytes[1], 7);
  EXPECT_EQ(rig.wheel.dirtByte, 0);
}

TEST_F(TyreTest, RimBottomsBeyondTheSidewall) {
  TyreRig rig;
  rig.wheel.integrateSuspension = 0;
  rig.body.z = 0.31f - 0.1f;   // the hub 0.15 m up: 0.15 m of deflection
  rig.Run(3, true);
  ASSERT_GT(rig.wheel.tyreDeflection, rig.axle.tyreRadius - rig.axle.rimRadius - 0.02f);
  EXPECT_EQ(rig.wheel.frictionCoefficient, 0.25f);
  EXPECT_EQ(rig.wheel.patchLength, 0.0f);
}

TEST_F(TyreTest, DirtWearsOffHardGroundAndBuildsOnSoft) {
  struct Case {
    int kind;
    float start, low, high;
  } cases[] = {{0, 0.1f, 0.0f, 0.0999f}, {2, 0.0f, 0.11f, 0.24f}, {4, 0.0f, 0.2f, 0.24f}, {4, 0.23f, 0.23f, 0.24f}};
  for (const Case& c : cases) {
    TyreRig rig(0, c.kind);
    for (TreadSection& s : rig.wheel.sections) s.dirt = c.start;
    rig.Run(2000, true);
    rig.velocity = {0, 15.0f, 0};
    rig.RollWithBody();
    for (int i = 0; i < 100000; ++i) {
      rig.Step(true);
      if (i % 16 == 0) {
        for (const TreadSection& s : rig.wheel.sections) ASSERT_LE(s.dirt, 0.24f);
      }
    }
    float most = 0.0f, least = 1.0f;
    for (const TreadSection& s : rig.wheel.sections) {
      most = fmaxf(most, s.dirt);
      least = fminf(least, s.dirt);
    }
    printf("kind %d: dirt %.4f to %.4f\n", c.kind, least, most);
    EXPECT_GE(least, c.low) << "kind " << c.kind;
    EXPECT_LE(most, c.high) << "kind " << c.kind;
  }
}

TEST_F(TyreTest, WornToReadsTheWearBytes) {
  struct Case {
    uint8_t wear[3];
    uint8_t punctured;
    int percent, answer;
  } cases[] = {{{7, 7, 7}, 0, 70, 0}, {{7, 2, 7}, 0, 70, 1}, {{3, 3, 3}, 0, 70, 0},
               {{7, 7, 7}, 1, 70, 1}, {{0, 0, 0}, 0, 100, 1}, {{1, 7, 7}, 0, 100, 0}};
  for (const Case& c : cases) {
    Wheel w;
    for (int z = 0; z < 3; ++z) w.wearBytes[z] = c.wear[z];
    w.punctured = c.punctured;
    EXPECT_EQ(w.IsWornTo(c.percent), c.answer);
  }
}

TEST_F(TyreTest, RotationAngleWrapsAndPicksTheSection) {
  TyreRig rig;
  rig.Run(2000, true);
  // The heat of one call goes into the section under the contact.
  struct Case {
    float angle;
    int section;
  } cases[] = {{0.0f, 0}, {2.0f * 3.14159265f * 5.0f / 16.0f, 5}, {-2.0f * 3.14159265f / 16.0f, 15},
               {2.0f * 3.14159265f * 3.4f, 6}};
  for (const Case& c : cases) {
    TyreRig r2;
    r2.Run(2000, true);
    r2.velocity = {0, 10.0f, 0};
    r2.RollWithBody();
    r2.wheel.stepRotation = 0.0005f * r2.wheel.angularVelocity;
    r2.wheel.rotationAngle = c.angle;
    TreadSection before[TREAD_SECTIONS];
    for (int i = 0; i < TREAD_SECTIONS; ++i) before[i] = r2.wheel.sections[i];
    r2.Step(true);
    for (int i = 0; i < TREAD_SECTIONS; ++i)
      EXPECT_EQ(r2.wheel.sections[i].bulkHeat[1] != before[i].bulkHeat[1], i == c.section) << c.angle << " " << i;
  }
  rig.velocity = {0, 80.0f, 0};
  rig.RollWithBody();
  for (int i = 0; i < 20000; ++i) {
    rig.Step(true);
    ASSERT_LE(fabsf(rig.wheel.rotationAngle), 32.0f * 3.14159265f + 0.01f);
  }
  // A locked axle does not turn its wheel.
  rig.axle.locked = 1;
  float held = rig.wheel.rotationAngle;
  rig.Run(10, true);
  EXPECT_EQ(rig.wheel.rotationAngle, held);
}

TEST_F(TyreTest, SpreadThenGatherKeepsEveryHeat) {
  TyreRig rig;
  rig.wheel.sections[0].bulkHeat[1] = 12345.678f;
  rig.wheel.sections[0].sidewallHeat[0] = 777.25f;
  Wheel before = rig.wheel;
  rig.wheel.SpreadSections();
  for (int i = 1; i < TREAD_SECTIONS; ++i)
    EXPECT_EQ(rig.wheel.sections[i].bulkHeat[1], rig.wheel.sections[0].bulkHeat[1]);
  rig.wheel.GatherSections();
  const TreadSection& a = before.sections[0];
  const TreadSection& b = rig.wheel.sections[0];
  for (int z = 0; z < 3; ++z) {
    EXPECT_EQ(a.bulkHeat[z], b.bulkHeat[z]);
    EXPECT_EQ(a.surfaceHeat[z], b.surfaceHeat[z]);
    EXPECT_EQ(a.depth[z], b.depth[z]);
  }
  EXPECT_EQ(a.sidewallHeat[0], b.sidewallHeat[0]);
  EXPECT_EQ(a.sidewallHeat[1], b.sidewallHeat[1]);
}

TEST_F(TyreTest, OverloadBendsThenBreaksTheSuspension) {
  TyreRig rig;
  rig.wheel.strength = 500.0f;
  rig.Run(20000, true);
  EXPECT_EQ(rig.wheel.suspensionBend, 0.03f * rig.axle.tyreRadius);
  EXPECT_EQ(rig.wheel.suspensionState, DAMAGE_BROKEN);
  EXPECT_EQ(rig.wheel.springRate, 0.0f);
  EXPECT_EQ(rig.wheel.bumpDamping, 0.0f);
  EXPECT_EQ(rig.wheel.reboundDamping, 0.0f);
}

TEST_F(TyreTest, SideImpactTurnsTheToeToItsLimit) {
  for (int type : {3, 4}) {
    TyreRig rig;
    rig.axle.suspensionType = type;
    rig.axle.uprightLength = 0.1f;
    rig.wheel.suspensionType = type;
    rig.wheel.strength = 200.0f;
    // Arms level at rest, the hub a few centimetres low enough to touch.
    if (type == 3) {
      rig.wheel.pivots[1] = {0.3f, 1.2f, -0.14f};
      rig.wheel.pivots[2] = {0.7f, 1.2f, 0.26f};
    } else {
      rig.wheel.pivots[1] = {0.3f, 1.2f, -0.15f};
      rig.wheel.pivots[0] = {0.35f, 1.2f, 0.05f};
    }
    rig.wheel.StorePivotDifference();
    rig.wheel.SuspensionGeometry(rig.axle);
    rig.wheel.previousCentre = rig.body + rig.wheel.hubPosition + rig.wheel.centreOffset;
    rig.Run(2000, true);
    // A wall on the right, leaning back toward the car.
    Vec3 n = {-0.8f, -0.6f, 0.0f};
    Vec3 hub = rig.body + rig.wheel.hubPosition;
    rig.wheel.sideTouching = 1;
    rig.wheel.sideSubStepNormal = n;
    rig.wheel.sideSubStepPlanePoint = hub + Vec3{-0.2f, 0, 0};   // deep enough to stay as the arms bend
    rig.wheel.sideSubStepFriction = 1.0f;
    rig.wheel.sideProbe.hitNormal = n;
    for (int i = 0; i < 40000 && rig.wheel.toeState != DAMAGE_BROKEN; ++i) rig.Step(true);
    EXPECT_EQ(rig.wheel.toeState, DAMAGE_BROKEN);
    EXPECT_NEAR(fabsf(rig.wheel.toeAngle), 0.392699082f, 1e-6f);
    EXPECT_GT(rig.wheel.firstArmBend, 0.0f);
    EXPECT_LE(rig.wheel.firstArmBend, 0.333f * rig.axle.firstArmLength);
    if (type == 4) EXPECT_GT(rig.wheel.secondArmBend, 0.0f);
    else EXPECT_EQ(rig.wheel.secondArmBend, 0.0f);
  }
}

TEST_F(TyreTest, NoSlipAndNoPressureGiveFiniteForces) {
  // Exactly rolling: t equals the ground travel, no lean, no sideways motion.
  TyreRig rig;
  rig.axle.tyreRadius = 0.25f;
  rig.wheel.centreOffset = {0, 0, -0.25f};
  rig.body.z = 0.25f;
  rig.wheel.integrateSuspension = 0;
  rig.velocity = {0, 31.25f, 0};   // 1/64 m a sub-step
  for (int i = 0; i < 50; ++i) {
    rig.wheel.angularVelocity = 125.0f;
    rig.wheel.stepRotation = 0.0625f;
    rig.Step(true);
  }
  EXPECT_EQ(rig.wheel.slip, 0.0f);
  EXPECT_TRUE(std::isfinite(rig.wheel.longitudinalDeflection));
  EXPECT_TRUE(std::isfinite(rig.wheel.lateralDeflection));
  for (float v : {rig.wheel.wheelForce.x, rig.wheel.wheelForce.y, rig.wheel.wheelForce.z}) EXPECT_TRUE(std::isfinite(v));

  for (int punctured = 0; punctured < 2; ++punctured) {
    TyreRig flat;
    flat.wheel.setPressure = 0.0f;
    flat.wheel.punctured = (uint8_t)punctured;
    flat.SetAirTemperature(280.0f);   // below ambient: a negative pressure
    flat.velocity = {0.3f, 5.0f, 0};
    flat.RollWithBody();
    flat.Run(500, true);
    flat.Run(20, false);
    const Wheel& w = flat.wheel;
    for (float v : {w.wheelForce.x, w.wheelForce.y, w.wheelForce.z, w.lateralDeflection, w.longitudinalDeflection,
                    w.angularVelocity, w.compression, w.frictionLimit})
      EXPECT_TRUE(std::isfinite(v)) << "punctured " << punctured;
  }
}

// A car on its side: the wheel lies flat against the ground, its spin axis
// along the ground normal, and rounding can put the lean sine just past 1.
// Pressed 1 cm in, it is in contact whichever way it turned, in both modes.
TEST_F(TyreTest, AWheelLyingFlatStillTouches) {
  for (int full = 0; full < 2; ++full) {
    for (int k = 0; k < 400; ++k) {
      TyreRig rig;
      rig.orientation = AxisAngleMatrix({0, 0, 1}, 0.0157f * (float)k);
      const Vec3 D = MatMul(rig.orientation, rig.wheel.spinAxis);
      const Vec3 hub = rig.body + MatMul(rig.orientation, rig.wheel.hubPosition);
      const Vec3 C = hub + MatMul(rig.orientation, rig.wheel.centreOffset);
      rig.wheel.tyreTouching = 1;
      rig.wheel.tyreSubStepNormal = D;
      rig.wheel.tyreSubStepPlanePoint = C + D * 0.01f;
      Vec3 external = {0, 0, 0};
      float h = full ? 0.0005f : 0.01f;
      rig.wheel.TyreContact(rig.axle, rig.orientation, hub, 0.0f, full ? &rig.steeringTorque : nullptr, h, 1.0f / h,
                            -9.81f, &rig.car, &external);
      ASSERT_GT(rig.wheel.contactWidth, 0.0f) << "full " << full << " turn " << k;
      EXPECT_TRUE(std::isfinite(rig.wheel.compression) && std::isfinite(external.x) && std::isfinite(external.z));
    }
  }
}

// The wheel record after a scripted drive, brake and cornering sweep,
// folded field by field.
uint32_t WheelChecksum(const Wheel& w) {
  uint32_t crc = 0;
  auto f = [&crc](float v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    crc = CrcAddDword(crc, bits);
  };
  auto v3 = [&f](Vec3 v) {
    f(v.x);
    f(v.y);
    f(v.z);
  };
  for (float v : {w.springRate, w.toeAngle, w.rimHeat, w.airHeat, w.pressure, w.steerAngle, w.rotationAngle,
                  w.slipLimit, w.skidThreshold, w.angularVelocity, w.stepRotation, w.compression,
                  w.compressionRate, w.driveTorque, w.slip, w.slipRatio, w.load, w.contactWidth, w.patchLength,
                  w.curveFactor, w.tyreDeflection, w.leanSine, w.longitudinalDeflection, w.lateralDeflection,
                  w.frictionCoefficient, w.frictionLimit, w.suspensionBend, w.firstArmBend, w.secondArmBend})
    f(v);
  for (Vec3 v : {w.hubPosition, w.wheelForce, w.rollingDirection, w.previousCentre, w.contactPoint, w.deflection,
                 w.softAnchor, w.sideAnchor})
    v3(v);
  for (const TreadSection& s : w.sections) {
    for (int z = 0; z < 3; ++z) {
      f(s.depth[z]);
      f(s.bulkHeat[z]);
      f(s.surfaceHeat[z]);
    }
    f(s.sidewallHeat[0]);
    f(s.sidewallHeat[1]);
    f(s.dirt);
  }
  for (float z : w.zoneLoads) f(z);
  crc = CrcAddBytes(crc, w.temperatureBytes, 8);
  crc = CrcAddBytes(crc, w.wearBytes, 3);
  crc = CrcAddByte(crc, w.dirtByte);
  crc = CrcAddByte(crc, w.punctured);
  crc = CrcAddByte(crc, w.tyreInContact);
  crc = CrcAddByte(crc, w.suspensionState);
  return crc;
}

TEST_F(TyreTest, ScriptedDriveRepeatsBitForBit) {
  TyreRig rig(4, 0);
  rig.wheel.strength = 4000.0f;
  for (int i = 0; i < 1000; ++i) {
    float s = (float)i;
    if (i < 300) {   // drive off
      rig.velocity.y += 0.004f;
      rig.drive = 600.0f;
    } else if (i < 600) {   // brake
      rig.brake = 900.0f;
      rig.drive = 0.0f;
    } else {   // corner: steer and slide sideways
      rig.brake = 0.0f;
      rig.drive = 150.0f;
      rig.wheel.steerAngle = 0.0003f * (s - 600.0f);
      rig.velocity.x = 0.002f * (s - 600.0f);
    }
    rig.Step(true);
    if (i % 20 == 19) rig.wheel.UpdateTemperatures(rig.axle, 0.01f, 2.0f, 0);
  }
  // Frozen as a distant car: one summary section over areas 16 times as large.
  rig.car.remote = 1;
  rig.axle.zoneArea *= 16.0f;
  rig.axle.sidewallArea *= 16.0f;
  rig.wheel.GatherSections();
  for (int i = 0; i < 100; ++i) {
    rig.drive = 200.0f;
    rig.Step(false);
    rig.wheel.UpdateTemperatures(rig.axle, 0.01f, 2.0f, 1);
  }
  rig.car.remote = 0;
  rig.axle.zoneArea /= 16.0f;
  rig.axle.sidewallArea /= 16.0f;
  rig.wheel.SpreadSections();
  const Wheel& w = rig.wheel;
  printf("load %.1f N, slip ratio %.4f, spin %.2f rad/s, toe %.5f, bend %.6f, zone temperature bytes %d %d %d\n",
         w.load, w.slipRatio, w.angularVelocity, w.toeAngle, w.suspensionBend, w.temperatureBytes[0],
         w.temperatureBytes[1], w.temperatureBytes[2]);
  EXPECT_GT(w.load, 0.0f);
  EXPECT_EQ(WheelChecksum(rig.wheel), 0x7213831Bu);
}

// The workings the tyre keeps from call to call (the pressure, the spin
// step, the steer rotation) give what working them out afresh gives, bit
// for bit, while their operands change under them: the air heating, the set
// pressure, the inertia, the steer angle and axis, and a pressure written
// from outside.
TEST_F(TyreTest, KeptWorkingsGiveWhatWorkingThemOutAfreshGives) {
  TyreRig kept(4, 0), fresh(4, 0);
  for (TyreRig* rig : {&kept, &fresh}) {
    rig->velocity = {0.3f, 12.0f, 0};
    rig->RollWithBody();
    rig->drive = 300.0f;
  }
  for (int i = 0; i < 600; ++i) {
    for (TyreRig* rig : {&kept, &fresh}) {
      Wheel& w = rig->wheel;
      if (i == 150) w.setPressure *= 1.1f;
      if (i == 250) w.spinInertia *= 1.25f;
      if (i == 300) w.pressure = 123456.0f;
      if (i == 350) w.steeringAxis = {0.05f, 0.0f, 0.99875f};
      w.steerAngle = i < 400 ? 0.0f : 0.0002f * (float)(i / 7);
      if (rig == &fresh)
        w.pressureMemo.held = w.spinMemo.held = w.steerAxisMemo.held = w.leanMemo.held = w.sectionMemo.held = 0;
      if (rig == &fresh) w.steerMemoBits = 0x7FC00001u;
      rig->Step(true);
      if (i % 20 == 19) w.UpdateTemperatures(rig->axle, 0.01f, 2.0f, 0);
    }
    ASSERT_EQ(WheelChecksum(kept.wheel), WheelChecksum(fresh.wheel)) << "call " << i;
    ASSERT_EQ(memcmp(&kept.wheel.pressure, &fresh.wheel.pressure, 4), 0) << "call " << i;
  }
  EXPECT_GT(kept.wheel.pressureMemo.held + kept.wheel.spinMemo.held, 0);
}

// The heat exchange of all sections, zones and walls worked out side by
// side gives, field by field, the bits of working each out in turn (written
// out here as the model states it), for a table of awkward tread states.
TEST_F(TyreTest, HeatExchangeIsEachZoneInTurnBitForBit) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float awkward[] = {0.0f, -0.0f, 1e-45f, 1e-30f, 3e38f, -5.0f, nan, inf, 1.5f, 2e-3f, 7e5f, 123.25f};
  const int count = (int)(sizeof awkward / sizeof awkward[0]);
  auto bits = [](float v) {
    uint32_t b;
    memcpy(&b, &v, 4);
    return b;
  };
  for (int single = 0; single < 2; ++single) {
    for (int variant = 0; variant < 4; ++variant) {
      TyreRig rig;
      Wheel& w = rig.wheel;
      // Ordinary states with one awkward value put in a field of its own per
      // section, the variant moving them round.
      for (int i = 0; i < TREAD_SECTIONS; ++i) {
        float f[12];
        memcpy(f, &w.sections[i], sizeof f);
        for (int k = 0; k < 11; ++k) f[k] *= 1.0f + 0.01f * (float)((i * 5 + k * 3 + variant) % 17);
        if (variant > 0) f[(i + variant * 4) % 11] = awkward[(i * 7 + variant) % count];
        memcpy(&w.sections[i], f, sizeof f);
      }
      if (variant == 3) w.airHeat = -0.0f;
      const AxlePart& a = rig.axle;
      const float dt = 0.01f, cooling = variant == 2 ? 0.0f : 2.5f;

      Wheel expected = w;
      const float r = a.tyreRadius, A = a.zoneArea, ambient = 293.15f;
      float airT = expected.AirTemperature();
      float ratio = (TYRE_ATMOSPHERE + expected.pressure) / TYRE_ATMOSPHERE;
      float Cs = A * 2000.0f * 910.0f * 0.001f * r;
      float Cw = 0.015f * r * a.sidewallArea * 2000.0f * 910.0f;
      float ht = dt * A * 10.0f, ko = ht * cooling, ki = ht * ratio;
      float kc = (A / (0.001f * r)) * dt * 0.15f;
      float hw = dt * a.sidewallArea * 10.0f, kwo = hw * cooling, kwi = hw * ratio;
      for (int i = 0; i < (single ? 1 : TREAD_SECTIONS); ++i) {
        TreadSection& s = expected.sections[i];
        for (int z = 0; z < TREAD_ZONES; ++z) {
          float tb = s.bulkHeat[z] / (s.depth[z] * A * 910.0f * 2000.0f);
          float ts = s.surfaceHeat[z] / Cs;
          float qc = (ts - tb) * kc, qi = (tb - airT) * ki;
          s.surfaceHeat[z] += (ambient - ts) * ko - qc;
          s.bulkHeat[z] += qc - qi;
          expected.airHeat += qi;
        }
        for (int side = 0; side < 2; ++side) {
          float tw = s.sidewallHeat[side] / Cw;
          float qi = (tw - airT) * kwi;
          s.sidewallHeat[side] += (ambient - tw) * kwo - qi;
          expected.airHeat += qi;
        }
      }

      w.UpdateTemperatures(a, dt, cooling, single);
      for (int i = 0; i < TREAD_SECTIONS; ++i) {
        float got[12], want[12];
        memcpy(got, &w.sections[i], sizeof got);
        memcpy(want, &expected.sections[i], sizeof want);
        for (int k = 0; k < 12; ++k)
          ASSERT_EQ(bits(got[k]), bits(want[k]))
              << "section " << i << " float " << k << " variant " << variant << " single " << single;
      }
      EXPECT_EQ(bits(w.airHeat), bits(expected.airHeat)) << variant << " " << single;
    }
  }
}

// The contact's three tread zones worked out side by side give the bits of
// working each zone out in turn: the wheel after a few full calls over
// awkward treads (heats and depths down to denormals and up to overflow, an
// edge carrying nothing, no grip, dirt at its cut, rolling and at rest),
// checksums taken from the zone-at-a-time form.
TEST_F(TyreTest, ContactZonesOfAwkwardTreadsRepeatBitForBit) {
  struct Case {
    const char* name;
    int zone;                    // the zone given the values below, -1 none
    float bulk, surface, depth;  // 0: kept
    int lean;                    // camber: 1 about 0.25 rad, 2 about 0.1 rad
    float grip, dirt, speed;
    uint32_t checksum;
  } cases[] = {
      {"denormal bulk heat", 0, 1e-45f, 0, 0, 0, -1, 0, 20.0f, 0xA817E6F4u},
      {"overflowing bulk heat", 2, 3.4e38f, 3.4e38f, 0, 0, -1, 0, 20.0f, 0x621714A3u},
      {"denormal depth", 1, 0, 0, 1e-40f, 0, -1, 0, 20.0f, 0xD4A98FA5u},
      {"tiny heats on a leaned tyre", 2, 1e-30f, 1e-38f, 0, 1, -1, 0, 20.0f, 0x32CE142Bu},
      {"an unloaded edge at rest", -1, 0, 0, 0, 1, -1, 0, 0.0f, 0x88CFF74Cu},
      {"no grip", -1, 0, 0, 0, 0, -0.0f, 0, 20.0f, 0xC6EA1646u},
      {"dirt at its cut", 1, 2e3f, 0, 0.0101f, 2, 0.5f, 0.010001f, 33.0f, 0x6C0FFFA4u},
      {"dirty tread", -1, 0, 0, 0, 0, -1, 0.2f, 20.0f, 0xAD87FD3Bu},
  };
  for (const Case& c : cases) {
    TyreRig rig;
    rig.velocity = {0.4f, c.speed, 0};
    rig.RollWithBody();
    rig.drive = 180.0f;
    if (c.lean == 1) rig.wheel.spinAxis = {0.968912423f, 0.0f, 0.247403964f};
    if (c.lean == 2) rig.wheel.spinAxis = {0.995004177f, 0.0f, 0.0998334214f};
    rig.Run(200, true);
    for (TreadSection& s : rig.wheel.sections) {
      if (c.zone >= 0) {
        if (c.bulk != 0.0f) s.bulkHeat[c.zone] = c.bulk;
        if (c.surface != 0.0f) s.surfaceHeat[c.zone] = c.surface;
        if (c.depth != 0.0f) s.depth[c.zone] = c.depth;
      }
      if (c.dirt != 0.0f) s.dirt = c.dirt;
    }
    if (c.grip >= 0.0f) rig.wheel.subStepGrip = c.grip;
    rig.brake = 300.0f;
    rig.Run(30, true);
    EXPECT_EQ(WheelChecksum(rig.wheel), c.checksum) << c.name;
  }
}

// The steer rotations' sines and cosines worked out two at a time are the
// ones each wheel works out alone, angles moved or not.
TEST_F(TyreTest, SteerRotationsPrimedInPairsAreTheSingleOnes) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float angles[] = {0.0f, -0.0f, 1e-45f, 0.3f, -0.61f, 0.7853982f, 2.0f, 1e7f, nan, inf, -1e-20f};
  const int count = (int)(sizeof angles / sizeof angles[0]);
  auto bits = [](float v) {
    uint32_t b;
    memcpy(&b, &v, 4);
    return b;
  };
  for (int i = 0; i < count * count; ++i) {
    Wheel primed[4], alone[4];
    for (int k = 0; k < 4; ++k) {
      // The third wheel keeps its angle from before.
      float angle = k == 2 ? 0.25f : angles[(i / (k == 3 ? count : 1) + k) % count];
      for (Wheel* w : {&primed[k], &alone[k]}) {
        w->steeringAxis = {0.05f, 0.0f, 0.99875f};
        w->steerAngle = 0.25f;
        w->SteerRotation();
        w->steerAngle = angle;
      }
    }
    PrimeSteerRotations(primed, 4);
    for (int k = 0; k < 4; ++k) {
      FloatMatrix p = primed[k].SteerRotation(), q = alone[k].SteerRotation();
      for (int m = 0; m < 9; ++m) ASSERT_EQ(bits(p.m[m]), bits(q.m[m])) << i << " wheel " << k;
    }
  }
}

// The inline max and min are the C library's fmaxf and fminf with the same
// first and second operand, bit for bit, signed zeros and not-a-numbers
// included (the library is called through a pointer: the compiler may swap
// the operands of a call it sees).
TEST(InlineMaxMin, AreTheLibrarysBitForBit) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.001f, 1e-45f, -1e-45f, 1.17549435e-38f, 3.4e38f, -3.4e38f,
                          inf, -inf, nan, -nan, 0.5f, 0.49999997f};
  auto bits = [](float v) {
    uint32_t b;
    memcpy(&b, &v, 4);
    return b;
  };
  float (*volatile libraryMax)(float, float) = fmaxf;
  float (*volatile libraryMin)(float, float) = fminf;
  for (float a : values)
    for (float b : values) {
      EXPECT_EQ(bits(LibraryMax(a, b)), bits(libraryMax(a, b))) << a << " " << b;
      EXPECT_EQ(bits(LibraryMin(a, b)), bits(libraryMin(a, b))) << a << " " << b;
    }
}

}  // namespace
