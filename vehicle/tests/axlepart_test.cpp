// Axle parts: the definition values, the derived tyre values of both
// profiles, the profile's points and edges, and the rim face taken from a
// car's rim profile.
#include "vehicle/axlepart.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/datafile.h"
#include "graphics/containers.h"
#include "graphics/pointlist.h"
#include "tools/datakit/wheeldefinition.h"
#include "tools/testing/testutil.h"
#include "vehicle/griptables.h"
#include "vehicle/wheel.h"

namespace {

// Gives each test the named colours, which the rim test compares against, and one common tyre to
// build from.
class AxlePartTest : public ::testing::Test {
 protected:
  void SetUp() override { InitNamedColours(); }
  // Width 0.2 times sidewall ratio 0.5 makes a sidewall of 0.1, which on the 0.2 rim gives the
  // tyre radius of 0.3 expected below.
  static void Tyre(AxlePart* a, int type = 0) {
    a->tyreWidth = 0.2f;
    a->sidewallRatio = 0.5f;
    a->rimRadius = 0.2f;
    a->rimWidth = 0.18f;
    a->tyreType = type;
  }
};

// A rim profile: points 2 and 3 are the rim's edges at x -1 and +1; one
// named-point row of the given colours; the records as given.
struct RimProfile : KeyedPointList {
  // Needs at least four points for both rim edges to exist. An empty colour list leaves the slot
  // table as the base class made it, which is how a profile without named-point rows is produced.
  RimProfile(int pointCount, std::vector<Colour> colours, std::vector<std::array<int32_t, 4>> recs) {
    count = (uint32_t)pointCount;
    points = new float[pointCount][2];
    for (int i = 0; i < pointCount; ++i) {
      // Point 4, for example, lands at x -0.1, and the next line puts it at y 1.2; the rim face
      // test works from these figures.
      points[i][0] = i == 2 ? -1.0f : (i == 3 ? 1.0f : 0.1f * (float)i - 0.5f);
      points[i][1] = 1.0f + 0.05f * (float)i;
    }
    if (!colours.empty()) {
      colourSlots.rows = 1;
      colourSlots.columns = (uint16_t)colours.size();
      colourSlots.slots = new ColourSlot[colours.size()]();
      for (size_t i = 0; i < colours.size(); ++i) colourSlots.slots[i].colour = colours[i];
    }
    recordCount = (uint32_t)recs.size();
    records = recordCount ? new int32_t[recordCount][4] : nullptr;
    for (size_t i = 0; i < recs.size(); ++i)
      for (int k = 0; k < 4; ++k) records[i][k] = recs[i][k];
  }
};

// Writes an axle part and a wheel with the kit's writers and reads them back with the program's
// own readers. The floats are compared exactly, since storing them must not change them.
TEST_F(AxlePartTest, DefinitionValuesRoundTripThroughTheKitsWriter) {
  AxlePart written;
  // Apart from 0.3, which appears twice, the values differ, so two fields swapped by the reader
  // would show up.
  const float values[13] = {0.21f, 0.55f, 0.19f, 0.17f, 0.12f, 0.1f, 0.02f, 0.3f, 0.04f, 1.5f, 0.35f, 0.3f, 0.22f};
  // The order of these pointers has to match readFields below, as both lists are paired with
  // values by index.
  float* fields[] = {&written.tyreWidth, &written.sidewallRatio, &written.rimRadius, &written.rimWidth,
                     &written.referenceTravel, &written.casterAngle, &written.inclination, &written.armBaseAngle,
                     &written.wheelOffset, &written.track, &written.firstArmLength, &written.secondArmLength,
                     &written.uprightLength};
  for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) *fields[i] = values[i];
  written.suspensionType = 4;
  Wheel wheel;
  wheel.definitionPosition = {-0.74f, 1.31f, 0.05f};

