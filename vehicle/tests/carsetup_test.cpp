/*
 * Checks how a car setup is clamped, compared, saved and loaded, including the conversion of two
 * older body layouts. Most tests start from SampleSetup, whose values pass Validate unchanged, so
 * any difference afterwards comes from the step being tested. Files are made either by Save or by
 * hand through WriteFile, then read with Load or ReadNamedSetup, and the records are compared with
 * Differs or field by field. Refused loads and failed saves are also judged by the exact text left
 * in deb.log, which needs Config.logMessages switched on.
 */
#include "vehicle/carsetup.h"

#include <gtest/gtest.h>

#include "core/config.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "core/datafile.h"
#include "core/texts.h"
#include "tools/testing/testutil.h"

namespace {

// A setup with every field inside its range.
CarSetup SampleSetup() {
  // Starting from zero leaves the reserved bytes at 0, the value Validate gives them. The front
  // and rear axles differ in several fields, so a mix-up between them shows.
  CarSetup s = {};
  // This flag does not make the setup symmetric: the table's last case keeps the differing left
  // and right values with it set.
  s.Flags = 0x80;
  s.Spare[0] = 1;
  s.Spare[2] = 3;
  s.BrakeTorque = 1500.0f;
  s.RearWing = 12;
  s.FrontWing = 6;
  s.MaxLock = 30;
  s.ParallelSteer = 40;
  s.BrakeBalance = 72;
  s.CentreDiff = 1;
  s.CentreViscous = 8;
  s.FrontTorqueSplit = 40;
  s.FinalDrive = 30000;
  // Gives 20000, 17500, 15000, 12500, 10000 and 7500, all below the top values that Validate steps
  // down.
  for (int i = 0; i < 6; ++i) s.GearRatio[i] = (uint16_t)(20000 - 2500 * i);
  s.Passengers = 0x96;
  s.ConfigOption = 2;
  for (int a = 0; a < 2; ++a) {
    AxleSetup& x = s.Axle[a];
    x.RideHeightReduction = -0.02f + 0.01f * a;
    x.Stiffness = 60000.0f + a;
    x.BumpDamping = 3000.0f;
    x.ReboundDamping = 4500.0f;
    x.AntiRoll = 20000.0f;
    x.AxleSpare = 0.0f;
    x.ToeIn = (uint8_t)(8 + a);
    x.Caster = (uint8_t)(50 * a);
    x.TyreType = (uint8_t)(3 + a);
    x.CamberLeft = 40;
    x.CamberRight = 42;
    x.DiffType = (uint8_t)(1 + a);
    x.ViscousTorque = 10;
    x.LockingPower = 30;
    x.LockingCoast = 20;
    x.PressureLeft = (uint16_t)(180 + a);
    x.PressureRight = 185;
  }
  return s;
}

// Each test gets its own temporary folder. Tests name files both through folder.path() and by
// relative paths, so they rely on that folder being the working directory while it exists.
class CarSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTranslations();
    std::filesystem::create_directories(folder.path() + "/data/settings");
  }
  // Returns the whole log, so a comparison with one message also proves that nothing else was
  // written.
  std::string Log() { return ReadTextFile(folder.path() + "/deb.log"); }
  TempFolder folder;
};

