// Keyboard steering files: clamping on reading, an exact round trip, and
// files that cannot be used.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/config.h"
#include "core/datafile.h"
#include "input/keyboardsteering.h"
#include "tools/testing/testutil.h"

namespace {

// Starts each test from default settings with the data folder in place, and restores the defaults
// afterwards because Config is global and would carry changes into later tests.
class KeyboardSteeringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConfigDefaults();
    std::filesystem::create_directories("data/misc");
  }
  void TearDown() override { SetConfigDefaults(); }
  // A count below the full number writes a file that ends early. A failed ASSERT leaves only this
  // helper, not the test that called it.
  static void WriteFile(const char* path, const float (&values)[KBS_SETTING_COUNT], int count = KBS_SETTING_COUNT) {
    DataFile f;
    ASSERT_TRUE(f.Create(nullptr, path, KBS_MAGIC, 0, KBS_VERSION));
    for (int i = 0; i < count; ++i) f.WriteFloat(values[i]);
    ASSERT_TRUE(f.Close());
  }
  TempFolder folder;
};

TEST_F(KeyboardSteeringTest, ReadingClampsEachSettingToItsRange) {
  // Each value lies above its upper limit, so every field must end on that limit.
  const float tooHigh[KBS_SETTING_COUNT] = {9.0f, 2.0f, 5.0f, 4.0f, 1.5f, 2.0f, 3.0f, 500.0f};
  WriteFile("data/misc/high.kbs", tooHigh);
  ASSERT_EQ(LoadKeyboardSteering("high"), 1);
  // Exact comparison works because clamping stores the limit itself, here 6.0 in place of 9.0.
  EXPECT_EQ(Config.thrBrkRate, 6.0f);
  EXPECT_EQ(Config.kbSteerRate, 1.0f);
  EXPECT_EQ(Config.kbReturnRate, 1.0f);
  EXPECT_EQ(Config.kbFastMul, 3.0f);
  EXPECT_EQ(Config.kbSlowMul, 1.0f);
  EXPECT_EQ(Config.kbLimitMul, 1.2f);
  EXPECT_EQ(Config.speedSteerReductionKb, 1.0f);
  EXPECT_EQ(Config.halfReduceSpeedKb, 200.0f);

  // Each value lies below its lower limit; the last, 1.0, must come back as 10.0.
  const float tooLow[KBS_SETTING_COUNT] = {0.0f, -1.0f, -1.0f, 0.0f, -2.0f, 0.1f, -1.0f, 1.0f};
  WriteFile("data/misc/low.kbs", tooLow);
  ASSERT_EQ(LoadKeyboardSteering("low"), 1);
  EXPECT_EQ(Config.thrBrkRate, 2.0f);
  EXPECT_EQ(Config.kbFastMul, 1.0f);
  EXPECT_EQ(Config.kbLimitMul, 0.4f);
  EXPECT_EQ(Config.halfReduceSpeedKb, 10.0f);
}

TEST_F(KeyboardSteeringTest, RoundTripIsExact) {
  // The values lie inside their ranges, so clamping on loading leaves them alone and the
  // comparison can be exact.
  Config.thrBrkRate = 3.3f;
  Config.kbSteerRate = 0.123f;
  Config.kbReturnRate = 0.77f;
  Config.kbFastMul = 2.5f;
  Config.kbSlowMul = 0.3f;
  Config.kbLimitMul = 0.95f;
  Config.speedSteerReductionKb = 0.41f;
  Config.halfReduceSpeedKb = 57.5f;
  const ConfigBlock saved = Config;
  ASSERT_EQ(SaveKeyboardSteering("mine"), 1);
  // Eight bytes come before the floats, and eight floats of four bytes follow: 40 in all.
  EXPECT_EQ(std::filesystem::file_size("data/misc/mine.kbs"), 8u + 4u * KBS_SETTING_COUNT);
  EXPECT_FALSE(std::filesystem::exists("data/misc/mine.kbs.tmp~"));
  // Wipes the values from memory, so that the ones compared below come from the file.
  SetConfigDefaults();
  ASSERT_EQ(LoadKeyboardSteering("mine"), 1);
  EXPECT_EQ(Config.thrBrkRate, saved.thrBrkRate);
  EXPECT_EQ(Config.kbSteerRate, saved.kbSteerRate);
  EXPECT_EQ(Config.kbReturnRate, saved.kbReturnRate);
  EXPECT_EQ(Config.kbFastMul, saved.kbFastMul);
  EXPECT_EQ(Config.kbSlowMul, saved.kbSlowMul);
  EXPECT_EQ(Config.kbLimitMul, saved.kbLimitMul);
  EXPECT_EQ(Config.speedSteerReductionKb, saved.speedSteerReductionKb);
  EXPECT_EQ(Config.halfReduceSpeedKb, saved.halfReduceSpeedKb);
}

TEST_F(KeyboardSteeringTest, UnusableFilesChangeNothing) {
  Config.thrBrkRate = 4.0f;
  EXPECT_EQ(LoadKeyboardSteering("missing"), 0);
  // The first value, 5.0, is within range and differs from the 4.0 set above, so it would show in
  // thrBrkRate if loading applied values before finding the file too short.
  const float values[KBS_SETTING_COUNT] = {5.0f};
  WriteFile("data/misc/short.kbs", values, 3);
  EXPECT_EQ(LoadKeyboardSteering("short"), 0);
  EXPECT_EQ(LoadKeyboardSteering(""), 0);
  EXPECT_EQ(Config.thrBrkRate, 4.0f);
  // The named subfolder was never made, so the temporary file cannot be created and saving gives
  // up.
  EXPECT_EQ(SaveKeyboardSteering("nofolder/x"), 0);
}

}  // namespace