  TempFolder folder;
  DataFile out;
  ASSERT_EQ(out.Create(nullptr, "wheels.bin", "QZTEST", 0, 1), 1);
  WriteAxlePartDefinition(&out, written);
  WriteWheelDefinition(&out, wheel);
  ASSERT_EQ(out.Close(), 1);
  int headerByte, version;
  DataFile in;
  ASSERT_EQ(in.Open(nullptr, "wheels.bin", "QZTEST", &headerByte, &version, 1), 1);
  // Sixteen 4-byte values for the axle part and three for the wheel's position, 76 bytes in all.
  ASSERT_EQ(in.Remaining(), 16 * 4 + 3 * 4);
  AxlePart read;
  // The stream is read front to back, so the axle part has to come before the wheel, as it was
  // written.
  read.ReadDefinition(&in);
  Wheel back;
  back.ReadDefinition(&in);
  // Nothing left over shows that the readers take exactly as many bytes as the writers put out.
  EXPECT_EQ(in.Remaining(), 0);
  in.Close();
  float* readFields[] = {&read.tyreWidth, &read.sidewallRatio, &read.rimRadius, &read.rimWidth,
                         &read.referenceTravel, &read.casterAngle, &read.inclination, &read.armBaseAngle,
                         &read.wheelOffset, &read.track, &read.firstArmLength, &read.secondArmLength,
                         &read.uprightLength};
  for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) EXPECT_EQ(*readFields[i], values[i]) << i;
  EXPECT_EQ(read.suspensionType, 4);
  EXPECT_EQ(read.hubModel, nullptr);
  EXPECT_EQ(back.definitionPosition.x, -0.74f);
  EXPECT_EQ(back.definitionPosition.y, 1.31f);
  EXPECT_EQ(back.definitionPosition.z, 0.05f);
}

// Builds the same tyre with the last argument 0 and 1. Radius, damping, bounding size and the
// point and edge counts must agree for both, while tread, stiffness and contact area have their
// own figures.
TEST_F(AxlePartTest, DerivedValuesOfBothProfiles) {
  struct Case {
    int round;
    float treadRadius, treadWidth, stiffness, area;
  } cases[] = {
      {0, 0.190828f, 0.1514f, 1.511858f, 1.503357f},
      {1, 0.14142f, 0.128381f, 1.724521f, 1.294184f},
  };
  for (const Case& c : cases) {
    AxlePart a;
    Tyre(&a);
    a.BuildTyre(0.05f, 0, nullptr, 1, c.round);
    EXPECT_NEAR(a.tyreRadius, 0.3f, 1e-6f);
    EXPECT_NEAR(a.treadRadius, c.treadRadius, 2e-6f) << c.round;
    EXPECT_NEAR(a.treadWidth, c.treadWidth, 2e-6f) << c.round;
    EXPECT_NEAR(a.stiffnessPerPressure, c.stiffness, 2e-5f) << c.round;
    EXPECT_NEAR(a.contactAreaFactor, c.area, 2e-5f) << c.round;
    EXPECT_NEAR(a.tyreDamping, 734.8469f, 1e-3f);
    // The bounding radius is an integer in units of 1/65536. The expected 0.3354102 is the
    // hypotenuse of the 0.3 tyre radius and 0.15.
    EXPECT_NEAR((float)a.boundingRadius / 65536.0f, 0.3354102f, 2e-5f);
    EXPECT_NEAR((float)a.halfWidthReach, 11351.17f, 1.0f);
    EXPECT_EQ(a.roundProfile, c.round);
    EXPECT_EQ(a.profilePointCount, 16);
    EXPECT_EQ(a.edgeCount, 11);
    EXPECT_NEAR(a.probeDepth, 0.4f, 1e-6f);
    // Every normal is unit length; the tyre's outer points face outward.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(hypotf(a.points[i].normal[0], a.points[i].normal[1]), 1.0f, 1e-5f);
    EXPECT_GT(a.points[3].normal[1], 0.9f);
    if (!c.round) {
      EXPECT_EQ(a.points[8].normal[0], a.points[14].normal[0]);
    }
  }
  // The stiffness scales with the tyre type.
  AxlePart road;
  Tyre(&road, 5);
  road.BuildTyre(0.0f, 0, nullptr, 1, 0);
  // Type 5 has half the stiffness of type 0, about 0.7559. This build also passes 0 instead of
  // 0.05 as the first argument, so the stiffness must not depend on it.
  EXPECT_NEAR(road.stiffnessPerPressure, 1.511858f * 0.5f, 2e-5f);
}

TEST_F(AxlePartTest, DetailAndTextureBands) {
  for (int detail : {1, 2}) {
    AxlePart a;
    Tyre(&a);
    a.BuildTyre(0.0f, 0, nullptr, detail, 0);
    EXPECT_EQ(a.detailLevel, detail);
    // Detail 2 adds one edge to the usual eleven, joining points 13 and 12.
    EXPECT_EQ(a.edgeCount, detail == 2 ? 12 : 11);
    if (detail == 2) {
      EXPECT_EQ(a.edges[11].first, 13);
      EXPECT_EQ(a.edges[11].second, 12);
    }
  }
  // Types 0 and 3 share the band at 0; the tested types from 4 up start at type / 8, so type 5
  // gives 0.625. A band is 0.125 high, which makes type 7 end exactly at 1. Eighths are exact in
  // binary, so most of these can be compared without a tolerance.
  struct Band {
    int type;
    float band;
  } bands[] = {{0, 0.0f}, {3, 0.0f}, {4, 0.5f}, {5, 0.625f}, {7, 0.875f}};
  for (const Band& b : bands) {
    AxlePart a;
    Tyre(&a, b.type);
    a.BuildTyre(0.0f, 0, nullptr, 1, 0);
    EXPECT_EQ(a.points[14].v, b.band);
    EXPECT_EQ(a.points[15].v, b.band + 0.125f);
    EXPECT_EQ(a.points[2].v, b.band + 0.0125f);
    EXPECT_EQ(a.points[1].v, 0.125f);   // the sidewall rows
  }
}

