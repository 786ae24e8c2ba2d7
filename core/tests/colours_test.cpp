// Colours: packing, vertex lighting under the view's sun and the hemisphere,
// and car colour files.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/config.h"
#include "graphics/carcolours.h"
#include "core/colours.h"
#include "graphics/vertexlighting.h"
#include "graphics/view.h"
#include "tools/datakit/carcolourswriter.h"
#include "tools/testing/testutil.h"

namespace {

TEST(ColourTest, PackingAndUnpacking) {
  EXPECT_EQ(PackColour565(255, 128, 0), 0xFC00);
  EXPECT_EQ(PackColour555(255, 128, 0), 0x7E00);
  EXPECT_EQ(PackColourXRGB(1, 2, 3), 0xFF010203u);
  int r, g, b;
  UnpackColour565(PackColour565(0x9D, 0x6B, 0x37), &r, &g, &b);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{0x98, 0x68, 0x30}));
  UnpackColour555(PackColour555(0x9D, 0x6B, 0x37), &r, &g, &b);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{0x98, 0x68, 0x30}));
}

class LightingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PackColour = PackColourXRGB;
    Use2xTex = 0;
    // A level camera looking along +y, the sun straight above it.
    const float up[3] = {0, 0, 1};
    CreateView(&view, {0, 0, 0}, {0, -65536, 0}, 1.0f, 1.0f, up);
    view.viewSun = {0, 65536, 0};
    view.viewUp = {0, 65536, 0};
    HemisphereGround[0] = 40;
    HemisphereGround[1] = 60;
    HemisphereGround[2] = 80;
    HemisphereSpan[0] = 100;
    HemisphereSpan[1] = 100;
    HemisphereSpan[2] = -20;
  }
  void TearDown() override { CurrentView = nullptr; }
  View view;
};

TEST_F(LightingTest, HemisphereAndSun) {
  Colour grey = {128, 128, 128, 0};
  // Facing straight down: the ground level only, no sun.
  EXPECT_EQ(LightColour({0, -65536, 0}, grey), PackColourXRGB(20, 30, 40));
  // Sideways: half the span, no sun.
  EXPECT_EQ(LightColour({65536, 0, 0}, grey), PackColourXRGB(45, 55, 35));
  // Facing up: ground plus the whole span, plus the sun's 255 x 128 / 256.
  EXPECT_EQ(LightColour({0, 65536, 0}, grey), PackColourXRGB(70 + 127, 80 + 127, 30 + 127));
  // The back face of the downward normal is the upward one.
  EXPECT_EQ(LightColourBackFace({0, -65536, 0}, grey), LightColour({0, 65536, 0}, grey));
  // A white surface in full sun is limited to 255.
  EXPECT_EQ(LightColour({0, 65536, 0}, Colour{255, 255, 255, 0}), 0xFFFFFFFFu);
  // The world-space form takes its up from z and the world sun.
  EXPECT_EQ(LightColourWorld({0, 0, 65536}, grey), LightColour({0, 65536, 0}, grey));
  EXPECT_EQ(LightColourWorld({0, 0, -65536}, grey), PackColourXRGB(20, 30, 40));

  // An unlit colour is itself, halved with the 2x texture mode.
  Colour unlit = {201, 100, 51, COLOUR_UNLIT};
  EXPECT_EQ(LightColour({0, -65536, 0}, unlit), PackColourXRGB(201, 100, 51));
  Use2xTex = 1;
  EXPECT_EQ(LightColour({0, -65536, 0}, unlit), PackColourXRGB(100, 50, 25));
  EXPECT_EQ(LightColour({0, -65536, 0}, grey), PackColourXRGB(10, 15, 20));
}

