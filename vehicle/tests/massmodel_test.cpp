// The mass model and the fuel load.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/datafile.h"
#include "graphics/material.h"
#include "graphics/objectmodel.h"
#include "tools/testing/testutil.h"
#include "vehicle/carsetup.h"
#include "vehicle/tests/carfixture.h"

namespace {

using MassModelTest = KitCarTest;

// The two stubs ignore their arguments, so every texture lookup of a model gets one answer: the
// address of this shared object, or null.
Material FoundMaterial;
Material* EveryMaterialFound(const char*, int, int, int, uint8_t*) { return &FoundMaterial; }
Material* NoMaterialFound(const char*, int, int, int, uint8_t*) { return nullptr; }

// The body shell weighs the same whether its textures were found or not: a
// host without graphics finds none, a drawing guest finds them, and both
// must simulate the same car.
TEST_F(MassModelTest, TheBodyShellWeighsTheSameWithoutMaterials) {
  // The lookup is a global hook. It is put back before the first assertion, because a failing
  // ASSERT returns at once and would leave a stub installed for later tests.
  ModelTextureLookupFunction saved = ModelTextureLookup;
  ModelTextureLookup = NoMaterialFound;
  Car* bare = Read(MakeKitCarDefinition(8));
  ModelTextureLookup = EveryMaterialFound;
  Car* drawn = Read(MakeKitCarDefinition(8));
  ModelTextureLookup = saved;
  ASSERT_TRUE(bare && drawn);
  EXPECT_GT(bare->shellMass, 0.0f);
  // Compared exactly, without a tolerance: two machines that simulate the same car must start from
  // identical values.
  EXPECT_EQ(bare->shellMass, drawn->shellMass);
  EXPECT_EQ(bare->dryMass, drawn->dryMass);
  EXPECT_EQ(bare->inertia.m[0], drawn->inertia.m[0]);
}

TEST_F(MassModelTest, FuelLoad) {
  Car* car = Read(MakeKitCarDefinition(8));
  ASSERT_TRUE(car);
  car->fuel = 0.0f;
  car->ApplyMassProperties();
  EXPECT_EQ(car->mass, car->dryMass);
  EXPECT_FLOAT_EQ(car->centreOfMass.y, car->dryCentreOfMass.y);
  // Taken with the tank empty, so it is the fuel-free sprung centre that the last expectation
  // starts from.
  Vec3 sprung = car->sprungCentreOfMass;
  car->fuel = 10.0f;
  for (int step = 0; step < 3; ++step) car->ApplyMassProperties();
  // 10 units of fuel weigh 7.4, or 0.74 each. Three calls must still add it once, so the mass is
  // rebuilt from the dry mass and not increased step by step.
  EXPECT_NEAR(car->mass - car->dryMass, 7.4f, 1e-3f);
  // The mass-weighted mean of the dry car at its own centre and the fuel at the tank.
  float expectedY = (car->dryCentreOfMass.y * car->dryMass + car->fuelTankPosition.y * 7.4f) / car->mass;
  EXPECT_NEAR(car->centreOfMass.y, expectedY, 1e-5f);
  // Repeated steps do not pile the fuel onto the sprung centre.
  float expectedSprung = (sprung.y * car->sprungMass + car->fuelTankPosition.y * 7.4f) / (car->sprungMass + 7.4f);
  EXPECT_NEAR(car->sprungCentreOfMass.y, expectedSprung, 1e-5f);
}

// Writes three link records and reads them back in the same order: 0.1 is raised to 0.5, 100 is
// lowered to 40, and 7 lies within the limits and passes unchanged.
TEST_F(MassModelTest, LinkDensitiesAreClamped) {
  TempFolder folder;
  DataFile out;
  ASSERT_TRUE(out.Create(nullptr, "links.bin", "QZTEST", 0, 1));
  for (float density : {0.1f, 100.0f, 7.0f}) {
    // One record is two words for the end points, the density and the flags. The mass is not
    // stored, so it reads back as zero until the mass properties are computed.
    out.WriteWord(1);
    out.WriteWord(2);
    out.WriteFloat(density);
    out.WriteInt(1);
  }
  ASSERT_TRUE(out.Close());
  DataFile in;
  int hb, version;
  ASSERT_TRUE(in.Open(nullptr, "links.bin", "QZTEST", &hb, &version, 1));
  MassLink link;
  for (float expected : {0.5f, 40.0f, 7.0f}) {
    link.Read(&in);
    EXPECT_EQ(link.density, expected);
    EXPECT_EQ(link.mass, 0.0f);
    EXPECT_EQ(link.flags, 1u);
  }
}

// A bare car holding just the chassis of the test.
class BareMassTest : public KitCarTest {};

// A link with the same point at both ends would have no length. It counts as a rod from the point
// to its mirror image, here from x = 0.5 to x = -0.5, and is weighed once, not once per side.
TEST_F(BareMassTest, ASelfLinkIsOneRodAcross) {
  Car car;
  MassPoint points[1] = {};
  points[0].position = {MetresToFixed(0.5f), 0, MetresToFixed(0.3f)};
  MassLink links[1] = {};
  links[0].first = links[0].second = 0;
  links[0].density = 2.0f;
  car.massPoints = points;
  car.massPointCount = 1;
  car.massLinks = links;
  car.massLinkCount = 1;
  car.ComputeMassProperties(1);
  EXPECT_NEAR(car.chassisMass, 2.0f, 1e-4f);   // 1 m across at 2 kg/m
  EXPECT_NEAR(links[0].mass, 2.0f, 1e-4f);
  // The arrays are locals declared after the car and so are gone before its destructor runs; the
  // car must not still point at them then.
  car.massPoints = nullptr;
  car.massPointCount = 0;
  car.massLinks = nullptr;
  car.massLinkCount = 0;
}

// Points at the ends of the stored range (a damaged definition) give a car,
// whatever its values, without overflowing the chassis arithmetic.
TEST_F(MassModelTest, PointsAtTheRangeEndsStillBuild) {
  CarDefinition d = MakeKitCarDefinition(2);
  // Without links the extreme points would never meet in a length calculation and the test would
  // prove nothing.
  ASSERT_FALSE(d.massLinks.empty());
  // Neighbouring points sit at opposite corners, so their differences reach 4294967295, twice what
  // a signed 32-bit value holds.
  for (size_t i = 0; i < d.massPoints.size(); ++i)
    d.massPoints[i].position = i % 2 ? FixedVector{INT32_MAX, INT32_MIN, INT32_MAX}
                                     : FixedVector{INT32_MIN, INT32_MAX, INT32_MIN};
  Read(d);
}

TEST_F(MassModelTest, MiddleRearPassengerNeedsRoom) {
  for (float driverX : {0.30f, 0.40f}) {
    CarDefinition d = MakeKitCarDefinition(1);   // a saloon with rear seats
    d.driverPosition.x = driverX;
    // Set in every setup, so the result does not depend on which one the car takes.
    for (NamedSetup& s : d.setups) s.Setup.Passengers = 0x10;   // the middle rear seat
    std::vector<uint8_t> bytes = CarDefinitionBytes(d);
    DataFile stream;
    int hb, version;
    ASSERT_TRUE(stream.OpenMemory(bytes.data(), &hb, &version, bytes.size()));
    Car* car = new Car;
    cars_.push_back(car);
    ASSERT_TRUE(ReadCarDefinition(car, &stream, version, "", 0, 0, 0, nullptr, 0, nullptr, 0, "", 0));
    EXPECT_EQ(car->occupantMass, driverX < 0.35f ? 70.0f : 140.0f) << driverX;
    EXPECT_EQ(car->passengerCount, driverX < 0.35f ? 0 : 1);
  }
}

TEST_F(MassModelTest, TwoWingsAddTheirBars) {
  CarDefinition d = MakeKitCarDefinition(14);
  Car* fitted = Read(d);
  for (NamedSetup& s : d.setups) s.Setup.RearWing = s.Setup.FrontWing = 0;
  Car* bare = Read(d);
  ASSERT_TRUE(fitted && bare);
  // Both cars come from one definition that differs only in the wing settings, so the difference
  // is the weight of the two wings' bars.
  EXPECT_NEAR(fitted->dryMass - bare->dryMass, 6.80f, 0.005f);
}

TEST_F(MassModelTest, InertiaIsPositiveDefinite) {
  for (int type = 0; type < 18; ++type) {
    Car* car = Read(MakeKitCarDefinition(type));
    ASSERT_TRUE(car) << type;
    const float* m = car->inertia.m;
    // A symmetric matrix is positive definite when its three leading minors are positive: m[0],
    // this 2 x 2 one and the full determinant.
    float minor2 = m[0] * m[4] - m[1] * m[3];
    float det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                m[2] * (m[3] * m[7] - m[4] * m[6]);
    EXPECT_GT(m[0], 0.0f) << type;
    EXPECT_GT(minor2, 0.0f) << type;
    EXPECT_GT(det, 0.0f) << type;
    // The minors only prove this for a symmetric matrix; the tolerance scales with the car's own
    // inertia.
    EXPECT_NEAR(m[1], m[3], 1e-3f * m[0]) << type;
  }
}

}  // namespace
