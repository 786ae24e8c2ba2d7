// Lap telemetry: a kit car lapping the test oval writes one lap, read back
// here at the file's own offsets; wheels the car lacks, long reversed
// configuration names and the two failures.
#include <cstring>
#include <filesystem>

#include "race/tests/racetest.h"
#include "race/telemetry.h"
#include "tools/testing/testoval.h"

namespace {

using Bytes = std::vector<unsigned char>;

uint32_t U32(const Bytes& f, size_t at) {
  return (uint32_t)f[at] | ((uint32_t)f[at + 1] << 8) | ((uint32_t)f[at + 2] << 16) | ((uint32_t)f[at + 3] << 24);
}
int U16(const Bytes& f, size_t at) { return f[at] | (f[at + 1] << 8); }
float F32(const Bytes& f, size_t at) {
  uint32_t bits = U32(f, at);
  float v;
  memcpy(&v, &bits, 4);
  return v;
}
bool AllZero(const Bytes& f, size_t at, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (f[at + i]) return false;
  return true;
}

class TelemetryTest : public RaceTest {};

TEST_F(TelemetryTest, ALapWrittenByARunningCar) {
  DrivingRig rig(true);
  AddTestOval(rig.world());
  Car* car = rig.AddCar(0, 0.0f, 0.0f, 0.0f, 0x0208);
  ASSERT_NE(car, nullptr);
  PlaceOnOval(car, OVAL_NODES - 4);
  car->engine.Start();
  DriverSlot& slot = rig.session().slots[0];
  strcpy(slot.info.name, "^3Lap ^7Writer");
  slot.info.flags = 0x1234;
  snprintf(slot.setup.carName, sizeof slot.setup.carName, "%s", CarNames[0]);
  snprintf(Config.mapName, sizeof Config.mapName, "Oval");
  snprintf(car->telemetryName, sizeof car->telemetryName, "lap");
  car->telemetryState = 1;
  OvalDriver driver;
  int opened = -1, lapSteps = 0;
  for (int step = 0; step < 8000 && car->telemetryState != 0; ++step) {
    driver.Drive(car, step);
    rig.Step();
    if (car->telemetryState == 2 && opened < 0) {
      opened = step;
      rig.session().hotLapValidity = HOT_LAP_VALID;   // the lap being written is a valid hot lap
    }
  }
  ASSERT_GE(opened, 0);
  ASSERT_EQ(car->telemetryState, 0);
  lapSteps = car->lastTime;
  EXPECT_EQ(CountLines("Output : Started lap"), 1);
  EXPECT_EQ(CountLines("Output : Finished"), 1);

  const Bytes f = ReadWholeFile("data/raf/lap.raf");
  ASSERT_GE(f.size(), 1024u);
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 9), (Bytes{'Z', 'V', 'R', 'R', 'A', 'F', 0, 246, 2}));
  EXPECT_EQ(U16(f, 12), 1024);
  EXPECT_EQ(U16(f, 14), 192);
  EXPECT_EQ(U16(f, 16), 32);
  EXPECT_EQ(U16(f, 18), 64);
  const uint32_t frames = U32(f, 20);
  EXPECT_EQ(frames, (uint32_t)lapSteps);
  EXPECT_EQ(f.size(), 1024u + 192u * frames);
  EXPECT_NEAR(F32(f, 28), 2 * 160.0f + 2 * 3.14159f * 40.0f, 2.0f);   // the oval's lap
  EXPECT_EQ(std::string((const char*)&f[32]), "Lap Writer");
  EXPECT_EQ(std::string((const char*)&f[64]), CarNames[0]);
  EXPECT_EQ(std::string((const char*)&f[96]), "Oval");
  EXPECT_EQ(f[168], 0x34);
  EXPECT_EQ(f[169], car->wheelCount);
  EXPECT_EQ(f[170], HOT_LAP_VALID);
  EXPECT_EQ(f[171], 3);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(U32(f, 172 + 4 * i), (uint32_t)car->splits[i] * 10) << i;
  EXPECT_EQ(U32(f, 172 + 8), (uint32_t)lapSteps * 10);   // two checkpoints, then the lap
  EXPECT_NEAR(F32(f, 188), car->mass, 1.0f);   // less the fuel burnt since
  EXPECT_EQ(f[208], car->gearCount - 2);
  EXPECT_TRUE(AllZero(f, 236, 276));
  // A frame in the middle of the lap: the car moves, in a forward gear, on
  // the ground, its wheels turning.
  const size_t at = 1024 + 192 * (frames / 2);
  EXPECT_GT(F32(f, at + 24), 5.0f);
  EXPECT_GE(f[at + 20], 2);
  EXPECT_GT(F32(f, at + 28), 100.0f);
  EXPECT_GT(F32(f, at + 64 + 20), 10.0f);   // wheel 0 spins
  // The distance driven by the last frame is about a lap.
  EXPECT_NEAR(F32(f, 1024 + 192 * (frames - 1) + 28), F32(f, 28), 25.0f);
}