TEST_F(CarSetupTest, ValidationTable) {
  // change spoils a fresh sample, Validate runs, and holds tells whether the result is right; what
  // names the case when it fails.
  struct Case {
    const char* what;
    std::function<void(CarSetup&)> change;
    std::function<bool(const CarSetup&)> holds;
  } cases[] = {
      {"lock 5 becomes 9", [](CarSetup& s) { s.MaxLock = 5; }, [](const CarSetup& s) { return s.MaxLock == 9; }},
      {"lock 50 becomes 45", [](CarSetup& s) { s.MaxLock = 50; }, [](const CarSetup& s) { return s.MaxLock == 45; }},
      {"option 17 becomes 0", [](CarSetup& s) { s.ConfigOption = 17; }, [](const CarSetup& s) { return s.ConfigOption == 0; }},
      {"option 16 stays", [](CarSetup& s) { s.ConfigOption = 16; }, [](const CarSetup& s) { return s.ConfigOption == 16; }},
      {"a top gear value steps down, others stay",
       [](CarSetup& s) { s.GearRatio[2] = 65535; s.GearRatio[3] = 65533; s.FinalDrive = 65535; },
       [](const CarSetup& s) { return s.GearRatio[2] == 65534 && s.GearRatio[3] == 65533 && s.FinalDrive == 65534; }},
      {"brake torque not finite or negative", [](CarSetup& s) { s.BrakeTorque = NAN; s.Axle[0].Stiffness = -5.0f; },
       [](const CarSetup& s) { return s.BrakeTorque == 0.0f && s.Axle[0].Stiffness == 0.0f; }},
      {"ride height may be negative, not infinite",
       [](CarSetup& s) { s.Axle[0].RideHeightReduction = -0.05f; s.Axle[1].RideHeightReduction = INFINITY; },
       [](const CarSetup& s) { return s.Axle[0].RideHeightReduction == -0.05f && s.Axle[1].RideHeightReduction == 0.0f; }},
      {"wings, balance, split and viscous to their ranges",
       [](CarSetup& s) { s.RearWing = 40; s.FrontWing = 20; s.BrakeBalance = 2; s.FrontTorqueSplit = 100; s.CentreViscous = 0; s.CentreDiff = 3; },
       [](const CarSetup& s) {
         // Out-of-range values move to the nearest limit rather than to a default: 40 becomes 30
         // for the rear wing, 2 becomes 5 for the balance and 0 becomes 1 for the centre viscous.
         return s.RearWing == 30 && s.FrontWing == 15 && s.BrakeBalance == 5 && s.FrontTorqueSplit == 95 &&
                s.CentreViscous == 1 && s.CentreDiff == 1;
       }},
      {"axle bytes to their ranges",
       [](CarSetup& s) {
         AxleSetup& a = s.Axle[1];
         // Covers both ends of the ranges: ViscousTorque and LockingPower start below theirs, the
         // others above. The rear axle is used here, while the symmetric case spoils the front
         // one.
         a.ToeIn = 19; a.Caster = 250; a.TyreType = 9; a.CamberLeft = 91; a.DiffType = 4; a.ViscousTorque = 0; a.LockingPower = 5; a.LockingCoast = 90;
       },
       [](const CarSetup& s) {
         const AxleSetup& a = s.Axle[1];
         return a.ToeIn == 18 && a.Caster == 240 && a.TyreType == 7 && a.CamberLeft == 90 && a.DiffType == 3 &&
                a.ViscousTorque == 1 && a.LockingPower == 10 && a.LockingCoast == 80;
       }},
      {"reserved bytes become 0, spare and passengers stay",
       [](CarSetup& s) { s.Reserved10[1] = 7; s.Reserved15 = 7; s.Reserved18 = 7; s.Reserved20 = 7; s.Reserved38[0] = 7; s.Axle[0].Reserved27 = 7; s.Axle[1].Reserved30[1] = 7; },
       [](const CarSetup& s) {
         // Spare and Passengers must come through with the sample's values, so a clean-up of
         // reserved bytes must not spread to them.
         return s.Reserved10[1] == 0 && s.Reserved15 == 0 && s.Reserved18 == 0 && s.Reserved20 == 0 && s.Reserved38[0] == 0 &&
                s.Axle[0].Reserved27 == 0 && s.Axle[1].Reserved30[1] == 0 && s.Spare[2] == 3 && s.Passengers == 0x96;
       }},
      {"symmetric: right takes left after the clamps",
       [](CarSetup& s) { s.Flags |= SETUP_SYMMETRIC; s.Axle[0].CamberLeft = 95; },
       [](const CarSetup& s) {
         // The front camber of 95 is first clamped to 90 and the right side gets that 90. The rear
         // right takes 40 in place of 42, and the right pressures of 185 become 180 and 181.
         return s.Axle[0].CamberRight == 90 && s.Axle[1].CamberRight == 40 && s.Axle[0].PressureRight == 180 &&
                s.Axle[1].PressureRight == 181;
       }},
      {"not symmetric: both sides kept", [](CarSetup& s) {},
       [](const CarSetup& s) { return s.Axle[0].CamberRight == 42 && s.Axle[0].PressureRight == 185; }},
  };
  for (const Case& c : cases) {
    CarSetup s = SampleSetup();
    c.change(s);
    s.Validate();
    EXPECT_TRUE(c.holds(s)) << c.what;
  }
  CarSetup valid = SampleSetup(), copy = valid;
  copy.Validate();
  EXPECT_EQ(copy.Differs(valid), 0);   // a valid setup is left alone
  // Shows that Differs looks at the spare bytes too; without this, the equality checks in the
  // other tests could miss a lost one.
  copy.Spare[1] = 9;
  EXPECT_EQ(copy.Differs(valid), 1);
}

