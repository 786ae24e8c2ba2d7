// The frame clear on the recording backend: the background mode stack, one
// clear a frame, the menu picture's cut, the sky dome, the GPU sync's locks
// and a lost device.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "graphics/frameclear.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "graphics/view.h"
#include "platform/recordinggraphics.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/testutil.h"

namespace {

TEST(BackgroundModeStackTest, FifteenModesAtMostAndTheMenuPictureStaysOnTop) {
  BackgroundModeStack = {};
  EXPECT_EQ(TopBackgroundMode(), 0);
  PopBackgroundMode();  // empty: nothing
  EXPECT_EQ(BackgroundModeStack.depth, 0);
  for (int i = 0; i < 15; ++i) PushBackgroundMode(i + 2);
  PushBackgroundMode(99);
  EXPECT_EQ(BackgroundModeStack.depth, 15);
  EXPECT_EQ(TopBackgroundMode(), 16);

  BackgroundModeStack = {};
  PushBackgroundMode(1);
  PushBackgroundModeBelowTop(4);
  EXPECT_EQ(BackgroundModeStack.depth, 2);
  EXPECT_EQ(BackgroundModeStack.modes[0], 4);
  EXPECT_EQ(TopBackgroundMode(), 1);
  PopBackgroundModeBelowTop();
  EXPECT_EQ(BackgroundModeStack.depth, 1);
  EXPECT_EQ(TopBackgroundMode(), 1);

  // A full stack with the picture on top takes nothing below it: the 1 stays.
  BackgroundModeStack = {};
  for (int i = 0; i < 14; ++i) PushBackgroundMode(2);
  PushBackgroundMode(1);
  PushBackgroundModeBelowTop(4);
  EXPECT_EQ(BackgroundModeStack.depth, 15);
  EXPECT_EQ(TopBackgroundMode(), 1);
  EXPECT_EQ(BackgroundModeStack.modes[13], 2);

  BackgroundModeStack = {};
  PushBackgroundMode(4);
  PushBackgroundModeBelowTop(7);
  EXPECT_EQ(TopBackgroundMode(), 7);
  PopBackgroundModeBelowTop();
  EXPECT_EQ(TopBackgroundMode(), 4);
}

class FrameClearTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshRecordingGraphics();
    SetConfigDefaults();
    BuildTrigTables();
    ASSERT_TRUE(StartWindowlessDevice());
    BackgroundModeStack = {};
    RenderWidth = ScreenWidth = 800;
    RenderHeight = ScreenHeight = 600;
    FovTangent = 2.0f;
    const float sun[3] = {0, 0, 1};
    CreateView(&view, {0, 0, 0}, {0, -65536, 0}, 1.0f, 1.0f, sun);
    SetColour(&view.skyHigh, 10, 20, 30);
    UpdateViewAxes();
    SkipDrawing = 0;
    FrameCleared = 0;
    SysRecordedCalls().clear();
    SysRecordedDraws().clear();
  }
  void TearDown() override {
    MenuPicture = nullptr;
    MenuPictureShades.known = 0;
    ResetViewGlobals();
    CloseRecordingDevice();
    WideView = 0;
  }
  std::vector<RecordedCall> Calls(RecordedOp op) {
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : SysRecordedCalls())
      if (c.op == op) out.push_back(c);
    return out;
  }
  // Clears of the frame, not the GPU sync's opaque red of its tiny target.
  std::vector<RecordedCall> FrameClears() {
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : Calls(REC_CLEAR))
      if (c.b != 0xFFFF0000u) out.push_back(c);
    return out;
  }
  // The v of the menu picture's top and bottom rows, and its left and right pixels.
  void MenuPictureCut(float* top, float* bottom, float* left, float* right) {
    Texture* t = nullptr;
    ASSERT_EQ(LoadBlankTexture("bkg_test.jpg", 4, 4, FMT_X8R8G8B8, &t, 0, 1, 0), 0);
    MenuPicture = CreateMaterial(t, 0, 0, 1, 0, nullptr);
    FrameCleared = 0;
    SysRecordedDraws().clear();
    ClearFrameWithBackground();
    ASSERT_EQ(SysRecordedDraws().size(), 1u);
    const RecordedDraw& d = SysRecordedDraws()[0];
    *top = 2, *bottom = -1, *left = 1e9f, *right = -1e9f;
    for (size_t i = 0; i + 28 <= d.vertices.size(); i += 28) {
      float x, v;
      memcpy(&x, &d.vertices[i], 4);
      memcpy(&v, &d.vertices[i + 24], 4);
      *top = std::min(*top, v);
      *bottom = std::max(*bottom, v);
      *left = std::min(*left, x);
      *right = std::max(*right, x);
    }
  }
  TempFolder folder;
  View view;
};