TEST_F(TelemetryTest, MissingWheelsAndLongReversedNames) {
  DrivingRig rig(true);
  AddTestOval(rig.world());
  snprintf(rig.world()->configs[0].name, 16, "LongConfigName");   // 14 characters
  rig.world()->reversed = 1;
  Car* car = rig.AddCar(0);
  ASSERT_NE(car, nullptr);
  snprintf(car->telemetryName, sizeof car->telemetryName, "three");
  for (int step = 0; step < 50; ++step) rig.Step();   // settled on its wheels
  const int wheels = car->wheelCount;
  car->wheelCount = 3;
  ASSERT_EQ(RafOpen(car), 1);
  RafWriteFrame(car);
  RafWriteFrame(car);
  RafClose(car);
  car->wheelCount = wheels;
  EXPECT_EQ(car->telemetryState, 0);
  const Bytes f = ReadWholeFile("data/raf/three.raf");
  ASSERT_EQ(f.size(), 1024u + 2 * 192u);
  EXPECT_EQ(U32(f, 20), 2u);
  EXPECT_EQ(f[169], 3);
  EXPECT_EQ(std::string((const char*)&f[128]), "LongConfigN_REV");
  EXPECT_FALSE(AllZero(f, 512 + 2 * 128, 128));
  EXPECT_TRUE(AllZero(f, 512 + 3 * 128, 128));
  for (int k = 0; k < 2; ++k) {
    EXPECT_FALSE(AllZero(f, 1024 + 192 * k + 64 + 2 * 32, 8));
    EXPECT_TRUE(AllZero(f, 1024 + 192 * k + 64 + 3 * 32, 32));
  }
}

TEST_F(TelemetryTest, Failures) {
  DrivingRig rig(true);
  AddTestOval(rig.world());
  Car* car = rig.AddCar(0);
  ASSERT_NE(car, nullptr);
  // The folder is a file: nothing can be created in it.
  std::filesystem::create_directories("data");
  WriteWholeFile("data/raf", Bytes{1});
  snprintf(car->telemetryName, sizeof car->telemetryName, "blocked");
  car->telemetryState = 1;
  EXPECT_EQ(RafOpen(car), 0);
  EXPECT_EQ(car->telemetryState, 0);
  EXPECT_EQ(CountLines("Output : Could not open file"), 1);
  std::filesystem::remove("data/raf");

  // A car that no driver slot holds.
  rig.session().slots[0].car = nullptr;
  car->telemetryState = 1;
  EXPECT_EQ(RafOpen(car), 0);
  EXPECT_EQ(car->telemetryState, 0);
  EXPECT_EQ(CountLines("Output : Could not find car's player"), 1);
  EXPECT_FALSE(std::filesystem::exists("data/raf/blocked.raf"));   // no half header left
  rig.session().slots[0].car = car;
}

}  // namespace