TEST_F(CarSetupTest, SavedAndLoadedEqualsExceptTheAxleSpare) {
  CarSetup saved = SampleSetup();
  // Two different non-zero values, so that their loss in the file is visible on each axle.
  saved.Axle[0].AxleSpare = 1.5f;
  saved.Axle[1].AxleSpare = 2.5f;
  saved.Validate();
  const char* path = "data\\settings\\HTC_race.set";
  ASSERT_EQ(saved.Save(path), 1);
  auto bytes = ReadWholeFile(folder.path() + "/data/settings/HTC_race.set");
  // The header is eight bytes: six of magic, a zero and the version. The format byte is the first
  // of the 124 that follow.
  ASSERT_EQ(bytes.size(), 8u + 124u);   // the body is longer than the record
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "QZSETT");
  EXPECT_EQ(bytes[6], 0);
  EXPECT_EQ(bytes[7], 250);
  EXPECT_EQ(bytes[8], 2);   // the format byte
  // Saving goes through a temporary file beside the target, and a successful save must not leave
  // it behind.
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/data/settings/HTC_race.set.tmp~"));

  CarSetup loaded = {};
  ASSERT_EQ(loaded.Load(path), 1);
  CarSetup expected = saved;
  // The spare is the one value allowed to change on the way: it loads as 0, so the record equals
  // this copy but not the saved one.
  expected.Axle[0].AxleSpare = expected.Axle[1].AxleSpare = 0.0f;
  EXPECT_EQ(loaded.Differs(expected), 0);
  EXPECT_EQ(loaded.Differs(saved), 1);
}

// Writes a header and a body by hand.
void WriteFile(const char* path, const char* magic, int version, const std::function<void(DataFile&)>& body) {
  // A failed ASSERT here leaves only this helper, not the test that called it; the test would go
  // on and fail at its load.
  DataFile f;
  ASSERT_EQ(f.Create(nullptr, path, magic, 0, version), 1);
  body(f);
  ASSERT_EQ(f.Close(), 1);
}

