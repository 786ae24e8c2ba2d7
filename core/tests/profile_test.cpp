/*
 * Checks how the player profile is saved and loaded, how older file versions convert, and what
 * becomes of a file that cannot be read. The state under test is global: PlayerProfile holds most
 * fields, while LocalPlayer supplies the plate and the name from which the file name is built.
 * Tests therefore set these globals, save or load, and compare either the globals or the raw bytes
 * on disk. The last two tests need no file and check values derived from the profile and the
 * selected car.
 */
#include "core/profile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/cartables.h"
#include "core/colourtext.h"
#include "core/config.h"
#include "core/datafile.h"
#include "tools/testing/testutil.h"

namespace {

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made before any save, since the profile is written into this folder.
    std::filesystem::create_directories("data/misc");
    CopyText(LocalPlayer.name, "Racer", sizeof LocalPlayer.name);
  }
  // A profile file of an older version, written field by field.
  static void WriteOldProfile(int version, int carRecords) {
    DataFile f;
    ASSERT_EQ(f.Create(nullptr, "data\\misc\\Racer.ply", "ZVRPLY", 0, version), 1);
    f.WriteInt(1234);   // credits
    f.WriteInt(7);      // driver figure
    // Fields have to be written in the order of their version. From version 3 the options are a
    // block of twelve bytes; before that the horn is an int, followed by the driver position from
    // version 1 on. Car records exist from version 2 and lessons from version 4.
    if (version >= 3) {
      const uint8_t options[12] = {3, 1, 0, 0, 2, 0, 0, 0, 0, 1, 1, 0};
      f.WriteBytes(options, 12);
    } else {
      f.WriteInt(3);                  // horn
      if (version >= 1) f.WriteInt(1);   // driver position
    }
    if (version >= 4) {
      uint8_t lessons[256];
      memset(lessons, 9, sizeof lessons);
      f.WriteBytes(lessons, 256);
    }
    f.WriteInt(0);
    f.WriteText("HELMET1", 16);
    f.WriteBytes("PLATE123", 8);
    if (version >= 2) {
      f.WriteByte(carRecords);
      f.WriteBytes("\0\0\0", 3);
      for (int i = 0; i < carRecords; ++i) {
        // The odd colour 99 marks a record beyond the eighteen that are kept. The name in record 0
        // fills all 16 bytes and leaves no room for a terminator.
        f.WriteInt(i == 19 ? 99 : -1);
        f.WriteText(i == 0 ? "SixteenCharacter" : "set", 16);
      }
    }
    ASSERT_EQ(f.Close(), 1);
  }
  TempFolder folder;
};

TEST_F(ProfileTest, RoundTripThroughTheFile) {
  PlayerProfile.credits = 1000000;
  PlayerProfile.driverFigure = 3;
  PlayerProfile.hornType = 4;
  PlayerProfile.driverPosition = 1;
  PlayerProfile.throttleCutUp = 0;
  PlayerProfile.shiftType = 2;
  PlayerProfile.brakeHelp[1] = 1;
  PlayerProfile.throttleHelp[0] = 1;
  // The last lesson and, below, the last car record are set, so a loop or block that stops one
  // short would show.
  PlayerProfile.lessonResults[255] = 3;
  CopyText(PlayerProfile.helmetName, "Stripes", 16);
  memcpy(LocalPlayer.plate, "ZVR 0001", 8);
  PlayerProfile.carColours[17] = {-1, "Mine"};
  PlayerProfileRecord saved = PlayerProfile;
  ASSERT_EQ(SavePlayerFile(), 1);
  auto bytes = ReadWholeFile("data/misc/Racer.ply");
  // The size is 8 for the header, 8 for credits and figure, 12 options, 256 lessons, 4 for an int,
  // 16 for the helmet and 8 for the plate, which makes 312. Four bytes of count and padding and 18
  // car records of 20 bytes bring it to 676.
  ASSERT_EQ(bytes.size(), 676u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), std::string("ZVRPLY\0\4", 8));
  EXPECT_EQ(bytes[312], 18);   // the car record count

  // Wiped so that the comparison below proves the values came back from the file. The plate lies
  // outside the profile record and is checked separately.
  memset(&PlayerProfile, 0, sizeof PlayerProfile);
  memset(LocalPlayer.plate, 0, 8);
  ASSERT_EQ(LoadPlayerFile(), 1);
  EXPECT_EQ(memcmp(&PlayerProfile, &saved, sizeof saved), 0);
  EXPECT_EQ(memcmp(LocalPlayer.plate, "ZVR 0001", 8), 0);
  EXPECT_FALSE(std::filesystem::exists("data/misc/Racer.ply.tmp~"));
}

