// Car drawing rules: the level of detail by distance, zoom and screen scale,
// the parts' size rule, which kinds and wheels are drawn, shadow requests,
// the light-grid sample, the wheels' detail; and the 3D discs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "scene/cardraw.h"
#include "graphics/objectmodel.h"
#include "graphics/view.h"
#include "vehicle/car.h"
#include "world/path.h"

namespace {

class CarDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConfigDefaults();
    CarOverlayMode = 0;
    CarDetailLoad = 0;
    memset(&model_, 0, sizeof model_);
    model_.lodCount = 2;
    model_.lodDistances[0] = 20 * 65536;
    model_.lodDistances[1] = 60 * 65536;
  }
  // The level the car draws at from d metres (-1 none) and the load it adds.
  int Level(float d, float halfFov, float scale, int* load = nullptr) {
    Fixed D, lod;
    CarLevelDistances(d, halfFov, scale, &D, &lod);
    int unscaled = CarLevelForDistance(&model_, D);
    if (load) *load = CarDetailLoadFor(unscaled < 0 ? 2 : unscaled);
    return CarLevelForDistance(&model_, lod);
  }
  ObjectNode model_;
};

TEST_F(CarDrawTest, LevelsByDistanceZoomAndTheOneMetreFloor) {
  int load = 0;
  EXPECT_EQ(Level(10.0f, 1.0f, 1.0f, &load), 0);
  EXPECT_EQ(load, 4);
  EXPECT_EQ(Level(20.0f, 1.0f, 1.0f), 0);    // exactly at the limit: still level 0
  EXPECT_EQ(Level(20.01f, 1.0f, 1.0f, &load), 1);
  EXPECT_EQ(load, 2);
  EXPECT_EQ(Level(70.0f, 1.0f, 1.0f), -1);   // beyond the last level: not drawn
  // Zoomed: 30 m at halfFovTangent 0.5 is the level of 15 m.
  EXPECT_EQ(Level(30.0f, 0.5f, 1.0f), 0);
  EXPECT_EQ(Level(100.0f, 0.5f, 1.0f), 1);
  // Below 1 m counts as 1 m.
  Fixed D, lod;
  CarLevelDistances(0.2f, 1.0f, 1.0f, &D, &lod);
  EXPECT_EQ(D, 65536);
  CarLevelDistances(0.0f, 1.0f, 2.0f, &D, &lod);
  EXPECT_EQ(lod, 131072);
  // Screen scale widens the distance that picks the level.
  EXPECT_EQ(Level(15.0f, 1.0f, 2.0f), 1);
}

TEST_F(CarDrawTest, APartOfTenCentimetresIsDrawnToAboutEightAndAHalfMetres) {
  const Fixed radius = MetresToFixed(0.1f);
  Fixed D, lod;
  CarLevelDistances(8.5f, 1.0f, 1.0f, &D, &lod);
  EXPECT_TRUE(CarPartDrawn(radius, lod));
  CarLevelDistances(8.6f, 1.0f, 1.0f, &D, &lod);
  EXPECT_FALSE(CarPartDrawn(radius, lod));
}

TEST_F(CarDrawTest, WheelsByModeAndLevel) {
  struct Case {
    int mode, lod, levels, overlay;
    uint32_t flags;
    int show, expected;
  } cases[] = {
      {2, 1, 2, 0, 0, 0, 0},      // outside, the last of two levels: none
      {2, 0, 2, 0, 0, 0, 1},
      {2, 0, 1, 0, 0, 0, 1},      // a one-level car always has them
      {1, 0, 2, 0, 0, 0, 1},
      {1, 0, 2, 0, 0x20, 0, 0},   // the cockpit of a car that hides them
      {3, 0, 2, 0, 0x20, 0, 0},
      {0, 0, 2, 0, 0, 0, 0},      // plain: the view's option
      {0, 0, 2, 0, 0, 1, 1},
      {2, 1, 2, 1, 0, 0, 1},      // an overlay always
  };
  for (const Case& c : cases)
    EXPECT_EQ(CarDrawsWheels(c.mode, c.lod, c.levels, c.overlay, c.flags, c.show), c.expected)
        << c.mode << " " << c.lod << " " << c.levels;
  // The full tyre within 32 m, the simple one beyond, and whenever the low
  // resolution setting asks.
  EXPECT_EQ(CarWheelDetail(32 * 65536, 0), 1);
  EXPECT_EQ(CarWheelDetail(32 * 65536 + 1, 0), 2);
  EXPECT_EQ(CarWheelDetail(65536, 2), 2);
  EXPECT_EQ(CarWheelDetail(65536, 1), 1);
}

TEST_F(CarDrawTest, TheCockpitHidesTheSteeringWheelAndDriverByInternalShow) {
  for (int show = 0; show <= 2; ++show) {
    Config.internalShow = show;
    EXPECT_EQ(CarPartKindDrawn(2, 1, true, true, 0), show < 2) << show;
    EXPECT_EQ(CarDriverDrawn(1, true, true, 0), show == 0) << show;
  }
  // Outside, the steering wheel follows the path and the flag.
  EXPECT_TRUE(CarPartKindDrawn(2, 2, true, true, 0));
  EXPECT_FALSE(CarPartKindDrawn(2, 2, true, false, 0));
  EXPECT_TRUE(CarPartKindDrawn(2, 2, true, false, 0x2));
  EXPECT_FALSE(CarPartKindDrawn(1, 2, true, true, 0));
  EXPECT_FALSE(CarPartKindDrawn(0, 0, false, false, 0));
}