// An old body: format 0, angles in radians, pressures in pascals.
void OldBody(DataFile& f) {
  f.WriteFloat(900.0f);          // brake torque
  f.WriteFloat(0.0f);            // ignored
  // Percentages are stored as words in which 655 is about one per cent. The extra 100 is less than
  // a sixth of a step, so the result must still be 60.
  f.WriteWord(655 * 60 + 100);   // brake balance 60
  f.WriteWord(0);
  f.WriteWord(655 * 12);         // rear wing
  f.WriteWord(655 * 5);          // front wing
  // Angles are rounded to whole degrees: 28.65 becomes 29, not 28.
  f.WriteFloat(0.5f);            // lock: 28.6 degrees
  f.WriteFloat(0.25f);           // parallel steer
  f.WriteFloat(7.4f);            // centre viscous
  f.WriteWord(32768);            // front split: 50 %
  f.WriteWord(30000);
  for (int i = 0; i < 6; ++i) f.WriteWord(20000 - 1000 * i);
  // The first byte comes back as Passengers and the second as ConfigOption.
  const uint8_t bytes36[4] = {0x21, 1, 0, 0};
  f.WriteBytes(bytes36, 4);
  for (int a = 0; a < 2; ++a) {
    // The last of the six, 9.0, comes back as AxleSpare, which the older layout does carry.
    for (float v : {0.01f, 50000.0f, 2000.0f, 3000.0f, 15000.0f, 9.0f}) f.WriteFloat(v);
    f.WriteFloat(0.0f);          // toe: 0 rad is 9
    f.WriteFloat(0.0f);          // camber: 0 rad is 45
    f.WriteFloat(12.0f);         // viscous diff
    // Gives 0x0103 and 0x0104; the 1 in the second byte must be dropped, leaving tyre types 3 and
    // 4.
    f.WriteInt(0x0103 + a);      // tyre type in the low byte
    f.WriteFloat(180400.0f);     // pascals
  }
}

TEST_F(CarSetupTest, OlderFileIsConverted) {
  WriteFile("data\\settings\\old.set", "QZSETT", 249, OldBody);
  // Loaded over a filled record on purpose: values the old body lacks must be replaced, not left
  // over. Flags goes from 0x80 to 0 and the rear Caster from 50 to 0.
  CarSetup s = SampleSetup();
  ASSERT_EQ(s.Load("data\\settings\\old.set"), 1);
  EXPECT_EQ(s.Flags, 0);
  EXPECT_EQ(s.Spare[0], 0);
  EXPECT_EQ(s.BrakeTorque, 900.0f);
  EXPECT_EQ(s.BrakeBalance, 60);
  EXPECT_EQ(s.RearWing, 12);
  EXPECT_EQ(s.FrontWing, 5);
  EXPECT_EQ(s.MaxLock, 29);
  EXPECT_EQ(s.ParallelSteer, 25);
  EXPECT_EQ(s.CentreViscous, 7);
  EXPECT_EQ(s.CentreDiff, 1);
  EXPECT_EQ(s.FrontTorqueSplit, 50);
  EXPECT_EQ(s.FinalDrive, 30000);
  EXPECT_EQ(s.GearRatio[5], 15000);
  EXPECT_EQ(s.Passengers, 0x21);
  EXPECT_EQ(s.ConfigOption, 1);
  for (int a = 0; a < 2; ++a) {
    const AxleSetup& x = s.Axle[a];
    EXPECT_EQ(x.Stiffness, 50000.0f);
    EXPECT_EQ(x.AxleSpare, 9.0f);
    EXPECT_EQ(x.ToeIn, 9);
    EXPECT_EQ(x.Caster, 0);
    EXPECT_EQ(x.CamberLeft, 45);
    EXPECT_EQ(x.CamberRight, 45);
    EXPECT_EQ(x.DiffType, DIFF_VISCOUS);
    EXPECT_EQ(x.ViscousTorque, 12);
    // The old body has no locking values; both become 25 in place of the sample's 30 and 20.
    EXPECT_EQ(x.LockingPower, 25);
    EXPECT_EQ(x.LockingCoast, 25);
    EXPECT_EQ(x.TyreType, 3 + a);
    // The old body holds a single pressure and a single camber for an axle, and each is given to
    // both sides.
    EXPECT_EQ(x.PressureLeft, 180);
    EXPECT_EQ(x.PressureRight, 180);
  }
}

