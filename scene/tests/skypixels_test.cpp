// The sky, smoke and made textures on a real OpenGL device (SDL's offscreen
// driver, Mesa): the dome over a polar test picture, the lower half of
// "Screen Clear" 0, a particle's fade near the camera, and the made
// textures after a device reset.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/window.h"
#include "graphics/frameclear.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "scene/particles.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "graphics/view.h"
#include "platform/drawwindow.h"
#include "platform/graphicsdevice.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/testutil.h"

namespace {

constexpr int W = 256, H = 192;

Fixed M(float metres) { return MetresToFixed(metres); }

// Pixels are laid out as 0xAARRGGBB, so 0x6496C8 splits into red 100, green 150 and blue 200.
int Red(uint32_t p) { return (int)((p >> 16) & 255); }
int Green(uint32_t p) { return (int)((p >> 8) & 255); }
int Blue(uint32_t p) { return (int)(p & 255); }

// Gives each test a hidden 256 x 192 device, a level camera 1 m up and a scene already begun.
// Pixels ends that scene, so a test that wants a second picture has to call BeginScene again
// first.
class SkyPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    InitNamedColours();
    BuildTrigTables();
    UseFreshRealGraphics();
    SetConfigDefaults();
    Config.lagPrevent = 0;
    ASSERT_TRUE(OpenHiddenDevice(&window, {.width = W, .height = H, .useHaze = 0, .renderSize = true}));
    ASSERT_EQ(CreateSpecialTextures(), 1);
    FovTangent = 2.0f;
    const float sun[3] = {0, 0, 1};
    // The direction vector points against the line of sight: {0, -65536, 0} looks along +y, with
    // 65536 standing for 1.0.
    CreateView(&view, {0, 0, M(1)}, {0, -65536, 0}, 1.0f, 1.0f, sun);
    SetColour(&view.skyHigh, 0, 0, 0);
    UpdateViewAxes();
    RenderEngine::BeginScene();
    SkipDrawing = 0;
    FrameCleared = 0;
  }
  void TearDown() override {
    // The view globals reach the fixture's own view, since UpdateViewAxes picks up changes to it
    // without an argument, so they are reset before that object goes away.
    ResetViewGlobals();
    CloseHiddenDevice(window);
  }
  std::vector<uint32_t> Pixels() {
    RenderEngine::EndScene();
    std::vector<uint32_t> out((size_t)W * H);
    EngineDevice->ReadPixels(0, 0, W, H, out.data());
    return out;
  }
  uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[(size_t)y * W + x]; }
  // A polar test picture: red in the middle, green near its rim (the
  // horizon), blue between.
  Material* PolarPicture() {
    const int side = 64;
    std::vector<uint8_t> rgba((size_t)side * side * 4);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        // Half a texel is added to measure from texel centres, and t is the distance from the
        // picture's middle in picture widths. Texel (32, 32) gives about 0.011 and is red; texel
        // (60, 32) gives about 0.445 and is green.
        float dx = ((float)x + 0.5f) / side - 0.5f, dy = ((float)y + 0.5f) / side - 0.5f;
        float t = std::sqrt(dx * dx + dy * dy);
        uint8_t* p = &rgba[((size_t)y * side + x) * 4];
        // The three conditions exclude each other and leave no gap, so a texel has exactly one
        // colour channel at 255 and a sample tells which ring it came from.
        p[0] = t < 0.12f ? 255 : 0;
        p[1] = t > 0.42f ? 255 : 0;
        p[2] = t >= 0.12f && t <= 0.42f ? 255 : 0;
        p[3] = 255;
      }
    return MaterialFromPicture("POLARTEST", side, rgba);
  }
  void* window = nullptr;
  View view;
};

