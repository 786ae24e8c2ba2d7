// The cockpit instruments on offscreen OpenGL: the engine-speed needle drawn
// into the car model's clock texture points at the car's engine speed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "graphics/madetextures.h"
#include "graphics/objectmodel.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "race/raceinterface.h"
#include "race/racecamera.h"
#include "race/raceview.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/kitfont.h"
#include "tools/testing/testutil.h"
#include "vehicle/car.h"

namespace {

constexpr float PI_F = 3.14159265358979f;

class CockpitPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadKitFont());
    InitNamedColours();
    UseFreshRealGraphics();
    SetConfigDefaults();
    ASSERT_TRUE(OpenHiddenDevice(&window_, {.width = 320, .height = 240, .renderSize = true}));
    ASSERT_EQ(CreateSpecialTextures(), 1);
    ASSERT_NE(ClockTextures[0], nullptr);
  }
  void TearDown() override {
    CloseHiddenDevice(window_);
    FreeFont();
  }
  TempFolder folder_;
  void* window_ = nullptr;
};

bool IsNeedle(uint32_t p) { return ((p >> 16) & 255) > 200 && ((p >> 8) & 255) < 60 && (p & 255) > 200; }

TEST_F(CockpitPixels, EngineSpeedNeedleInTheClockTexture) {
  const uint8_t text[3] = {0, 255, 0}, needle[3] = {255, 0, 255};
  memcpy(Config.clockText, text, 3);
  memcpy(Config.clockNeedle, needle, 3);
  Config.clocksInternal = 1;
  Use2xTex = 0;   // full intensity: the clock material does not double
  ViewType = 3;
  auto view = std::make_unique<RaceView>();
  auto car = std::make_unique<Car>();
  view->ViewedCar = car.get();
  InitRaceViewDials(view.get());
  ObjectNode root{};
  ModelMaterial material = {};
  strcpy(material.textureName, "s_clock");
  root.materials.items = &material;
  root.materials.count = 1;
  car->bodyModel = &root;
  car->engine.revLimit = 733.1f;   // 7 thousand rpm: a scale of 8
  const float thousands = 5.0f;
  car->engine.engineSpeed = thousands / (0.15923566f * 0.06f);

  RenderEngine::BeginScene();
  ASSERT_EQ(DrawCockpitDials(view.get()), 1);
  RenderEngine::EndScene();
  Texture* t = ClockTextures[0];
  const int w = t->width, h = t->height;
  std::vector<uint32_t> pixels((size_t)w * h);
  RenderEngine::BeginRenderToTexture(t, 0);
  EngineDevice->ReadPixels(0, 0, w, h, pixels.data());
  RenderEngine::EndRenderToTexture();

  const Dial& d = view->Dials[1];
  EXPECT_EQ(d.fullScale, 8);
  const float a = thousands / 8.0f * d.sweep + d.startAngle;
  auto at = [&](float angle, float r) {
    const float x = d.x + r * cosf(angle), y = d.y - r * sinf(angle);
    const int px = (int)((x + 1.0f) * 0.5f * (float)w), py = (int)((y + 1.0f) * 0.5f * (float)h);
    return pixels[(size_t)(py * w + px)];
  };
  const float r = d.radiusX * 1.36f * 0.9f * 0.6f;
  int onNeedle = 0, offNeedle = 0;
  for (float k : {0.8f, 1.0f, 1.2f}) {
    onNeedle += IsNeedle(at(a, r * k));
    offNeedle += IsNeedle(at(a + 0.5f, r * k)) + IsNeedle(at(a - 0.5f, r * k));
  }
  EXPECT_EQ(onNeedle, 3);
  EXPECT_EQ(offNeedle, 0);
  car->bodyModel = nullptr;
  view->ViewedCar = nullptr;
  root.materials.items = nullptr;
  ViewType = 0;
}

}  // namespace