// Version 250 with the middle format: toe and tyre as bytes, camber and
// pressure still as floats, the brake balance still as a word.
TEST_F(CarSetupTest, MiddleFormatIsConverted) {
  WriteFile("data\\settings\\mid.set", "QZSETT", 250, [](DataFile& f) {
    // The leading 1 is the format byte that selects this layout; the flags follow at offset 4,
    // then the three spare bytes.
    const uint8_t head[8] = {1, 0, 0, 0, SETUP_SYMMETRIC, 4, 5, 6};
    f.WriteBytes(head, 8);
    f.WriteFloat(700.0f);
    f.WriteFloat(0.0f);
    f.WriteWord(655 * 55);     // brake balance
    f.WriteWord(0);
    f.WriteWord(655 * 10);
    f.WriteWord(655 * 4);
    // The 99 must lose to the balance word above, which gives 55. The closing 60 is the front
    // torque split, already a whole percentage here.
    const uint8_t bytes12[8] = {31, 50, 99, 0, 1, 9, 0, 60};   // lock, steer, balance byte (ignored), 15..19
    f.WriteBytes(bytes12, 8);
    f.WriteWord(0);
    f.WriteWord(40000);
    for (int i = 0; i < 6; ++i) f.WriteWord(10000);
    f.WriteInt(0);
    for (int a = 0; a < 2; ++a) {
      for (int i = 0; i < 6; ++i) f.WriteFloat(1.0f);
      const uint8_t toe[4] = {11, 30, 6, 0};
      f.WriteBytes(toe, 4);
      f.WriteFloat(-0.03f);        // -1.72 degrees: 27.8 tenths above -4.5
      // Differential type, viscous torque, then the locking values for power and coast.
      const uint8_t diff[4] = {3, 5, 40, 50};
      f.WriteBytes(diff, 4);
      // Rounding halves upwards would give 151, so this value pins down how the conversion treats
      // an exact half.
      f.WriteFloat(150500.0f);     // 150.5 rounds to 150
    }
  });
  CarSetup s = {};
  ASSERT_EQ(s.Load("data\\settings\\mid.set"), 1);
  EXPECT_EQ(s.Flags, SETUP_SYMMETRIC);
  EXPECT_EQ(s.Spare[2], 6);
  EXPECT_EQ(s.BrakeBalance, 55);
  EXPECT_EQ(s.MaxLock, 31);
  EXPECT_EQ(s.FrontTorqueSplit, 60);
  EXPECT_EQ(s.FinalDrive, 40000);
  EXPECT_EQ(s.Axle[1].ToeIn, 11);
  EXPECT_EQ(s.Axle[1].Caster, 30);
  EXPECT_EQ(s.Axle[1].TyreType, 6);
  EXPECT_EQ(s.Axle[1].CamberLeft, 28);
  EXPECT_EQ(s.Axle[1].CamberRight, 28);
  EXPECT_EQ(s.Axle[1].DiffType, 3);
  EXPECT_EQ(s.Axle[1].LockingCoast, 50);
  EXPECT_EQ(s.Axle[1].PressureRight, 150);
}

TEST_F(CarSetupTest, NamedSetupReadsItsNameThenTheBody) {
  WriteFile("data\\settings\\named.bin", "QZSETT", 250, [](DataFile& f) {
    f.WriteText("Fast laps", 16);
    // The sample's AxleSpare is 0 on both axles, so the body can be compared whole after reading.
    SampleSetup().WriteBody(&f);
  });
  DataFile f;
  int headerByte, version;
  // ReadNamedSetup works on a stream that is already open and past its header, and needs the
  // version found there to read the body.
  ASSERT_EQ(f.Open(nullptr, "data\\settings\\named.bin", "QZSETT", &headerByte, &version, 250), 1);
  NamedSetup named = {};
  ASSERT_EQ(ReadNamedSetup(&named, &f, version), 1);
  EXPECT_STREQ(named.Name, "Fast laps");
  EXPECT_EQ(named.Setup.Differs(SampleSetup()), 0);
}