TEST_F(SkyPixels, TheDomesCentreIsStraightUpAndItsRimOnTheHorizon) {
  Material* polar = PolarPicture();
  ASSERT_NE(polar->texture->texture, nullptr);
  Config.screenClear = 1;
  SkyDescription sky{polar, 0.0f, 100.0f, 100.0f, 0xFF404040u};
  DrawSkyBackground(sky);
  std::vector<uint32_t> level = Pixels();
  const int horizon = view.horizonRow;
  // Rows count from the top, so the samples at rows 93 and 99 lie just above and just below the
  // horizon at row 96.
  ASSERT_EQ(horizon, H / 2);
  uint32_t above = At(level, W / 2, horizon - 3), below = At(level, W / 2, horizon + 3);
  EXPECT_GT(Green(above), 200) << std::hex << above;
  EXPECT_LT(Blue(above), 60) << std::hex << above;
  EXPECT_EQ(below & 0xFFFFFF, 0x404040u) << std::hex << below;
  // Higher up, the part between rim and middle.
  uint32_t high = At(level, W / 2, 4);
  EXPECT_GT(Blue(high), 200) << std::hex << high;

  // Looking straight up: the picture's middle fills the screen's middle.
  view.direction = {0, 0, -65536};
  // The second picture needs the same start as the first: axes rebuilt from the new direction,
  // FrameCleared back at 0, and a new scene because Pixels ended the last one.
  UpdateViewAxes();
  FrameCleared = 0;
  RenderEngine::BeginScene();
  DrawSkyBackground(sky);
  std::vector<uint32_t> up = Pixels();
  uint32_t middle = At(up, W / 2, H / 2);
  EXPECT_GT(Red(middle), 200) << std::hex << middle;
  EXPECT_LT(Green(middle) + Blue(middle), 60) << std::hex << middle;
}

TEST_F(SkyPixels, ScreenClearZeroPaintsTheLowerHalfInTheClearColour) {
  // Magenta is neither of the expected colours, so a pixel that DrawSkyBackground leaves unpainted
  // is missing from the counts and fails the test.
  RenderEngine::Clear(0xFFFF00FFu, 1, 1);  // what the last frame left
  Config.screenClear = 0;
  SkyDescription sky{nullptr, 0.0f, 100.0f, 100.0f, 0xFF204060u};
  SetColour(&view.skyHigh, 100, 150, 200);
  DrawSkyBackground(sky);
  std::vector<uint32_t> p = Pixels();
  int lowerRight = 0, upperSky = 0;
  // Sampling keeps two rows clear of the horizon. Rows 98 to 189 in steps of 7 are 14 rows, and
  // 256 / 9 rounded up is 29 columns, so 406 samples must match; rows 0 to 91 give 406 for the
  // upper half too.
  for (int y = H / 2 + 2; y < H; y += 7)
    for (int x = 0; x < W; x += 9) lowerRight += (At(p, x, y) & 0xFFFFFF) == 0x204060u;
  for (int y = 0; y < H / 2 - 2; y += 7)
    for (int x = 0; x < W; x += 9) upperSky += (At(p, x, y) & 0xFFFFFF) == 0x6496C8u;
  int lowerTotal = 0, upperTotal = 0;
  for (int y = H / 2 + 2; y < H; y += 7) lowerTotal += (W + 8) / 9;
  for (int y = 0; y < H / 2 - 2; y += 7) upperTotal += (W + 8) / 9;
  EXPECT_EQ(lowerRight, lowerTotal);
  EXPECT_EQ(upperSky, upperTotal);
}

TEST_F(SkyPixels, AParticleNearTheCameraFadesIn) {
  RenderEngine::Clear(0xFF000000u, 1, 1);
  Config.smokeLod = 0.0f;
  ClearParticles();
  // At 1.5 m the factor 0.5 gives 0.5 x 255 x 255/256, about 127, and at 1.25 m about 63. At 3 m
  // the factor is held at 1, giving 254, and at 0.9 m it is held at 0.
  struct Case {
    float distance;
    int opacity;
  } cases[] = {{1.5f, 127}, {1.25f, 63}, {3.0f, 254}, {0.9f, 0}};
  for (const Case& c : cases) {
    RenderEngine::BeginScene();
    RenderEngine::Clear(0xFF000000u, 1, 1);
    ClearParticles();
    // In front of the camera (which looks along +y from 1 m up).
    AddParticle({0, M(c.distance), M(1)}, {0, 0, 0}, M(0.05f), M(0.05f), {255, 255, 255, 255}, 1000);
    DrawParticles();
    std::vector<uint32_t> p = Pixels();
    uint32_t middle = At(p, W / 2, H / 2);
    // 255 - 96 x 0 at most, times (z - 1 m) between 1 m and 2 m, times 255/256.
    EXPECT_NEAR(Red(middle), c.opacity, 2) << c.distance;
    EXPECT_EQ(Red(middle), Blue(middle));
  }
}

