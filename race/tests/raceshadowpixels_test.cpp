// A car's shadow in a race drawn on offscreen OpenGL: the shadow texture the
// race view makes for the car holds the track's ambient colour where the car
// covers it, and white around it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "graphics/carshadows.h"
#include "graphics/frameclear.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "graphics/view.h"
#include "race/raceview.h"
#include "race/tests/racetest.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/racerig.h"
#include "world/lightmap.h"

namespace {

class RaceShadowPixels : public RaceTest {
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

TEST_F(RaceShadowPixels, TheShadowUnderACarHasTheTracksAmbientColour) {
  Config.shadowMode = 2;
  ShadowTextureSize = 64;
  RaceRig rig(1, 1);
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  SkipDrawing = 0;
  View camera;
  const float light[3] = {0.0f, 0.5f, 1.0f};
  CreateView(&camera, ZeroVector, FixedVector{0, 65536, 0}, 1.0f, 1000.0f, light);
  PushBackgroundMode(2);
  RaceView::SetViewType(view, 0);   // the chase camera: the car seen from outside
  for (int i = 0; i < 40; ++i) rig.Frame(10);
  ASSERT_NE(CurrentView, nullptr);
  CurrentView->skyHigh = {90, 110, 150, 0};   // the light scheme's ambient colour
  for (int i = 0; i < 3; ++i) rig.Frame(10);

  ASSERT_EQ(ShadowsGivenUp, 0);
  ASSERT_GE(ShadowCount, 1);
  Texture* t = ShadowTexture(0);
  ASSERT_NE(t, nullptr);
  const int w = t->width, h = t->height;
  ASSERT_EQ(w, 64);
  std::vector<uint32_t> texels((size_t)w * h);
  RenderEngine::BeginRenderToTexture(t, 0);
  EngineDevice->ReadPixels(0, 0, w, h, texels.data());
  RenderEngine::EndRenderToTexture();

  auto channel = [](uint32_t p, int shift) { return (int)((p >> shift) & 255); };
  auto near = [&](uint32_t p, int r, int g, int b) {
    return abs(channel(p, 16) - r) <= 3 && abs(channel(p, 8) - g) <= 3 && abs(channel(p, 0) - b) <= 3;
  };
  int shadow = 0, white = 0, darker = 0;
  for (uint32_t p : texels) {
    shadow += near(p, 90, 110, 150);
    white += near(p, 255, 255, 255);
    // Nothing is darker than the shadow's own colour (black was the fault).
    darker += channel(p, 16) < 87 || channel(p, 8) < 107 || channel(p, 0) < 147;
  }
  EXPECT_GT(shadow, 100);
  EXPECT_GT(white, 100);
  EXPECT_EQ(darker, 0);
  PopBackgroundMode();
  CurrentView = nullptr;
  SkipDrawing = 1;
}

}  // namespace
