// The on-screen dials (the chase view's, and the in-car views' with the
// clocks on the screen) at 1024 x 768 on offscreen OpenGL: their numbers
// stand tall enough to read, apart from each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "graphics/madetextures.h"
#include "graphics/renderengine.h"
#include "platform/graphicsdevice.h"
#include "race/customview.h"
#include "race/dial.h"
#include "race/racecamera.h"
#include "race/raceinterface.h"
#include "race/raceview.h"
#include "vehicle/car.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/kitfont.h"
#include "tools/testing/pixelcheck.h"

namespace {

constexpr int W = 1024, H = 768;

class DialPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadKitFont());
    InitNamedColours();
    UseFreshRealGraphics();
    SetConfigDefaults();
    ASSERT_TRUE(OpenHiddenDevice(&window_, {.width = W, .height = H, .renderSize = true}));
    ASSERT_EQ(CreateSpecialTextures(), 1);
  }
  void TearDown() override {
    CloseHiddenDevice(window_);
    FreeFont();
    SetConfigDefaults();
  }
  void* window_ = nullptr;
};

// The rows of the frame inside the box, first to last, that hold a pixel of
// the text's green.
int InkedRows(const std::vector<uint32_t>& pixels, const ScreenFrame& f, float x1, float y1, float x2, float y2) {
  int first = -1, last = -1;
  for (int y = f.Py(y1); y < f.Py(y2); ++y)
    for (int x = f.Px(x1); x < f.Px(x2); ++x)
      if (const uint32_t p = pixels[(size_t)y * W + x]; ((p >> 8) & 255) > 80 && ((p >> 16) & 255) + 40 < ((p >> 8) & 255)) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return first < 0 ? 0 : last - first + 1;
}

// The engine-speed, speed and fuel dials as the race interface places them
// on the screen, with their sizes there; the ticks red (every division from
// 0 on), so that the numbers alone are in the text colour. Each number's
// digits stand at least the least height in pixels, and no number lies
// over another.
TEST_F(DialPixels, TheScreenDialsNumbersAreReadable) {
  const uint8_t text[3] = {0, 255, 0};
  memcpy(Config.clockText, text, 3);
  auto view = std::make_unique<RaceView>();
  InitRaceViewDials(view.get());
  const float r = (float)W / (float)H, e = 1.0f;
  struct Placed {
    Dial* dial;
    float x, y, rx, ry, size, thickness;
    int type, fullScale;
  } placed[] = {
      {&view->Dials[1], -0.8f, e - 0.25f, 0.1f, 0.1f * r, 0.8f, 1.0f, DIAL_HALF_STEPS, 8},
      {&view->Dials[0], 0.8f, e - 0.25f, 0.1f, 0.1f * r, 0.8f, 1.0f, DIAL_FOURTH_LABELS, 180},
      {&view->Dials[0], 0.8f, e - 0.25f, 0.1f, 0.1f * r, 0.6f, 1.0f, DIAL_FOURTH_LABELS, 180},   // km/h
      {&view->Dials[5], -0.94f, e - 0.4f, 0.06f, 0.06f * r, 0.38f, 2.0f, DIAL_TENTHS, 10},
  };
  for (const Placed& p : placed) {
    Dial& d = *p.dial;
    d.x = p.x;
    d.y = p.y;
    d.radiusX = p.rx;
    d.radiusY = p.ry;
    d.type = (uint8_t)p.type;
    d.fullScale = p.fullScale;
    d.majorStep = p.type == DIAL_FOURTH_LABELS ? 5 : 1;
    d.redValue = 0;
    d.value = -1.0f;
    d.label = nullptr;
    RenderEngine::BeginScene();
    RenderEngine::Clear(0xFF000000u, 1, 1);
    RenderEngine::SetRenderState(RS_ZENABLE, 0);
    RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 1);
    d.Draw(p.size, p.thickness, 0);
    RenderEngine::EndScene();
    std::vector<uint32_t> pixels((size_t)W * H);
    EngineDevice->ReadPixels(0, 0, W, H, pixels.data());
    const ScreenFrame frame{pixels, W, H};

    struct Box {
      float x1, y1, x2, y2;
    };
    std::vector<Box> boxes;
    int least = 1 << 30;
    for (int i = 0; i <= DialDivisions(d); ++i) {
      float x, y, w, line;
      if (!DialLabelPlace(d, i, p.size, p.thickness, &x, &y, &w, &line)) continue;
      // A narrow glyph ("1") may stand past its advance: a quarter line
      // either side is looked at too.
      const int rows = InkedRows(pixels, frame, x - line / 4, y, x + w + line / 4, y + line);
      least = std::min(least, rows);
      for (const Box& b : boxes)
        EXPECT_TRUE(x >= b.x2 || x + w <= b.x1 || y >= b.y2 || y + line <= b.y1)
            << "size " << p.size << ": label " << i << " over another";
      boxes.push_back({x, y, x + w, y + line});
    }
    ASSERT_FALSE(boxes.empty());
    EXPECT_GE(least, 11) << "size " << p.size << ": the numbers' digits";
    if (HasFailure()) WritePpm(std::string(ZVR_BINARY_DIR) + "/dial_pixels_" + std::to_string(&p - placed) + ".ppm", pixels, W, H);
  }
}

// The in-car view of the car's own custom view with its clocks on the
// screen (the view over the bonnet) draws the engine-speed and speed dials
// where the test above measures them, at the sizes it measures.
TEST_F(DialPixels, TheBonnetViewDrawsTheMeasuredDials) {
  auto view = std::make_unique<RaceView>();
  auto car = std::make_unique<Car>();
  car->orientation.m[0] = car->orientation.m[4] = car->orientation.m[8] = 1.0f;
  view->ViewedCar = car.get();
  InitRaceViewDials(view.get());
  SetCustomViewDefaults();
  CustomView.clocks = CUSTOM_CLOCKS_VIRTUAL;
  ViewType = VIEW_CUSTOM;
  ShowInterface = 1;
  Config.showNames = 0;
  Config.digitalSpeedo = 0;
  RenderEngine::BeginScene();
  RenderEngine::Clear(0xFF000000u, 1, 1);
  DrawRaceInterface(view.get());
  RenderEngine::EndScene();
  const float r = (float)W / (float)H;
  const Dial& rpm = view->Dials[1];
  const Dial& speed = view->Dials[0];
  EXPECT_FLOAT_EQ(rpm.x, -0.8f);
  EXPECT_FLOAT_EQ(speed.x, 0.8f);
  EXPECT_NEAR(rpm.y, speed.y, 1e-6);
  EXPECT_GE(rpm.y, 0.7f);   // near the foot of the screen, as measured at 0.75
  for (const Dial* d : {&rpm, &speed}) {
    EXPECT_FLOAT_EQ(d->radiusX, 0.1f);
    EXPECT_FLOAT_EQ(d->radiusY, 0.1f * r);
  }
  EXPECT_EQ(rpm.type, DIAL_HALF_STEPS);
  EXPECT_EQ(speed.type, DIAL_FOURTH_LABELS);
  view->ViewedCar = nullptr;
  ViewType = 0;
  SetCustomViewDefaults();
}

}  // namespace