TEST_F(ProfileTest, ShiftTypeKeepsEveryKindOfShifter) {
  struct Case {
    int stored;
    int loaded;
  } cases[] = {{SHIFT_AUTO, SHIFT_AUTO}, {SHIFT_FF_STICK, SHIFT_FF_STICK}, {7, SHIFT_SEQUENTIAL}};
  for (const Case& c : cases) {
    PlayerProfile.shiftType = SHIFT_AUTO;
    ASSERT_EQ(SavePlayerFile(), 1);
    auto bytes = ReadWholeFile("data/misc/Racer.ply");
    // Offset 20 is the header (8), credits (4) and driver figure (4), then the fifth option byte.
    // Patching the file gets in a value such as 7, which has to load as sequential.
    bytes[20] = (unsigned char)c.stored;   // the shift type's byte
    WriteWholeFile("data/misc/Racer.ply", bytes);
    ASSERT_EQ(LoadPlayerFile(), 1);
    EXPECT_EQ(PlayerProfile.shiftType, c.loaded) << c.stored;
  }
}

TEST_F(ProfileTest, OlderVersionsConvert) {
  // Version 1: the gear options and helps keep their values, the lessons are
  // cleared, the car colours stay.
  PlayerProfile.shiftType = 2;
  // These values are set before loading because a version 1 file has no field for them; what they
  // hold afterwards shows whether the loader keeps or clears them.
  PlayerProfile.throttleHelp[1] = 1;
  PlayerProfile.lessonResults[0] = 5;
  PlayerProfile.carColours[4] = {2, ""};
  WriteOldProfile(1, 0);
  ASSERT_EQ(LoadPlayerFile(), 1);
  EXPECT_EQ(PlayerProfile.credits, 1234);
  EXPECT_EQ(PlayerProfile.hornType, 3);
  EXPECT_EQ(PlayerProfile.driverPosition, 1);
  EXPECT_EQ(PlayerProfile.shiftType, 2);
  EXPECT_EQ(PlayerProfile.throttleHelp[1], 1);
  EXPECT_EQ(PlayerProfile.lessonResults[0], 0);
  EXPECT_EQ(PlayerProfile.carColours[4].colourIndex, 2);
  EXPECT_STREQ(PlayerProfile.helmetName, "HELMET1");
  EXPECT_EQ(memcmp(LocalPlayer.plate, "PLATE123", 8), 0);

  // Twenty car records: the first 18 are taken, the others read past; a
  // name filling its field is cut to stay terminated.
  WriteOldProfile(3, 20);
  ASSERT_EQ(LoadPlayerFile(), 1);
  EXPECT_EQ(PlayerProfile.hornType, 3);
  EXPECT_EQ(PlayerProfile.shiftType, 2);
  EXPECT_EQ(PlayerProfile.brakeHelp[1], 1);
  EXPECT_EQ(PlayerProfile.carColours[17].colourIndex, -1);
  EXPECT_STREQ(PlayerProfile.carColours[0].colourSetName, "SixteenCharacte");
  EXPECT_STREQ(PlayerProfile.carColours[1].colourSetName, "set");
}