TEST_F(CarDrawTest, ShadowRequestsFollowTheShade) {
  Car car;
  View view = {};
  view.sunDirection = {0, 0, 65536};
  car.position = {0, 0, 65536};
  car.shade = 1.0f;
  RequestCarShadows(&car, &view, 1);
  EXPECT_FALSE(car.inShadow);
  ASSERT_TRUE(car.litFromAbove);
  EXPECT_NEAR(car.aboveStrength, 0.67f, 1e-6f);
  EXPECT_FLOAT_EQ(car.aboveLightPoint.z, 11.0f);
  car.shade = 0.0f;   // no grid
  RequestCarShadows(&car, &view, 1);
  EXPECT_TRUE(car.inShadow);
  EXPECT_FALSE(car.litFromAbove);
  EXPECT_FLOAT_EQ(car.shadowLightPoint.z, 101.0f);
  EXPECT_EQ(car.shadowLevel, 1);   // lodIndex 0 + 1, the last level
  RequestCarShadows(&car, &view, 3);
  EXPECT_EQ(car.shadowLevel, 0x101);   // below the last level: marked
}

TEST_F(CarDrawTest, AOneCellGridReadsOnlyItsCell) {
  // One cell wide and high, guarded by cells of another value on each side
  // in memory: the sample must be exactly the cell.
  uint8_t cells8[3 * 8], cells4[3 * 4];
  memset(cells8, 250, sizeof cells8);
  memset(cells4, 250, sizeof cells4);
  const uint8_t cell8[8] = {127, 127, 254, 51, 10, 20, 30, 0}, cell4[4] = {40, 50, 60, 0};
  memcpy(cells8 + 8, cell8, 8);
  memcpy(cells4 + 4, cell4, 4);
  CarLightGrid grid = {1, 1, cells8 + 8, cells4 + 4};
  for (float u : {0.0f, 0.5f, 1.0f})
    for (float v : {0.0f, 0.7f, 1.0f}) {
      CarLightSample s;
      ASSERT_EQ(SampleCarLightGrid(&grid, u, v, &s), 1);
      EXPECT_NEAR(s.normal[2], 1.0f, 1e-5f);
      EXPECT_NEAR(s.shade, 2.0f, 1e-5f);
      EXPECT_NEAR(s.sky[0], 10.0f, 1e-4f);
      EXPECT_NEAR(s.sun[2], 60.0f, 1e-4f);
    }
  CarLightGrid empty = {0, 4, cells8, cells4};
  CarLightSample s;
  EXPECT_EQ(SampleCarLightGrid(&empty, 0.5f, 0.5f, &s), 0);
  // Two cells: halfway between them.
  uint8_t two8[16] = {127, 127, 254, 0, 0, 0, 0, 0, 127, 127, 254, 255, 100, 0, 0, 0};
  uint8_t two4[8] = {0, 0, 0, 0, 200, 0, 0, 0};
  CarLightGrid pair = {2, 1, two8, two4};
  ASSERT_EQ(SampleCarLightGrid(&pair, 0.25f, 0.0f, &s), 1);
  EXPECT_NEAR(s.shade, 5.0f, 1e-4f);
  EXPECT_NEAR(s.sun[0], 100.0f, 1e-3f);
}

TEST_F(CarDrawTest, TheGridIsThePathsMapForTheLightScheme) {
  TrackPath path;
  path.lightMapCount = 2;
  path.lightMaps = new GridTable[2];
  GridTable& map = path.lightMaps[1];
  map.width = 2;
  map.height = 1;
  map.values = new uint32_t[2];
  map.cells = new uint8_t[2][8]();
  const uint8_t sun[4] = {10, 20, 30, 0};   // the words' bytes as the file holds them
  memcpy(&map.values[0], sun, 4);
  memcpy(&map.values[1], sun, 4);
  CarLightGrid grid;
  ASSERT_EQ(CarLightGridOf(&path, 1, &grid), 1);
  EXPECT_EQ(grid.width, 2);
  EXPECT_EQ(grid.height, 1);
  CarLightSample sample;
  ASSERT_EQ(SampleCarLightGrid(&grid, 0.3f, 0.0f, &sample), 1);
  EXPECT_NEAR(sample.sun[0], 10.0f, 1e-4f);
  EXPECT_NEAR(sample.sun[2], 30.0f, 1e-4f);
  // No grid: a scheme the path has no map for, an empty map, no path.
  for (int scheme : {-1, 0, 2}) EXPECT_EQ(CarLightGridOf(&path, scheme, &grid), 0) << scheme;
  EXPECT_EQ(CarLightGridOf(nullptr, 0, &grid), 0);
}

TEST_F(CarDrawTest, DiscTableHoldsTheEighthTurns) {
  InitDiscSinCos();
  EXPECT_EQ(DiscCos[7], 65536);
  EXPECT_EQ(DiscSin[7], 0);
  EXPECT_EQ(DiscSin[1], 65536);   // a quarter turn
  EXPECT_NEAR(DiscCos[0], 46341, 1);
}

}  // namespace