TEST_F(SkyPixels, AfterAResetEveryMadeTextureIsMadeAgainAndTheTargetsCleared) {
  ASSERT_NE(MirrorTexture, nullptr);
  // The mirror is made red and one clock green, so the black and white found after the reset
  // cannot be left over from before.
  ClearMirrorTexture(0xFFFF0000u);
  RenderEngine::BeginRenderToTexture(ClockTextures[1], 0);
  RenderEngine::Clear(0xFF00FF00u, 0, 1);
  RenderEngine::EndRenderToTexture();
  // The device is lost and then made recoverable before CheckDevice runs, which must return 0 and
  // leave the device usable for the texture checks.
  EngineDevice->SimulateLoss(1);
  EngineDevice->SimulateLoss(0);
  EXPECT_EQ(RenderEngine::CheckDevice(), 0);
  EXPECT_EQ(EngineDevice->TestCooperativeLevel(), GFX_OK);
  for (Material* m : {PlainWhiteMaterial, PlainBlackMaterial, MirrorMaterial, ClockMaterials[0], ClockMaterials[1],
                      ClockMaterials[2], DefaultSkyMaterial}) {
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->texture->texture, nullptr);
  }
  ASSERT_NE(DefaultEnvironmentMap, nullptr);
  EXPECT_NE(DefaultEnvironmentMap->texture, nullptr);
  // ReadPixels reads the bound render target, so the texture is bound around the read. One pixel
  // is taken as a sample, with its alpha masked off.
  auto targetPixel = [](Texture* t) {
    uint32_t p = 0;
    RenderEngine::BeginRenderToTexture(t, 0);
    EngineDevice->ReadPixels(3, 3, 1, 1, &p);
    RenderEngine::EndRenderToTexture();
    return p & 0xFFFFFF;
  };
  EXPECT_EQ(targetPixel(MirrorTexture), 0x000000u);
  EXPECT_EQ(targetPixel(ClockTextures[0]), 0x000000u);
  EXPECT_EQ(targetPixel(ClockTextures[1]), 0xFFFFFFu);
  EXPECT_EQ(targetPixel(ClockTextures[2]), 0xFFFFFFu);
}

TEST_F(SkyPixels, LagPreventWaitsOnTheOtherTargetEveryFrame) {
  for (int mode : {1, 2}) {
    Config.lagPrevent = mode;
    // What is checked is that SkipDrawing stays 0 over three frames in a row in each mode; the
    // length of any wait is not measured.
    for (int frame = 0; frame < 3; ++frame) {
      FrameCleared = 0;
      RenderEngine::BeginScene();
      ClearFrame();
      EXPECT_EQ(SkipDrawing, 0);
      RenderEngine::EndScene();
    }
  }
  // A read-only lock of a render target gives its pixels.
  Texture* t = nullptr;
  ASSERT_EQ(LoadBlankTexture("LOCKTEST", 2, 2, FMT_R5G6B5, &t, 1, 1, 0), 0);
  RenderEngine::BeginRenderToTexture(t, 0);
  RenderEngine::Clear(0xFF0000FFu, 0, 1);
  RenderEngine::EndRenderToTexture();
  void* bits = nullptr;
  int pitch = 0;
  EXPECT_NE(t->texture->LockRect(0, 0, &bits, &pitch, 0), GFX_OK);
  ASSERT_EQ(t->texture->LockRect(0, 0, &bits, &pitch, LOCK_READONLY), GFX_OK);
  // In 5-6-5 format blue takes the low five bits, so full blue, 255, becomes 31 or 0x001F.
  EXPECT_EQ(((uint16_t*)bits)[0], 0x001F);
  EXPECT_EQ(t->texture->UnlockRect(0, 0), GFX_OK);
}

}  // namespace