TEST_F(ProfileTest, UnreadableProfileGivesDefaultsAndIsNeverLost) {
  struct Case {
    std::vector<unsigned char> bytes;
  } cases[] = {
      {{'Z', 'V', 'R', 'P', 'L', 'X', 0, 4, 1, 2, 3}},   // damaged header
      {{'Z', 'V', 'R', 'P', 'L', 'Y', 0, 5, 1, 2, 3}},   // a later version
      {{'Z', 'V', 'R', 'P', 'L', 'Y', 0, 4, 1, 2, 3}},   // cut short
  };
  for (const Case& c : cases) {
    // Without this the next case would find the name taken and its file would be kept under
    // another one.
    std::filesystem::remove("data/misc/Racer.ply.bad");
    WriteWholeFile("data/misc/Racer.ply", c.bytes);
    // Values other than the defaults, so that a failed load is seen to reset the profile and not
    // just leave it alone.
    PlayerProfile.credits = 50;
    PlayerProfile.hornType = 2;
    EXPECT_EQ(LoadPlayerFile(), 0);
    EXPECT_EQ(PlayerProfile.credits, 0);
    EXPECT_EQ(PlayerProfile.hornType, 0);
    EXPECT_STREQ(PlayerProfile.helmetName, "DEFAULT");
    EXPECT_EQ(PlayerProfile.driverFigure, 26);
    // The exit saves the defaults; the player's file stays as it was.
    ASSERT_EQ(SavePlayerFile(), 1);
    EXPECT_EQ(ReadWholeFile("data/misc/Racer.ply.bad"), c.bytes);
    EXPECT_EQ(ReadWholeFile("data/misc/Racer.ply").size(), 676u);
  }
  EXPECT_NE(ReadTextFile("deb.log").find("Unreadable player file kept as data\\misc\\Racer.ply.bad"),
            std::string::npos);

  // A second unreadable file takes the next free name.
  WriteWholeFile("data/misc/Racer.ply", cases[0].bytes);
  // The .bad file of the last case is still there, so this one becomes .bad1. No save follows,
  // which shows that loading itself puts the file aside.
  LoadPlayerFile();
  EXPECT_EQ(ReadWholeFile("data/misc/Racer.ply.bad1"), cases[0].bytes);

  // A missing profile gives the defaults with nothing to keep.
  CopyText(LocalPlayer.name, "Nobody", sizeof LocalPlayer.name);
  EXPECT_EQ(LoadPlayerFile(), 0);
  EXPECT_FALSE(std::filesystem::exists("data/misc/Nobody.ply.bad"));
}

TEST_F(ProfileTest, EmptyNameSavesNothing) {
  // The file name comes from the player's name, so with an empty one the save reports 0 and
  // creates nothing.
  LocalPlayer.name[0] = 0;
  EXPECT_EQ(SavePlayerFile(), 0);
  EXPECT_TRUE(std::filesystem::is_empty("data/misc"));
}

TEST_F(ProfileTest, PlayerFlags) {
  // The first two rows have opposite gear, clutch, cut and blip settings, yet with shift type 0
  // they differ only by 0x40, which comes from brakeHelp[1]. The control type picks the help
  // entry: row four gets 0x80 from throttleHelp[0], while row five has both entries 0 set but uses
  // entry 1 and gets neither bit.
  struct Case {
    int controlType, shiftType, autoGear, autoClutch, cut, blip, brake0, throttle0, brake1, flags;
  } cases[] = {
      {1, 0, 0, 0, 0, 0, 0, 0, 0, 0x20E},
      {1, 0, 1, 1, 1, 1, 0, 0, 1, 0x24E},
      {0, 1, 0, 1, 1, 0, 1, 0, 0, 0x242},
      {0, 1, 1, 0, 0, 0, 0, 1, 1, 0x28E},
      {1, 1, 1, 0, 1, 1, 1, 1, 0, 0x006},
  };
  for (const Case& c : cases) {
    Config.controlType = c.controlType;
    PlayerProfile.shiftType = c.shiftType;
    PlayerProfile.autoGearShift = c.autoGear;
    PlayerProfile.autoClutch = c.autoClutch;
    PlayerProfile.throttleCutUp = c.cut;
    PlayerProfile.throttleBlipDown = c.blip;
    PlayerProfile.brakeHelp[0] = c.brake0;
    PlayerProfile.throttleHelp[0] = c.throttle0;
    PlayerProfile.brakeHelp[1] = c.brake1;
    PlayerProfile.throttleHelp[1] = 0;
    EXPECT_EQ(BuildPlayerFlags(), c.flags) << c.controlType << c.shiftType << c.autoGear;
  }
}

TEST_F(ProfileTest, SelectedCarColourRecord) {
  // The record is found by the car's name and has the same index as in CarNames. An unknown name
  // gives null, which callers have to expect.
  CopyText(SelectedCar, CarNames[6], sizeof SelectedCar);
  EXPECT_EQ(SelectedCarColourRecord(), &PlayerProfile.carColours[6]);
  CopyText(SelectedCar, "No Such Car", sizeof SelectedCar);
  EXPECT_EQ(SelectedCarColourRecord(), nullptr);
}

}  // namespace