TEST_F(LightingTest, PreciseLightingShiftsAndHighlights) {
  Colour grey = {128, 128, 128, 0};
  // Without highlights: (ground) x colour >> (8 + shift).
  EXPECT_EQ(LightColourPrecise({0, -65536, 0}, grey, 0), PackColourXRGB(20, 30, 40));
  EXPECT_EQ(LightColourPrecise({0, -65536, 0}, grey, 1), PackColourXRGB(10, 15, 20));
  EXPECT_EQ(LightColourPrecise({0, -65536, 0}, Colour{9, 9, 9, COLOUR_UNLIT}, 3), PackColourXRGB(9, 9, 9));
  EXPECT_EQ(HighlightColour({0, 0, -65536}), 0u);

  view.specularOn = 1;
  view.specularVector = {0, 0, -65536};
  view.specularVector2 = {0, 0, -65536};
  for (int c = 0; c < 3; ++c) view.skyChannels[c] = 255;
  // Facing the half vector: the full highlight of 256 x 255 added.
  EXPECT_EQ(LightColourPrecise({0, 0, -65536}, Colour{0, 0, 0, 0}, 0), PackColourXRGB(255, 255, 255));
  // Beyond the 0.875 cut-off nothing is added.
  EXPECT_EQ(LightColourPrecise({65536, 0, 0}, Colour{0, 0, 0, 0}, 0), PackColourXRGB(0, 0, 0));
  // 64 x 255 + 128 x 255 over 256: 191.
  EXPECT_EQ(HighlightColour({0, 0, -65536}), PackColourXRGB(191, 191, 191));
  EXPECT_EQ(HighlightColour({65536, 0, 0}), PackColourXRGB(0, 0, 0));
}

class CarColoursTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories("data/settings"); }
  TempFolder folder;
};

TEST_F(CarColoursTest, FilesKeepColoursInRangeAndNamesEndAtADot) {
  const Colour body[4] = {{255, 0, 128, 1}, {10, 160, 9, 0}, {161, 11, 100, 0}, {0, 0, 0, 255}};
  const Colour wheels[4] = {{50, 60, 70, 0}, {80, 90, 100, 2}, {110, 120, 130, 0}, {140, 150, 160, 0}};
  ASSERT_EQ(WriteCarColourFile("data/settings/QRT_a.col", "blue.team", body, wheels), 1);
  CarColours c;
  ASSERT_EQ(ReadCarColoursFile(&c, "data\\settings\\QRT_a.col"), 1);
  EXPECT_STREQ(c.name, "blue");
  EXPECT_EQ(c.name[4], 0);
  EXPECT_EQ(c.name[5], 't');   // only the dot byte becomes 0
  const Colour expected[4] = {{160, 10, 128, 1}, {10, 160, 10, 0}, {160, 11, 100, 0}, {10, 10, 10, 255}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(memcmp(&c.body[i], &expected[i], 4), 0) << i;
    EXPECT_EQ(memcmp(&c.wheels[i], &wheels[i], 4), 0) << i;
  }

  // A name filling all 16 bytes needs no terminator; the program's writer
  // and reader give the same record back.
  memcpy(c.name, "ABCDEFGHIJKLMNOP", 16);
  ASSERT_EQ(WriteCarColoursFile(&c, "data\\settings\\QRT_b.col"), 1);
  EXPECT_FALSE(std::filesystem::exists("data/settings/QRT_b.col.tmp~"));
  CarColours back;
  ASSERT_EQ(ReadCarColoursFile(&back, "data\\settings\\QRT_b.col"), 1);
  EXPECT_EQ(CompareCarColours(&back, &c), 0);
  back.wheels[3].flags ^= 1;
  EXPECT_EQ(CompareCarColours(&back, &c), 1);
}

TEST_F(CarColoursTest, BadFilesChangeNothing) {
  const Colour body[4] = {}, wheels[4] = {};
  ASSERT_EQ(WriteCarColourFile("data/settings/later.col", "later", body, wheels, 251), 1);
  ASSERT_EQ(WriteCarColourFile("data/settings/short.col", "short", body, wheels), 1);
  std::vector<unsigned char> bytes = ReadWholeFile("data/settings/short.col");
  bytes.resize(bytes.size() - 1);
  WriteWholeFile("data/settings/short.col", bytes);

  CarColours c;
  memset(&c, 0x55, sizeof c);
  CarColours before = c;
  for (const char* path : {"data\\settings\\later.col", "data\\settings\\short.col", "data\\settings\\none.col"}) {
    EXPECT_EQ(ReadCarColoursFile(&c, path), 0) << path;
    EXPECT_EQ(CompareCarColours(&c, &before), 0) << path;
  }
  // A file that cannot be made leaves the old one in place.
  ASSERT_EQ(WriteCarColoursFile(&c, "data\\settings\\keep.col"), 1);
  std::filesystem::create_directory("data/settings/keep.col.tmp~");
  CarColours other = c;
  other.body[0].r = 99;
  EXPECT_EQ(WriteCarColoursFile(&other, "data\\settings\\keep.col"), 0);
  ASSERT_EQ(ReadCarColoursFile(&c, "data\\settings\\keep.col"), 1);
  EXPECT_NE(c.body[0].r, 99);
}

}  // namespace
