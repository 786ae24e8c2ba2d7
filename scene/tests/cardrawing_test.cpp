// A kit car drawn through Car::Draw on the recording backend: the level of
// detail and the detail load by distance and zoom, nothing beyond the last
// level, the shadow request without a light grid, the view's own light left
// as it was, and the preview giving back the view, the world and the field
// of view it borrowed.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/app.h"
#include "core/cardconfig.h"
#include "core/config.h"
#include "scene/cardraw.h"
#include "core/colours.h"
#include "graphics/enginemesh.h"
#include "graphics/madetextures.h"
#include "graphics/meshobject.h"
#include "graphics/renderengine.h"
#include "graphics/vertexlighting.h"
#include "graphics/view.h"
#include "platform/recordinggraphics.h"
#include "tools/testing/devicerig.h"
#include "vehicle/tests/carfixture.h"
#include "world/world.h"

namespace {

class CarDrawing : public KitCarTest {
 protected:
  void SetUp() override {
    KitCarTest::SetUp();
    SetConfigDefaults();
    InitNamedColours();
    ASSERT_TRUE(OpenRecordingDevice());
    InitDiscSinCos();
    ScreenScale = 1.0f;
    ScreenWidth = RenderWidth = 256;
    ScreenHeight = RenderHeight = 192;
    CarDrawCulling = 1;
    CarOverlayMode = 0;
    car_ = Read(MakeKitCarDefinition(1));
    ASSERT_NE(car_, nullptr);
    // Two levels, at 20 m and 60 m.
    ObjectNode* model = car_->bodyModel;
    ASSERT_GE(model->lodCount, 2);
    ASSERT_NE(car_->renderNodes[1], nullptr);
    model->lodCount = 2;
    model->lodDistances[0] = 20 * 65536;
    model->lodDistances[1] = 60 * 65536;
  }
  void TearDown() override {
    CurrentView = nullptr;
    CurrentWorld = nullptr;
    CarDetailLoad = 0;
    for (Car* car : cars_) car->Release();
    ResetViewGlobals();
    RenderEngine::FreeAllMeshes();
    RenderEngine::Shutdown();
    CloseRecordingDevice();
    KitCarTest::TearDown();
  }
  // The car drawn seen from outside by a camera d metres behind it with the
  // field of view given; the triangles it drew.
  int DrawAt(float d, float fovTangent) { return DrawCarAt(car_, d, fovTangent); }
  int DrawCarAt(Car* car, float d, float fovTangent) {
    FovTangent = fovTangent;
    car->position = {0, 0, 0};   // the distances exact
    const float sun[3] = {0.3f, 0.2f, 0.9f};
    CreateView(&view_, {0, MetresToFixed(-d), 0}, {0, -65536, 0}, 1.0f, 1.0f, sun);
    CurrentView = &view_;
    UpdateViewAxes();
    SysRecordedCalls().clear();
    SysRecordedDraws().clear();
    RenderEngine::BeginScene();
    car->Draw(2, nullptr);
    RenderEngine::FlushWorldBatch();
    RenderEngine::EndScene();
    int triangles = 0;
    for (const RecordedDraw& draw : SysRecordedDraws()) triangles += draw.triangleCount;
    return triangles;
  }
  Car* car_ = nullptr;
  View view_ = {};
};

TEST_F(CarDrawing, TheLevelAndTheDetailLoadFollowTheDistance) {
  struct Case {
    float d, fovTangent;
    int drawn, level, load;
  } cases[] = {
      {10.0f, 2.0f, 1, 0, 4},
      {20.0f, 2.0f, 1, 0, 4},   // exactly at the first limit: still level 0
      {40.0f, 2.0f, 1, 1, 2},
      {30.0f, 1.0f, 1, 0, 4},   // zoomed (half tangent 0.5): the level of 15 m
      {0.5f, 2.0f, 1, 0, 4},    // nearer than 1 m counts as 1 m
  };
  for (const Case& c : cases) {
    CarDetailLoad = 0;
    EXPECT_GT(DrawAt(c.d, c.fovTangent), 0) << c.d;
    EXPECT_EQ(car_->drawnThisFrame, c.drawn) << c.d;
    EXPECT_EQ(car_->lodIndex, c.level) << c.d;
    EXPECT_EQ(CarDetailLoad, c.load) << c.d;
  }
  // Beyond the last level: nothing at all.
  EXPECT_EQ(DrawAt(70.0f, 2.0f), 0);
  EXPECT_EQ(car_->drawnThisFrame, 0);
}

TEST_F(CarDrawing, WithoutALightGridOnlyTheInShadowRequestIsMade) {
  auto world = std::make_unique<World>();
  CurrentWorld = world.get();
  Config.shadowMode = 1;
  CardConfig.simpleTrack = 0;
  DrawAt(10.0f, 2.0f);
  EXPECT_TRUE(car_->inShadow);
  EXPECT_FALSE(car_->litFromAbove);
  // The last level casts none.
  DrawAt(40.0f, 2.0f);
  EXPECT_FALSE(car_->inShadow);
  EXPECT_FALSE(car_->litFromAbove);
}

TEST_F(CarDrawing, AWingIsDrawnOnlyWhereTheCarHasIt) {
  int checked = 0;
  for (int type = 0; type < 18; ++type) {
    Car* car = Read(MakeKitCarDefinition(type));
    ASSERT_NE(car, nullptr) << type;
    const MeshObject* body = car->renderNodes[0];
    ASSERT_NE(body, nullptr);
    bool hasWing = false;
    for (uint32_t i = 0; i < body->childCount; ++i) hasWing |= body->children[i]->kind == 6;
    if (!hasWing || !(car->aero[0].flags & AERO_PRESENT)) continue;
    const int with = DrawCarAt(car, 5.0f, 2.0f);
    ASSERT_EQ(car->lodIndex, 0) << type;
    car->aero[0].flags &= ~AERO_PRESENT;
    const int without = DrawCarAt(car, 5.0f, 2.0f);
    EXPECT_LT(without, with) << type;
    car->aero[0].flags |= AERO_PRESENT;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// The view's sun and sky light are the world's light scheme's, which the
// track's objects are lit with after the cars: a car drawn takes its own
// hemisphere light from the view's ground and sky colours and leaves them.
TEST_F(CarDrawing, ACarDrawnLeavesTheViewsSunAndSkyLight) {
  const float sun[3] = {0.3f, 0.2f, 0.9f};
  CreateView(&view_, {0, MetresToFixed(-10.0f), 0}, {0, -65536, 0}, 1.0f, 1.0f, sun);
  const int32_t sky[3] = {81, 101, 131}, sunLight[3] = {255, 248, 232};
  for (int c = 0; c < 3; ++c) {
    view_.skyChannels[c] = sky[c];
    view_.sunIntensity[c] = sunLight[c];
  }
  SetColour(&view_.skyHigh, 136, 169, 219);
  SetColour(&view_.ground, 100, 110, 120);
  CurrentView = &view_;
  UpdateViewAxes();
  car_->position = {0, 0, 0};
  RenderEngine::BeginScene();
  car_->Draw(2, nullptr);
  RenderEngine::FlushWorldBatch();
  RenderEngine::EndScene();
  ASSERT_EQ(car_->drawnThisFrame, 1);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(view_.skyChannels[c], sky[c]) << c;
    EXPECT_EQ(view_.sunIntensity[c], sunLight[c]) << c;
  }
  EXPECT_EQ(HemisphereGround[0], 127);   // 100 x 255 / 200
  EXPECT_EQ(HemisphereSpan[2], 126);     // (219 - 120) x 255 / 200
}

TEST_F(CarDrawing, ThePreviewGivesBackTheViewTheWorldAndTheFieldOfView) {
  auto world = std::make_unique<World>();
  View own = {};
  const float sun[3] = {0, 0, 1};
  CreateView(&own, {0, -65536 * 5, 0}, {0, 65536, 0}, 1.0f, 1.0f, sun);
  CreateView(&PreviewView, {0, 0, 0}, {0, -65536, 0}, 1.0f, 1.0f, sun);
  const FixedVector previewSun = PreviewView.sunDirection;
  CurrentView = &own;
  CurrentWorld = world.get();
  FovTangent = 1.3f;
  SysRecordedCalls().clear();
  RenderEngine::BeginScene();
  DrawCarPreview(car_, 0x2000, 0x1000, 0, 0, 0.6f, 7.0f, 2.0f);
  RenderEngine::FlushWorldBatch();
  RenderEngine::EndScene();
  EXPECT_GT(SysCountRecorded(REC_DRAW) + SysCountRecorded(REC_DRAW_INDEXED), 0);
  EXPECT_EQ(car_->drawnThisFrame, 1);
  EXPECT_EQ(CurrentView, &own);
  EXPECT_EQ(CurrentWorld, world.get());
  EXPECT_EQ(FovTangent, 1.3f);
  EXPECT_EQ(PreviewView.sunDirection.x, previewSun.x);
  EXPECT_EQ(PreviewView.sunDirection.y, previewSun.y);
  EXPECT_EQ(PreviewView.sunDirection.z, previewSun.z);
}

}  // namespace
