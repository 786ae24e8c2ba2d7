// The wheel record and its suspension geometry: where the hub goes for each
// suspension type on either side of the car, at rest and compressed.
#include "vehicle/wheel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "vehicle/axlepart.h"

namespace {

constexpr float Y0 = 1.3f;

struct Geometry {
  AxlePart axle;
  Wheel wheel;
  explicit Geometry(int type, float side) {
    axle.suspensionType = type;
    axle.tyreWidth = 0.2f;
    axle.sidewallRatio = 0.5f;
    axle.rimRadius = 0.2f;
    axle.wheelOffset = 0.03f;
    axle.firstArmLength = 0.4f;
    axle.secondArmLength = 0.35f;
    axle.uprightLength = 0.1f;
    axle.tyreRadius = 0.3f;
    wheel.suspensionType = type;
    wheel.side = side;
    wheel.position = {0.7f * side, Y0, 0.0f};
    wheel.heightOffset = 0.25f;
    wheel.maxCompression = 0.04f;
    if (type == 3) {
      wheel.pivots[1] = {0.3f * side, Y0, 0.2f};
      wheel.pivots[2] = {0.7f * side, Y0, 0.6f};
    } else {
      wheel.pivots[0] = {0.35f * side, Y0, 0.35f};
      wheel.pivots[1] = {0.3f * side, Y0, 0.15f};
    }
    wheel.StorePivotDifference();
  }
};

void ExpectNear(Vec3 a, Vec3 b, float e, const char* what) {
  EXPECT_NEAR(a.x, b.x, e) << what;
  EXPECT_NEAR(a.y, b.y, e) << what;
  EXPECT_NEAR(a.z, b.z, e) << what;
}

TEST(WheelTest, ConstructionAndResets) {
  Wheel w;
  EXPECT_EQ(w.slipLimit, 1.0f);
  EXPECT_EQ(w.skidThreshold, 1.0f);
  EXPECT_NEAR(w.pressure, 101387.56f, 0.01f);
  EXPECT_EQ(w.markStrip, -1);
  EXPECT_EQ(w.drumMesh, nullptr);
  w.definitionPosition = {0.7f, 1.2f, 0.1f};
  w.position = {0.75f, 1.2f, 0.1f};
  w.suspensionBend = 0.01f;
  w.toeState = DAMAGE_BROKEN;
  w.punctured = 1;
  w.compression = 0.05f;
  w.tyreInContact = 1;
  w.tyreProbe.hitFraction = 100;
  w.ResetDamage();
  EXPECT_EQ(w.position.x, 0.7f);
  EXPECT_EQ(w.suspensionBend, 0.0f);
  EXPECT_EQ(w.toeState, 0);
  EXPECT_EQ(w.punctured, 0);
  w.Reset();
  EXPECT_EQ(w.compression, 0.0f);
  EXPECT_EQ(w.tyreInContact, 0);
  EXPECT_EQ(w.tyreProbe.hitFraction, 0);

  w.springRate = 1.0f;
  w.BreakSuspension();
  EXPECT_EQ(w.suspensionState, DAMAGE_BROKEN);
  EXPECT_EQ(w.springRate + w.bumpDamping + w.reboundDamping, 0.0f);

  EXPECT_EQ(WheelSide(0.0f), 0.0f);
  EXPECT_EQ(WheelSide(0.01f), 0.0f);
  EXPECT_EQ(WheelSide(0.02f), 1.0f);
  EXPECT_EQ(WheelSide(-0.7f), -1.0f);
  EXPECT_EQ(WheelAxle(0.0f), 0);
  EXPECT_EQ(WheelAxle(-1.2f), 0);
  EXPECT_EQ(WheelAxle(1.2f), 1);
}

TEST(WheelTest, SlidingTypesAndTypeZero) {
  for (float side : {1.0f, -1.0f}) {
    Geometry g0(0, side), g1(1, side), g5(5, side), g2(2, side);
    for (Geometry* g : {&g0, &g1, &g5, &g2}) g->wheel.compression = 0.04f;
    g2.wheel.travelAxis = {0.0f, -0.196116f, 0.980581f};
    for (Geometry* g : {&g0, &g1, &g5, &g2}) g->wheel.SuspensionGeometry(g->axle);
    ExpectNear(g0.wheel.hubPosition, {0.7f * side, Y0, 0.25f}, 0, "type 0 ignores the compression");
    ExpectNear(g1.wheel.hubPosition, {0.7f * side, Y0, 0.29f}, 1e-6f, "type 1");
    EXPECT_EQ(memcmp(&g1.wheel.hubPosition, &g5.wheel.hubPosition, sizeof(Vec3)), 0) << "types 1 and 5 agree";
    ExpectNear(g2.wheel.hubPosition, {0.7f * side, Y0 - 0.04f * 0.196116f, 0.25f + 0.04f * 0.980581f}, 1e-6f,
               "type 2 moves along the steering axis");
  }
  Geometry unknown(6, 1.0f);
  unknown.wheel.hubPosition = {9, 9, 9};
  unknown.wheel.SuspensionGeometry(unknown.axle);
  ExpectNear(unknown.wheel.hubPosition, {9, 9, 9}, 0, "a type above 5 leaves the hub");
}

TEST(WheelTest, SwingingArmMatchesHandWorkedHubs) {
  for (float side : {1.0f, -1.0f}) {
    Geometry g(3, side);
    g.wheel.SuspensionGeometry(g.axle);
    // At rest the arm lies level: its end under pivot 3, the upright straight up.
    ExpectNear(g.wheel.hubPosition, {0.7f * side, Y0, 0.3f}, 1e-6f, "type 3 at rest");
    ExpectNear(g.wheel.steeringAxis, {0, 0, 1}, 1e-6f, "upright");
    ExpectNear(g.wheel.spinAxis, {side, 0, 0}, 1e-6f, "axle");
    ExpectNear(g.wheel.centreOffset, {0.03f * side, 0, -0.3f}, 1e-6f, "outward and down to the foot");
    ExpectNear(g.wheel.travelAxis, {0, 0, 1}, 1e-6f, "travel");
    // Fully compressed the arm has swung up by 0.1 rad.
    g.wheel.compression = 0.04f;
    g.wheel.SuspensionGeometry(g.axle);
    double a = 0.1, ex = 0.3 + 0.4 * cos(a), ez = 0.2 + 0.4 * sin(a);
    double sx = 0.7 - ex, sz = 0.6 - ez, sl = sqrt(sx * sx + sz * sz);
    ExpectNear(g.wheel.hubPosition, {(float)((ex + 0.1 * sx / sl) * side), Y0, (float)(ez + 0.1 * sz / sl)},
               2e-6f, "type 3 compressed");
    // The wheel centre swings about the instant centre where the arm's line
    // meets the line through pivot 3 square to the upright: mirrored between
    // the sides, and up.
    double ax = sx / sl, az = sz / sl, ux = cos(a), uz = sin(a);
    double lambda = ((0.7 - 0.3) * ax + (0.6 - 0.2) * az) / (ux * ax + uz * az);
    double ix = 0.3 + lambda * ux, iz = 0.2 + lambda * uz;
    // Hub + centre offset: along the axle (az, -ax) by 0.03, down from it by r.
    double wx = ex + 0.1 * ax - 0.3 * ax + 0.03 * az, wz = ez + 0.1 * az - 0.03 * ax - 0.3 * az;
    double tx = wz - iz, tz = ix - wx, tl = sqrt(tx * tx + tz * tz);
    ExpectNear(g.wheel.travelAxis, {(float)(tx / tl * side), 0, (float)(tz / tl)}, 1e-4f, "travel about the instant centre");
    EXPECT_GT(g.wheel.travelAxis.z, 0.9f);
  }
}

TEST(WheelTest, TwoArmsMatchHandWorkedHubs) {
  for (float side : {1.0f, -1.0f}) {
    Geometry g(4, side);
    g.wheel.SuspensionGeometry(g.axle);
    // Lower joint (0.7, 0.15), upper joint (0.7, 0.35): 0.35 from the upper
    // pivot and the upright's 0.2 from the lower joint.
    ExpectNear(g.wheel.hubPosition, {0.7f * side, Y0, 0.25f}, 2e-5f, "type 4 at rest");
    ExpectNear(g.wheel.steeringAxis, {0, 0, 1}, 1e-4f, "upright");
    ExpectNear(g.wheel.spinAxis, {side, 0, 0}, 1e-4f, "axle");
    // Compressed: the lower arm swings 0.1 rad; the upper joint is where the
    // circles about pivot 1 (0.35) and the lower joint (0.2) meet outboard.
    g.wheel.compression = 0.04f;
    g.wheel.SuspensionGeometry(g.axle);
    double px = 0.3 + 0.4 * cos(0.1), pz = 0.15 + 0.4 * sin(0.1);
    double dx = px - 0.35, dz = pz - 0.35, d = sqrt(dx * dx + dz * dz);
    double along = (0.35 * 0.35 - 0.2 * 0.2 + d * d) / (2 * d), across = sqrt(0.35 * 0.35 - along * along);
    double qx = 0.35 + along * dx / d + across * dz / d, qz = 0.35 + along * dz / d - across * dx / d;
    double ox = 0.35 + along * dx / d - across * dz / d, oz = 0.35 + along * dz / d + across * dx / d;
    if (ox > qx) {   // the outboard meeting point
      qx = ox;
      qz = oz;
    }
    ExpectNear(g.wheel.hubPosition, {(float)((px + qx) / 2 * side), Y0, (float)((pz + qz) / 2)}, 2e-5f,
               "type 4 compressed");
    // Arms that cannot meet keep the previous geometry.
    Vec3 hub = g.wheel.hubPosition, spin = g.wheel.spinAxis, travel = g.wheel.travelAxis;
    g.axle.secondArmLength = 0.01f;
    g.wheel.compression = 0.0f;
    g.wheel.SuspensionGeometry(g.axle);
    EXPECT_EQ(memcmp(&hub, &g.wheel.hubPosition, sizeof hub), 0);
    EXPECT_EQ(memcmp(&spin, &g.wheel.spinAxis, sizeof spin), 0);
    EXPECT_EQ(memcmp(&travel, &g.wheel.travelAxis, sizeof travel), 0);
  }
}

}  // namespace