TEST_F(AxlePartTest, RimFaceFromTheProfile) {
  Colour silver = {200, 200, 210, 0}, gold = {220, 180, 40, 0};
  // Edge to edge across the rim; two spokes sharing their hub point; a record
  // naming a colour the row lacks, and one naming a point the list lacks.
  RimProfile k(6, {silver, gold},
               {{{2, 3, 0, 0}}, {{2, 4, 0, 1}}, {{4, 5, 0, 1}}, {{5, 3, 0, 1}}, {{4, 5, 0, 7}}, {{4, 9, 0, 1}}});
  AxlePart a;
  Tyre(&a);
  a.BuildTyre(0.0f, 0, &k, 1, 0);
  EXPECT_EQ(a.points[10].colour.r, silver.r);
  // Of the six records the last two are dropped, so four edges follow the tyre's eleven.
  EXPECT_EQ(a.edgeCount, 11 + 4);
  // The record from rim edge to rim edge in the first colour reuses the tyre's points 12 and 13
  // instead of adding new ones.
  EXPECT_EQ(a.edges[11].first, 12);
  EXPECT_EQ(a.edges[11].second, 13);
  // (2, 4, 0, 1): a new point at point 12's place, and point 4 mapped.
  int p2 = a.edges[12].first, p4 = a.edges[12].second;
  // The tyre's own points take indices 0 to 15, so 16 or more means a point added for the rim
  // face. It carries gold, while the rim keeps silver.
  EXPECT_GE(p2, 16);
  EXPECT_EQ(a.points[p2].x, a.points[12].x);
  EXPECT_EQ(a.points[p2].colour.g, gold.g);
  // x: (x - x_c) x m / (x3 - x_c) with x_c 0; y: y x q / 4.
  EXPECT_NEAR(a.points[p4].x, (0.1f * 4 - 0.5f) * 0.09f, 1e-6f);
  // Point 4 at (-0.1, 1.2) ends up at x -0.009 and y 0.0585.
  EXPECT_NEAR(a.points[p4].y, 1.2f * 0.195f / 4.0f, 1e-6f);
  EXPECT_EQ(a.points[p4].kind, PROFILE_RIM_FACE);
  EXPECT_EQ(a.edges[13].first, p4);   // shared with the earlier record
  // The four additions are gold copies of the two rim edges plus points 4 and 5, each of which is
  // shared by two records.
  EXPECT_EQ(a.profilePointCount, 16 + 4);

  // Without named-point rows the rim keeps the tyre's grey and no record fits.
  RimProfile bare(6, {}, {{{2, 3, 0, 0}}, {{2, 4, 0, 1}}});
  AxlePart b;
  Tyre(&b);
  b.BuildTyre(0.0f, 0, &bare, 1, 0);
  EXPECT_EQ(b.points[10].colour.r, ColourDarkGrey.r);
  EXPECT_EQ(b.edgeCount, 11);
}

// Two hundred records on top of the tyre's eleven edges ask for more than the arrays hold. The
// build has to stop adding at the limit.
TEST_F(AxlePartTest, OversizedRimProfileStopsAtCapacity) {
  std::vector<std::array<int32_t, 4>> recs;
  // The indices run from 4 to 63, so each record names points the 64-point list really has, and
  // capacity is the only reason left to stop.
  for (int i = 0; i < 200; ++i) recs.push_back({4 + i % 60, 4 + (i + 1) % 60, i, 0});
  RimProfile k(64, {{100, 100, 100, 0}}, recs);
  AxlePart a;
  Tyre(&a);
  a.BuildTyre(0.0f, 0, &k, 1, 0);
  EXPECT_EQ(a.edgeCount, MAX_PROFILE_EDGES);
  EXPECT_LE(a.profilePointCount, MAX_PROFILE_POINTS);
  // An edge must not be kept when one of its points found no room, or drawing it would read past
  // the stored points.
  for (int i = 0; i < a.edgeCount; ++i) {
    EXPECT_LT(a.edges[i].first, a.profilePointCount);
    EXPECT_LT(a.edges[i].second, a.profilePointCount);
  }
}

}  // namespace
