// Custom view files data\misc\<body code>.cvw: defaults, every version the
// reader takes, damaged files and the saved bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "race/customview.h"
#include "tools/datakit/customviewwriter.h"
#include "tools/testing/testutil.h"

namespace {

// Checks a loader and a saver that share one global record, CustomView, so the fixture zeroes that
// record around the tests and sets the defaults before them. Input files go to relative paths
// under data/misc, made by the kit's writer or as raw bytes, and the loaded record is then
// compared field by field. The last test goes the other way: it fills the record, saves it and
// compares the file with a literal byte list before loading it again.
typedef std::vector<unsigned char> Bytes;

class CustomViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = new TempFolder();
    std::filesystem::create_directories("data/misc");
    // SetCustomViewDefaults keeps the body code, so zeroing the record is what gives a test its
    // start without one.
    CustomView = CustomViewRecord{};
    SetCustomViewDefaults();
  }
  void TearDown() override {
    CustomView = CustomViewRecord{};
    delete folder_;
  }
  // The nine floats differ from each other and no field equals its default, so a skipped or
  // swapped field shows up. The body code stays empty.
  static CustomViewRecord Sample() {
    CustomViewRecord v = {};
    v.style = 3;
    v.clocks = 1;
    v.x = 0.5f;
    v.y = -1.25f;
    v.z = 0.125f;
    v.pitch = 0.1f;
    v.rotate = -0.2f;
    v.rotateView = 0.3f;
    v.pitchView = -0.4f;
    v.mirrorLateral = 0.05f;
    v.mirrorVertical = 0.02f;
    return v;
  }
  static void ExpectDefaults() {
    EXPECT_EQ(CustomView.style, 1);
    EXPECT_EQ(CustomView.clocks, 2);
    for (float f : {CustomView.x, CustomView.y, CustomView.z, CustomView.pitch, CustomView.rotate,
                    CustomView.rotateView, CustomView.pitchView, CustomView.mirrorLateral, CustomView.mirrorVertical})
      EXPECT_EQ(f, 0.0f);
  }
  TempFolder* folder_ = nullptr;
};

TEST_F(CustomViewTest, BodyWithoutFileGivesDefaultsAndShortCodeDoesNothing) {
  // Neither zero nor a reset would look alike here: the default style is 1, so a 0 left in place
  // proves the record was not touched.
  CustomView.style = 0;
  LoadCustomView("X");   // too short: nothing changes
  EXPECT_EQ(CustomView.style, 0);
  EXPECT_FALSE(HasCustomView());
  LoadCustomView("FZN0");
  EXPECT_STREQ(CustomView.bodyCode, "FZ");
  EXPECT_TRUE(HasCustomView());
  ExpectDefaults();
}

TEST_F(CustomViewTest, EveryVersionLoadsItsFieldsIntoPlace) {
  const CustomViewRecord s = Sample();
  // Version 1 adds the two view angles, version 2 the clocks and version 3 the mirror pair. A
  // field the file lacks must come out as its default, so version 0 gives clocks 2.
  for (int version = 0; version <= 3; ++version) {
    SCOPED_TRACE(version);
    ASSERT_EQ(WriteCustomViewFile("data/misc/XR.cvw", s, version), 1);
    LoadCustomView("XR");
    EXPECT_EQ(CustomView.style, 3);
    EXPECT_EQ(CustomView.clocks, version >= 2 ? 1 : 2);
    EXPECT_EQ(CustomView.x, 0.5f);
    EXPECT_EQ(CustomView.y, -1.25f);
    EXPECT_EQ(CustomView.z, 0.125f);
    EXPECT_EQ(CustomView.pitch, 0.1f);
    EXPECT_EQ(CustomView.rotate, -0.2f);
    EXPECT_EQ(CustomView.rotateView, version >= 1 ? 0.3f : 0.0f);
    EXPECT_EQ(CustomView.pitchView, version >= 1 ? -0.4f : 0.0f);
    EXPECT_EQ(CustomView.mirrorLateral, version >= 3 ? 0.05f : 0.0f);
    EXPECT_EQ(CustomView.mirrorVertical, version >= 3 ? 0.02f : 0.0f);
  }
}

TEST_F(CustomViewTest, DamagedFilesLeaveTheDefaults) {
  ASSERT_EQ(WriteCustomViewFile("data/misc/XR.cvw", Sample(), 3), 1);
  const Bytes good = ReadWholeFile("data/misc/XR.cvw");
  // 8 header bytes, two 4-byte integers and nine 4-byte floats. The offsets patched below rely on
  // this layout.
  ASSERT_EQ(good.size(), 52u);
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"cut short", Bytes(good.begin(), good.end() - 2)});
  Bytes style = good;
  style[8] = 7;
  cases.push_back({"style 7", style});
  Bytes clocks = good;
  clocks[12] = 3;
  cases.push_back({"clocks 3", clocks});
  Bytes nan = good;
  const float q = std::nanf("");
  // The floats start at byte 16, so byte 20 is y.
  memcpy(&nan[20], &q, 4);
  cases.push_back({"NaN offset", nan});
  Bytes later = good;
  later[7] = 4;
  cases.push_back({"later version", later});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile("data/misc/XR.cvw", c.bytes);
    // Values that are neither the defaults nor the file's, so the load itself has to restore the
    // defaults.
    CustomView.style = 0;
    CustomView.x = 9.0f;
    LoadCustomView("XR");
    ExpectDefaults();
  }
}

TEST_F(CustomViewTest, SavedFileBytesArePinnedAndReadBack) {
  EXPECT_EQ(SaveCustomView(), 0);   // no body code: nothing written
  LoadCustomView("UF");
  CustomViewRecord s = Sample();
  // Sample leaves the code empty and the assignment below replaces the whole record, so the code
  // is put back, with its terminator.
  memcpy(s.bodyCode, "UF", 3);
  CustomView = s;
  ASSERT_EQ(SaveCustomView(), 1);
  const Bytes bytes = ReadWholeFile("data/misc/UF.cvw");
  // Fields are little-endian: -1.25f is 0xBFA00000 and is stored as 00 00 A0 BF.
  const Bytes expected = {
      'Z', 'V', 'R', 'C', 'V', 'W', 0, 3,   // header
      3, 0, 0, 0,                           // style
      1, 0, 0, 0,                           // clocks
      0x00, 0x00, 0x00, 0x3F,               // x 0.5
      0x00, 0x00, 0xA0, 0xBF,               // y -1.25
      0x00, 0x00, 0x00, 0x3E,               // z 0.125
      0xCD, 0xCC, 0xCC, 0x3D,               // pitch 0.1
      0xCD, 0xCC, 0x4C, 0xBE,               // rotate -0.2
      0x9A, 0x99, 0x99, 0x3E,               // rotate view 0.3
      0xCD, 0xCC, 0xCC, 0xBE,               // pitch view -0.4
      0xCD, 0xCC, 0x4C, 0x3D,               // mirror lateral 0.05
      0x0A, 0xD7, 0xA3, 0x3C,               // mirror vertical 0.02
  };
  EXPECT_EQ(bytes, expected);
  EXPECT_FALSE(std::filesystem::exists("data/misc/UF.cvw.tmp~"));
  // Wipes the saved values from memory, so the checks after the reload can pass only with what the
  // file holds.
  SetCustomViewDefaults();
  EXPECT_STREQ(CustomView.bodyCode, "UF");   // the code stays
  LoadCustomView("UF");
  EXPECT_EQ(CustomView.mirrorVertical, 0.02f);
  EXPECT_EQ(CustomView.style, 3);
}

}  // namespace