TEST_F(FrameClearTest, TwoClearsInOneFrameClearOnce) {
  ClearFrame();
  ClearFrameWithBackground();
  ClearFrame();
  EXPECT_EQ(FrameClears().size(), 1u);
  FrameCleared = 0;
  PushBackgroundMode(4);
  ClearFrameWithBackground();
  std::vector<RecordedCall> clears = FrameClears();
  ASSERT_EQ(clears.size(), 2u);
  EXPECT_EQ(clears[1].b, PackColourXRGB(10, 20, 30));
  // A page that draws its own background: nothing cleared here, and its
  // sky clears the frame once it is drawn.
  FrameCleared = 0;
  PushBackgroundMode(2);
  ClearFrameWithBackground();
  EXPECT_EQ(FrameClears().size(), 2u);
  EXPECT_EQ(FrameCleared, 0);
  SkyDescription sky = {};
  sky.clearColour = 0xFF112233u;
  sky.radius = 100.0f;
  sky.height = 50.0f;
  DrawSkyBackground(sky);
  ASSERT_EQ(FrameClears().size(), 3u);
  EXPECT_EQ(FrameClears()[2].b, 0xFF112233u);
  EXPECT_EQ(FrameCleared, 1);
}

TEST_F(FrameClearTest, TheMenuPictureKeepsItsAspectCutAtTopAndBottom) {
  float top, bottom, left, right;
  MenuPictureCut(&top, &bottom, &left, &right);
  EXPECT_FLOAT_EQ(top, 0.125f);
  EXPECT_FLOAT_EQ(bottom, 0.875f);
  RenderWidth = ScreenWidth = 1280;
  RenderHeight = ScreenHeight = 800;
  MenuPictureCut(&top, &bottom, &left, &right);
  EXPECT_FLOAT_EQ(top, 0.1875f);
  EXPECT_FLOAT_EQ(bottom, 0.8125f);
  // Three screens: the middle one shows it as a 4:3 screen does.
  RenderWidth = ScreenWidth = 3072;
  RenderHeight = ScreenHeight = 768;
  WideView = 1;
  MenuPictureCut(&top, &bottom, &left, &right);
  EXPECT_FLOAT_EQ(top, 0.125f);
  EXPECT_FLOAT_EQ(bottom, 0.875f);
  EXPECT_NEAR(left, 1024.0f, 0.5f);
  EXPECT_NEAR(right, 2048.0f, 0.5f);
  // Hidden by the car selection: only the clear.
  MenuPictureHidden = 1;
  FrameCleared = 0;
  SysRecordedDraws().clear();
  ClearFrameWithBackground();
  EXPECT_TRUE(SysRecordedDraws().empty());
  MenuPictureHidden = 0;
}

// What lies behind a text on the menus: the shades of the picture's part
// that the screen shows there, cut as the picture is; black where no
// picture is drawn; not known over another background or while the
// picture's shades are not.
TEST_F(FrameClearTest, WhatLiesBehindATextIsThePictureItsPlaceShows) {
  // Light in the picture's top half, dark in its bottom half, one lighter
  // texel in the dark half's first cell.
  constexpr int SIDE = 64;
  std::vector<uint8_t> rgba((size_t)SIDE * SIDE * 4, 255);
  for (int y = SIDE / 2; y < SIDE; ++y)
    for (int x = 0; x < SIDE; ++x) memset(&rgba[((size_t)y * SIDE + x) * 4], 30, 3);
  memset(&rgba[((size_t)(SIDE / 2) * SIDE) * 4], 128, 3);
  MeasureMenuPictureShades(rgba.data(), SIDE, SIDE, &MenuPictureShades);
  Texture* t = nullptr;
  ASSERT_EQ(LoadBlankTexture("bkg_test.jpg", 4, 4, FMT_X8R8G8B8, &t, 0, 1, 0), 0);
  MenuPicture = CreateMaterial(t, 0, 0, 1, 0, nullptr);
  const float dark = RelativeLuminance(30, 30, 30), grey = RelativeLuminance(128, 128, 128);

  struct Case {
    float y1, y2, darkest, lightest;
  } cases[] = {
      {-0.9f, -0.8f, 1.0f, 1.0f},   // the picture's top: 0.125 of it lies above the 4:3 screen
      {-0.3f, -0.2f, 1.0f, 1.0f},   // still light: the screen's middle is the picture's
      {0.8f, 0.9f, dark, dark},
      {-0.1f, 0.1f, dark, 1.0f},
  };
  for (const Case& c : cases) {
    float darkest = -1, lightest = -1;
    ASSERT_EQ(MenuBackdropShades(0.1f, c.y1, 0.3f, c.y2, &darkest, &lightest), 1) << c.y1;
    EXPECT_FLOAT_EQ(darkest, c.darkest) << c.y1;
    EXPECT_FLOAT_EQ(lightest, c.lightest) << c.y1;
  }
  float darkest = -1, lightest = -1;
  ASSERT_EQ(MenuBackdropShades(-1.0f, 0.05f, -0.95f, 0.1f, &darkest, &lightest), 1);
  EXPECT_FLOAT_EQ(lightest, grey);   // a single texel counts

  MenuPictureHidden = 1;
  ASSERT_EQ(MenuBackdropShades(0.1f, -0.9f, 0.3f, -0.8f, &darkest, &lightest), 1);
  EXPECT_EQ(lightest, 0.0f);
  MenuPictureHidden = 0;
  PushBackgroundMode(4);
  EXPECT_EQ(MenuBackdropShades(0.1f, -0.9f, 0.3f, -0.8f, &darkest, &lightest), 0);
  PopBackgroundMode();
  MenuPictureShades.known = 0;
  EXPECT_EQ(MenuBackdropShades(0.1f, -0.9f, 0.3f, -0.8f, &darkest, &lightest), 0);
}

