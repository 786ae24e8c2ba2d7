// The car detail factor in a race drawn on offscreen OpenGL: from the driver's
// seat of the last car on the grid the others fill the view, so the factor
// falls below 1 as far as "Dynamic Lod " lets it, and stays 1 in an outside
// view or with the slider at 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "graphics/renderengine.h"
#include "race/raceview.h"
#include "world/lightmap.h"
#include "graphics/view.h"
#include "graphics/frameclear.h"
#include "vehicle/car.h"
#include "race/tests/racetest.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/racerig.h"

namespace {

class RaceDetail : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    UseFreshRealGraphics();
    ASSERT_TRUE(OpenHiddenDevice(&window_, {.width = 320, .height = 240, .renderSize = true}));
  }
  void TearDown() override {
    DestroyWorldLightMap();   // its textures are the device's
    CloseHiddenDevice(window_);
    RaceTest::TearDown();
  }
  void* window_ = nullptr;
};

// The factor a steady count settles at.
float SettledFactor(int count, float slider) {
  float d = fminf(1.0f, (float)(count - 4) * 0.010869565f);
  float b = fminf(1.0f, 1.0f - d * slider);
  b *= b;
  return b < 0.1f ? 0.1f : b;
}

TEST_F(RaceDetail, ManyCarsInViewLowerTheFactorAsTheSliderSays) {
  RaceRig rig(12, 1, 4.0f);
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  SkipDrawing = 0;
  // The program's camera and the race's background, as start-up and the
  // race's loading leave them.
  View camera;
  const float light[3] = {0.0f, 0.5f, 1.0f};
  CreateView(&camera, ZeroVector, FixedVector{0, 65536, 0}, 1.0f, 1000.0f, light);
  PushBackgroundMode(2);
  Car* last = rig.session()->slots[11].car;
  ASSERT_NE(last, nullptr);
  RaceView::SetViewedCar(view, last);
  RaceView::SetViewType(view, 3);
  for (int i = 0; i < 80; ++i) rig.Frame(10);   // past the start hold
  ASSERT_EQ(view->ViewedCar, last);

  struct {
    int viewType;
    float slider;
    bool lowered;
  } cases[] = {{3, 1.0f, true}, {3, 0.25f, true}, {3, 0.0f, false}, {1, 1.0f, false}};
  float lowest = 1.0f;
  for (const auto& c : cases) {
    RaceView::SetViewType(view, c.viewType);
    Config.dynamicLod = c.slider;
    for (int i = 0; i < 40; ++i) rig.Frame(10);
    SCOPED_TRACE(testing::Message() << "view " << c.viewType << " slider " << c.slider);
    if (c.lowered) {
      // The eleven cars ahead are drawn: the count is more than one car's.
      EXPECT_GE(DetailDrawCount, 11);
      EXPECT_LT(DetailFactor, 0.99f);
      EXPECT_NEAR(DetailFactor, SettledFactor(DetailDrawCount, c.slider), 0.01f);
      if (c.slider == 1.0f) lowest = DetailFactor;
      else EXPECT_GT(DetailFactor, lowest);   // a lower slider keeps more detail
    } else {
      EXPECT_FLOAT_EQ(DetailFactor, 1.0f);
    }
  }
  PopBackgroundMode();
  CurrentView = nullptr;
  SkipDrawing = 1;
}

// The last frame of a race is cleared, not what the back buffer held.
TEST_F(RaceDetail, TheRaceEndsOnAClearedFrame) {
  RaceRig rig(1, 1);
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  for (int i = 0; i < 5; ++i) rig.Frame(10);
  SkipDrawing = 0;
  RenderEngine::BeginScene();
  RenderEngine::Clear(0xFFFF0000u, 1, 1);
  view->Running = 0;
  rig.Frame(10);
  ASSERT_EQ(CurrentRaceView, nullptr);
  RenderEngine::EndScene();
  std::vector<uint32_t> pixels(320 * 240);
  EngineDevice->ReadPixels(0, 0, 320, 240, pixels.data());
  int red = 0;
  for (uint32_t p : pixels) red += ((p >> 16) & 255) > 128;
  EXPECT_EQ(red, 0);
  SkipDrawing = 1;
}

}  // namespace
