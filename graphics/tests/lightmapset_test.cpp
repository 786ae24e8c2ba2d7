// Light-map sets on the recording device: strips and tiles cut from an image,
// the wrap at its end, the texel conversion, and the strip a surface picks.
#include <gtest/gtest.h>

#include <vector>

#include "core/config.h"
#include "graphics/lightmapset.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "graphics/vertexshaders.h"
#include "platform/recordinggraphics.h"
#include "tools/testing/devicerig.h"

namespace {

class LightMapSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshRecordingGraphics();
    SetConfigDefaults();
    ASSERT_TRUE(StartWindowlessDevice());
    set.Init();
  }
  void TearDown() override {
    set.Free();
    CloseRecordingDevice();
  }
  // Rows that carry their own number in 15 bits: red the low 5, green the
  // next 5, blue the top 5 (each byte's top 5 bits survive the conversion).
  static std::vector<uint8_t> NumberedRows(int width, int rows) {
    std::vector<uint8_t> image((size_t)width * (size_t)rows * 4);
    for (int r = 0; r < rows; ++r)
      for (int x = 0; x < width; ++x) {
        uint8_t* t = &image[((size_t)r * (size_t)width + (size_t)x) * 4];
        t[0] = (uint8_t)((r & 31) << 3);
        t[1] = (uint8_t)(((r >> 5) & 31) << 3);
        t[2] = (uint8_t)(((r >> 10) & 31) << 3);
      }
    return image;
  }
  int RowAt(int tile, int x, int y) {
    void* bits = nullptr;
    int pitch = 0;
    EXPECT_EQ(set.tiles[tile]->texture->LockRect(0, 0, &bits, &pitch, 0), GFX_OK);
    uint16_t t = ((uint16_t*)((uint8_t*)bits + (size_t)y * (size_t)pitch))[x];
    set.tiles[tile]->texture->UnlockRect(0, 0);
    return ((t >> 10) & 31) | (((t >> 5) & 31) << 5) | ((t & 31) << 10);
  }
  LightMapSet set;
};

TEST_F(LightMapSetTest, StripsWrapAtTheEndOfTheImage) {
  auto image = NumberedRows(64, 2000);
  ASSERT_EQ(set.Build(0, 64, 2000, image.data(), 512, 32), 1);
  EXPECT_EQ(set.stripsPerTile, 8);
  EXPECT_EQ(set.stripStep, 480);
  EXPECT_EQ(set.stripCount, 5);
  EXPECT_EQ(set.tileCount, 1);
  EXPECT_STREQ(set.tiles[0]->name, "!!LMAP00");
  EXPECT_EQ(set.tiles[0]->format, (uint32_t)FMT_A1R5G5B5);
  EXPECT_EQ(set.tiles[0]->texture->LevelCount(), 1);
  EXPECT_EQ(set.tiles[0]->managed, 1);
  // The second strip starts 32 rows before the first ends.
  EXPECT_EQ(RowAt(0, 64, 0), 480);
  // The fifth reads rows 1920-1999, then 0-431.
  EXPECT_EQ(RowAt(0, 4 * 64, 0), 1920);
  EXPECT_EQ(RowAt(0, 4 * 64 + 63, 79), 1999);
  EXPECT_EQ(RowAt(0, 4 * 64, 80), 0);
  EXPECT_EQ(RowAt(0, 4 * 64, 511), 431);
}

TEST_F(LightMapSetTest, AFlatMapRepeatsItsRowsInEveryStrip) {
  auto image = NumberedRows(8, 8);
  ASSERT_EQ(set.Build(0, 8, 8, image.data(), 512, 32), 1);
  EXPECT_EQ(set.stripsPerTile, 64);
  EXPECT_EQ(set.stripCount, 1);
  EXPECT_EQ(set.tileCount, 1);
  // A map shorter than the overlap wraps as often as it takes, in every strip.
  for (int strip : {0, 1, 63})
    for (int y : {0, 7, 8, 300, 511}) EXPECT_EQ(RowAt(0, strip * 8 + 3, y), y % 8) << strip << " " << y;
}

TEST_F(LightMapSetTest, TexelsAreFiveBitsAChannelBrightenedOrNot) {
  const uint8_t texel[4] = {200, 100, 8, 0};
  EXPECT_EQ(LightMapTexel(texel, 1), (31 << 10) | (25 << 5) | 2);
  EXPECT_EQ(LightMapTexel(texel, 0), (25 << 10) | (12 << 5) | 1);
  EXPECT_EQ(ClampLightLevel(-3), 0);
  EXPECT_EQ(ClampLightLevel(50), 31);
}

TEST_F(LightMapSetTest, ImagesThatDoNotFitAreRefused) {
  std::vector<uint8_t> image(600 * 10 * 4);
  EXPECT_EQ(set.Build(0, 600, 10, image.data(), 512, 32), 0);  // wider than the tile
  EXPECT_EQ(set.tileCount, 0);
  EXPECT_EQ(set.tiles, nullptr);
  EXPECT_EQ(set.Build(0, 8, 10, image.data(), 512, 512), 0);  // strips would not advance
  // A set without tiles is no light map to a surface.
  LightingSetup setup;
  setup.lightMap = &set;
  setup.Apply();
  EXPECT_EQ(SysRecordedConstant(16)[2], 1.0f);
}

TEST_F(LightMapSetTest, ASurfaceAtTheStartUsesTheLastRows) {
  auto image = NumberedRows(64, 2000);
  ASSERT_EQ(set.Build(0, 64, 2000, image.data(), 512, 32), 1);
  LightingSetup setup;
  setup.lightMap = &set;
  setup.fractionAlong = 0;
  setup.alongDirection[0] = 0;
  setup.alongDirection[1] = 1;
  setup.metresAlong = setup.metresAcross = 0.5f;
  setup.Apply();
  // 0 - 16 wraps to row 1984: the fifth strip.
  EXPECT_EQ(setup.strip, 4);
  EXPECT_EQ(setup.tile, 0);
  EXPECT_NEAR(SysRecordedConstant(16)[0], 4.0f / 8 + 0.5f / 512, 1e-6f);
  EXPECT_NEAR(SysRecordedConstant(17)[0], 5.0f / 8 - 0.5f / 512, 1e-6f);
  // The object's origin lies at row 1984 - 1920 + 16 = 80 of the strip.
  const float* c13 = SysRecordedConstant(13);
  EXPECT_NEAR(c13[3], 80.0f / 512, 1e-5f);
}

}  // namespace