TEST_F(FrameClearTest, ADomeHas257VerticesAnd480Triangles) {
  Config.screenClear = 1;
  SkyDescription sky{nullptr, 0.5f, 1000.0f, 500.0f, 0xFF112233u};
  DrawSkyBackground(sky);
  std::vector<RecordedCall> draws = Calls(REC_DRAW_INDEXED);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].b, 257u);
  EXPECT_EQ(draws[0].d, 480u);
  std::vector<RecordedCall> clears = FrameClears();
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(clears[0].b, 0xFF112233u);
  // Already cleared: nothing more.
  DrawSkyBackground(sky);
  EXPECT_EQ(Calls(REC_DRAW_INDEXED).size(), 1u);

  // "Screen Clear" 0: no clear, the mirrored lower dome in the clear colour.
  Config.screenClear = 0;
  FrameCleared = 0;
  SysRecordedCalls().clear();
  SysRecordedDraws().clear();
  DrawSkyBackground(sky);
  EXPECT_EQ(FrameClears().size(), 0u);
  ASSERT_EQ(SysRecordedDraws().size(), 2u);
  const RecordedDraw& lower = SysRecordedDraws()[1];
  EXPECT_EQ(lower.triangleCount, 480);
  uint32_t colour;
  memcpy(&colour, &lower.vertices[12], 4);
  EXPECT_EQ(colour, 0xFF112233u);

  // "Screen Clear" 2: the view's sky colour and no dome.
  Config.screenClear = 2;
  FrameCleared = 0;
  SysRecordedCalls().clear();
  DrawSkyBackground(sky);
  EXPECT_EQ(SysCountRecorded(REC_DRAW_INDEXED), 0);
  ASSERT_EQ(FrameClears().size(), 1u);
  EXPECT_EQ(FrameClears()[0].b, PackColourXRGB(10, 20, 30));
}

TEST_F(FrameClearTest, LagPreventLocksTheOtherBlockSurfReadOnly) {
  struct Case {
    int setting;
    uint32_t flags;  // 0: no lock
  } cases[] = {{0, 0}, {2, LOCK_READONLY}, {1, LOCK_READONLY | LOCK_NOSYSLOCK}, {3, LOCK_READONLY | LOCK_NOSYSLOCK}};
  for (const Case& c : cases) {
    Config.lagPrevent = c.setting;
    SysRecordedCalls().clear();
    std::vector<uint32_t> locked;
    for (int frame = 0; frame < 4; ++frame) {
      FrameCleared = 0;
      ClearFrame();
    }
    for (const RecordedCall& call : Calls(REC_LOCK_TEXTURE)) {
      EXPECT_EQ(call.a, c.flags) << c.setting;
      EXPECT_TRUE(call.d & USAGE_RENDERTARGET);
      locked.push_back(call.c);
    }
    if (c.flags == 0) {
      EXPECT_TRUE(locked.empty());
      EXPECT_EQ(Calls(REC_SET_RENDER_TARGET).size(), 0u);
      continue;
    }
    ASSERT_EQ(locked.size(), 4u) << c.setting;
    EXPECT_NE(locked[0], locked[1]);
    EXPECT_EQ(locked[0], locked[2]);
    EXPECT_EQ(locked[1], locked[3]);
    // Each frame draws into one target and back.
    EXPECT_EQ(Calls(REC_SET_RENDER_TARGET).size(), 8u);
  }
}

TEST_F(FrameClearTest, ALostDeviceSetsSkipDrawing) {
  EngineDevice->SimulateLoss(1);
  ClearFrame();
  EXPECT_EQ(SkipDrawing, 1);
  EXPECT_EQ(FrameClears().size(), 0u);
  EXPECT_EQ(FrameCleared, 1);
}

}  // namespace