// Every refusal names itself, keeps the record and reads nothing more.
TEST_F(CarSetupTest, RefusedFiles) {
  Config.logMessages = 1;  // its message lines reach deb.log
  const char* path = "data\\settings\\bad.set";
  auto current = [](DataFile& f) { SampleSetup().WriteBody(&f); };
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* message;
  } cases[] = {
      {"missing", [] {}, "Could not open file :"},
      {"wrong magic", [&] { WriteFile(path, "QZSETX", 250, current); }, "File failed header check :"},
      {"later version", [&] { WriteFile(path, "QZSETT", 251, current); }, "File was created by a later version :"},
      {"older than 248", [&] { WriteFile(path, "QZSETT", 247, OldBody); }, "Could not open file :"},
      {"format byte 3", [&] {
         // The body has the full 124 bytes, so the format byte alone is the reason for the
         // refusal.
         WriteFile(path, "QZSETT", 250, [](DataFile& f) {
           f.WriteByte(3);
           for (int i = 0; i < 123; ++i) f.WriteByte(0);
         });
       }, "File was created by a later version :"},
      {"truncated body", [&] {
         WriteFile(path, "QZSETT", 250, current);
         // Leaves the whole header and 100 of the 124 body bytes, so the failure comes in the
         // middle of the body.
         std::filesystem::resize_file(std::filesystem::path("data/settings/bad.set"), 8 + 100);
       }, "Corrupted file"},
      {"header only", [&] { WriteFile(path, "QZSETT", 250, [](DataFile&) {}); }, "Corrupted file"},
  };
  for (const Case& c : cases) {
    // Both files are removed before each case: the missing case needs no setup file, and the log
    // must hold this case's message alone. Removing a file that is not there is no error.
    std::filesystem::remove("data/settings/bad.set");
    std::filesystem::remove("deb.log");
    c.make();
    // Filled beforehand, so that a load which fails half way and has already written into the
    // record is noticed.
    CarSetup s = SampleSetup();
    EXPECT_EQ(s.Load(path), 0) << c.what;
    EXPECT_EQ(s.Differs(SampleSetup()), 0) << c.what;
    EXPECT_EQ(Log(), std::string(c.message) + " " + path + "\r\n") << c.what;
  }
}

TEST_F(CarSetupTest, SaveThatCannotCreateLeavesNothing) {
  Config.logMessages = 1;  // its message lines reach deb.log
  const char* path = "data\\missing\\HTC_x.set";
  EXPECT_EQ(SampleSetup().Save(path), 0);
  EXPECT_EQ(Log(), std::string("Could not create file : ") + path + "\r\n");
  // Save does not create the folder it is asked to write into.
  EXPECT_FALSE(std::filesystem::exists("data/missing"));

  // A failed save keeps the old file.
  ASSERT_EQ(SampleSetup().Save("data\\settings\\keep.set"), 1);
  // A directory with the temporary's name blocks its creation, so the save fails before the old
  // file is touched.
  std::filesystem::create_directory("data/settings/keep.set.tmp~");   // the temporary cannot be made
  CarSetup other = SampleSetup();
  // A lock of 10 is within range and differs from the kept 30, so the value read back tells which
  // setup the file holds.
  other.MaxLock = 10;
  EXPECT_EQ(other.Save("data\\settings\\keep.set"), 0);
  CarSetup back = {};
  ASSERT_EQ(back.Load("data\\settings\\keep.set"), 1);
  EXPECT_EQ(back.MaxLock, 30);
}

// Both helpers turn NaN and infinities into 0 instead of a large limit. They differ for finite
// negatives: -3 is kept by the first and becomes 0 in the second.
TEST(CarSetupClamps, FiniteHelpers) {
  EXPECT_EQ(FiniteOrZero(-3.0f), -3.0f);
  EXPECT_EQ(FiniteOrZero(NAN), 0.0f);
  EXPECT_EQ(FiniteOrZero(-INFINITY), 0.0f);
  EXPECT_EQ(FiniteNonNegativeOrZero(-3.0f), 0.0f);
  EXPECT_EQ(FiniteNonNegativeOrZero(3.0f), 3.0f);
  EXPECT_EQ(FiniteNonNegativeOrZero(INFINITY), 0.0f);
}

}  // namespace
