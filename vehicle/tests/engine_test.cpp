/*
 * Checks the engine model and its stored data: description texts, limiter, clutch, wear, the
 * figures worked out for each class, and the reading of engine files and sampled curves. The
 * engine tests share a fixture that puts the global tables in a known state, and those that need a
 * working engine build it from a class and then overwrite single fields before calling Step. The
 * file tests write their own input, then read it back whole, cut short or altered. The curve tests
 * go through Read, Build and Render in that order and need no fixture.
 */
#include "vehicle/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/sampledcurve.h"
#include "core/datafile.h"
#include "core/texts.h"
#include "tools/datakit/cardefinitionwriter.h"
#include "tools/testing/testutil.h"
#include "vehicle/carclass.h"
#include "vehicle/vehicleglobals.h"

namespace {

constexpr float PI = 3.14159265f;

class EngineTest : public ::testing::Test {
 protected:
  // The class table is filled after the globals are reset and before a test calls ReadCarClass.
  // The texts are reset too, because the description test compares whole strings.
  void SetUp() override {
    ResetVehicleGlobals();
    InitCarClassTable();
    ResetTranslations();
  }
};

// An engine set up in a class and turning.
CarEngine SetUpEngine(int carClass, float size, int cylinders) {
  CarEngine e;
  // Size and cylinders go in before the class set-up, which leaves maxTorque, maxPower and
  // revLimit ready to read.
  e.size = size;
  e.cylinders = cylinders;
  e.SetupFromClass(ReadCarClass(carClass));
  return e;
}

TEST_F(EngineTest, DescribesSizeLayoutAndCylinders) {
  struct Case {
    float size;
    int cylinders, layout;
    uint32_t flags;
    const char* line;
  } cases[] = {
      {125, 1, LAYOUT_V, 0, "Engine : 125 cc single"},
      {1998, 4, LAYOUT_INLINE, 0, "Engine : 2.0 litre inline 4"},
      {2800, 6, LAYOUT_V, ENGINE_TURBO, "Engine : 2.8 litre turbocharged V 6"},
      {1600, 2, LAYOUT_FLAT, 0, "Engine : 1.6 litre flat twin"},
      {999, 7, LAYOUT_INLINE, 0, "Engine : 999 cc inline ?"},
  };
  // The cases cover both units (999 stays in cc, 1600 becomes 1.6 litre), a single that drops its
  // layout word, and a cylinder count without a name, which prints as "?".
  for (const Case& c : cases) {
    CarEngine e;
    e.size = c.size;
    e.cylinders = c.cylinders;
    e.layout = c.layout;
    e.flags = c.flags;
    char engine[64], torque[64], power[64];
    e.Describe(engine, torque, power);
    EXPECT_STREQ(engine, c.line);
  }
  CarEngine e = SetUpEngine(5, 3000, 6);
  char engine[64], torque[64], power[64];
  e.Describe(engine, torque, power);
  char expected[64];
  // maxTorqueSpeed is in radians a second, so it is multiplied by 60 / (2 pi) to give rpm.
  snprintf(expected, sizeof expected, "Torque : %.0f Nm (%.0f lbft) @ %.0f rpm", (double)e.maxTorque,
           e.maxTorque * 0.7358352, e.maxTorqueSpeed * 60.0 / (2.0 * 3.14159265358979));
  EXPECT_STREQ(torque, expected);
  EXPECT_EQ(std::string(power).rfind("Power : ", 0), 0u);
}

TEST_F(EngineTest, TheLimiterFiresOnlyAboveTheRevLimit) {
  CarEngine e = SetUpEngine(2, 1600, 4);
  e.running = 1;
  e.throttle = 1.0f;
  float power, net;
  // Both speeds are set, so the filtered one cannot lag behind and blur which side of the limit
  // the step sees.
  e.engineSpeed = e.filteredSpeed = e.revLimit;
  e.Step(0.0005f, &power, &net);
  float atLimit = net;
  // The next float above the limit is the smallest possible excess, which pins the comparison as
  // strictly greater.
  e.engineSpeed = e.filteredSpeed = std::nextafter(e.revLimit, 1e9f);
  e.Step(0.0005f, &power, &net);
  // At the limit the combustion still drives; above it only friction is left.
  EXPECT_GT(atLimit, e.FrictionTorque(e.revLimit) + 1.0f);
  EXPECT_NEAR(net, e.FrictionTorque(std::nextafter(e.revLimit, 1e9f)), 1e-3f);
}

TEST_F(EngineTest, TheCrankWrapKeepsTheClutchTorque) {
  CarEngine e = SetUpEngine(2, 1600, 4);
  e.totalGearRatio = 10.0f;
  // Just past 32 pi the step takes off 64 pi, which is 32 whole turns. The gearbox angle must move
  // by the same amount, or the 0.02 rad of clutch twist would become about 201 rad.
  e.crankAngle = 32.0f * PI + 0.1f;
  e.gearboxAngle = e.crankAngle - 0.02f;
  float before = e.ClutchTorque();
  float power, net;
  // The step is so short that the angles change by the wrap alone.
  e.Step(1e-9f, &power, &net);
  EXPECT_NEAR(e.crankAngle, -32.0f * PI + 0.1f, 1e-4f);
  EXPECT_NEAR(e.ClutchTorque(), before, 1e-3f * fabsf(before));
}

TEST_F(EngineTest, StartKeepsAFasterEngineAndOverRevvingWears) {
  CarEngine e = SetUpEngine(2, 1600, 4);
  e.engineSpeed = 1500.0f * 2.0f * PI / 60.0f;
  float speed = e.engineSpeed;
  e.Start();
  EXPECT_EQ(e.engineSpeed, speed);
  // 10 rad/s is about 95 rpm, so this time Start has to raise the speed.
  e.engineSpeed = 10.0f;
  e.Start();
  EXPECT_FLOAT_EQ(e.engineSpeed, THOUSAND_RPM);
  e.Stop();
  EXPECT_EQ(e.running, 0);

  e.engineSpeed = e.revLimit * 1.5f;
  float power, net;
  e.Step(0.01f, &power, &net);
  // The excess is taken from the speed the step leaves behind. Near 1.5 times the limit it is
  // about 0.5, so 0.01 s costs about 0.5 * 0.5 * 0.01 = 0.0025 of health, even with the engine
  // stopped.
  float over = (e.engineSpeed - e.revLimit) / e.revLimit;
  EXPECT_LT(e.health, 1.0f);
  EXPECT_NEAR(e.health, 1.0f - over * over * 0.01f, 1e-4f);
  e.Repair();
  EXPECT_EQ(e.health, 1.0f);

  // The tachometer: the rev limit in whole thousands of rpm, and one more.
  int32_t display[3] = {0, 0, 0};
  // 7999 rpm shows that the thousands are cut off, not rounded: 7, and 8 for the one more.
  e.revLimit = 7999.0f * 2.0f * PI / 60.0f;
  e.GetRpmDisplay(display);
  EXPECT_EQ(display[2], 7);
  EXPECT_EQ(display[0], 8);
}

// The scan's results per class, pinned: they set the clutch and the
// garage's figures and must be the same on every machine.
TEST_F(EngineTest, GoldenScanPerClass) {
  struct Case {
    int carClass;
    float size;
    int cylinders;
    uint32_t torqueBits, powerBits, revLimitBits;
  } cases[] = {
#include "vehicle/tests/enginescan.inc"
  };
  for (const Case& c : cases) {
    CarEngine e = SetUpEngine(c.carClass, c.size, c.cylinders);
    uint32_t torque, power, rev;
    // The raw bits are compared, so a difference in the last place fails too.
    memcpy(&torque, &e.maxTorque, 4);
    memcpy(&power, &e.maxPower, 4);
    memcpy(&rev, &e.revLimit, 4);
    EXPECT_EQ(torque, c.torqueBits) << c.carClass;
    EXPECT_EQ(power, c.powerBits) << c.carClass;
    EXPECT_EQ(rev, c.revLimitBits) << c.carClass;
    EXPECT_EQ(e.clutchTorqueLimit, 1.5f * e.maxTorque);
    EXPECT_EQ(e.clutchStiffness, 4.0f * e.maxTorque);
  }
}

TEST_F(EngineTest, EngineFiles) {
  TempFolder folder;
  std::filesystem::create_directories("data/eng");
  CarEngine written;
  written.size = 1234.0f;
  written.cylinders = 3;
  written.widthFactor = 1.25f;
  written.revLimitFactor = 0.8f;
  ASSERT_TRUE(WriteEngineFile("data/eng/TST.eng", written));

  CarEngine e;
  // A value unlike the written one proves that the file's factor replaces it.
  e.widthFactor = 0.5f;
  ASSERT_TRUE(LoadEngineFile(&e, "data\\eng\\TST.eng"));
  EXPECT_EQ(e.size, 1234.0f);
  EXPECT_EQ(e.cylinders, 3);
  EXPECT_EQ(e.widthFactor, 1.25f);
  EXPECT_EQ(e.flags & (ENGINE_HAS_FACTORS | ENGINE_HAS_EXTRA), (uint32_t)(ENGINE_HAS_FACTORS | ENGINE_HAS_EXTRA));

  // Without bit 2 the block has no width and rev-limit factors: the car's stay.
  std::vector<unsigned char> bytes = ReadWholeFile("data/eng/TST.eng");
  // The first 8 bytes are copied as they are, the flag is cleared in byte 8, and the 8 bytes of
  // the two factors, at 32 to 39, are left out.
  std::vector<unsigned char> old(bytes.begin(), bytes.begin() + 8);
  uint32_t flags = bytes[8] & ~ENGINE_HAS_FACTORS;
  old.push_back((unsigned char)flags);
  old.insert(old.end(), bytes.begin() + 9, bytes.begin() + 8 + 4 + 4 + 4 + 2 + 2 + 8);
  old.insert(old.end(), bytes.begin() + 8 + 4 + 4 + 4 + 2 + 2 + 8 + 8, bytes.end());
  WriteWholeFile("data/eng/OLD.eng", old);
  CarEngine kept;
  kept.widthFactor = 0.9f;
  kept.revLimitFactor = 0.7f;
  ASSERT_TRUE(LoadEngineFile(&kept, "data\\eng\\OLD.eng"));
  EXPECT_EQ(kept.size, 1234.0f);
  EXPECT_EQ(kept.widthFactor, 0.9f);
  EXPECT_EQ(kept.revLimitFactor, 0.7f);

  // Missing, cut or damaged: nothing changes.
  CarEngine same;
  // One marker value serves all three failed loads, so a change made by any of them shows at the
  // end.
  same.size = 777.0f;
  EXPECT_FALSE(LoadEngineFile(&same, "data\\eng\\NONE.eng"));
  std::vector<unsigned char> cut(bytes.begin(), bytes.end() - 5);
  WriteWholeFile("data/eng/CUT.eng", cut);
  EXPECT_FALSE(LoadEngineFile(&same, "data\\eng\\CUT.eng"));
  std::vector<unsigned char> damaged = bytes;
  const float nan = NAN;
  memcpy(&damaged[8 + 4 + 4], &nan, 4);   // the size
  WriteWholeFile("data/eng/BAD.eng", damaged);
  EXPECT_FALSE(LoadEngineFile(&same, "data\\eng\\BAD.eng"));
  EXPECT_EQ(same.size, 777.0f);
}

TEST(SampledCurve, ReadKeepsSixtyFourAndStopsAtTheEnd) {
  TempFolder folder;
  DataFile out;
  ASSERT_TRUE(out.Create(nullptr, "curve.bin", "QZTEST", 0, 1));
  out.WriteInt(70);
  for (int i = 0; i < 70; ++i) {
    // The knots are written in falling order, from 0.0070 down to 0.0001, so Build has to sort
    // them.
    out.WriteFloat(0.0001f * (float)(70 - i));
    out.WriteFloat(1.0f);
    out.WriteFloat(0.0f);
    out.WriteFloat(0.0f);
  }
  // This marker is read back correctly only if the six surplus knots, four floats each, were read
  // and dropped.
  out.WriteInt(12345);
  out.WriteInt(1000000);   // a count far past the end
  out.WriteFloat(0.001f);
  ASSERT_TRUE(out.Close());
  DataFile in;
  int hb, version;
  ASSERT_TRUE(in.Open(nullptr, "curve.bin", "QZTEST", &hb, &version, 1));
  SampledCurve c;
  EXPECT_TRUE(c.Read(&in));
  EXPECT_EQ(c.count, 64);
  EXPECT_EQ(in.ReadInt(), 12345);   // every knot was consumed
  c.Build();
  EXPECT_TRUE(c.built);
  // The 64 knots kept are the first in the file, 0.0070 to 0.0007, so the smallest is 0.0007 and
  // not 0.0001.
  EXPECT_FLOAT_EQ(c.x[0], 0.0001f * 7);   // sorted
  c.Render();
  EXPECT_GT(c.renderedLength, 0);
  SampledCurve cut;
  // Only one float follows the count of a million, so the read runs off the end and must leave the
  // curve empty.
  EXPECT_FALSE(cut.Read(&in));
  EXPECT_TRUE(in.overran);
  EXPECT_EQ(cut.count, 0);
}

TEST(SampledCurve, EqualKnotsLeaveItUnbuilt) {
  SampledCurve c;
  c.count = 2;
  // Two knots at the same place span no interval, so Build refuses them and Render must then
  // produce nothing.
  c.readX[0] = c.readX[1] = 0.001f;
  c.readValue[0] = 1.0f;
  c.Build();
  EXPECT_FALSE(c.built);
  c.Render();
  EXPECT_EQ(c.renderedLength, 0);
}

}  // namespace
