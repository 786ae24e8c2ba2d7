// The camera: projection of points, the horizon, the projection and
// viewport a view rectangle sets, the orthographic eye, the eased axes, the
// layout editor's keys and mouse, and ground picking.
#include <gtest/gtest.h>

#include <cmath>

#include "core/app.h"
#include "core/config.h"
#include "core/window.h"
#include "graphics/renderengine.h"
#include "graphics/vertexlighting.h"
#include "graphics/view.h"
#include "platform/recordinggraphics.h"
#include "platform/window.h"
#include "race/layouteditor.h"
#include "tools/testing/devicerig.h"
#include "world/cameraease.h"
#include "world/world.h"

namespace {

Fixed M(float metres) { return MetresToFixed(metres); }

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildTrigTables();
    SetConfigDefaults();
    ResetViewGlobals();
    RenderWidth = 800;
    RenderHeight = 600;
    FovTangent = 2.0f;   // 90 degrees across
    EditorFovTangent = 2.0f;
    const float sun[3] = {0, 0, 1};
    // Level at the origin, looking along +y.
    CreateView(&view, {0, 0, 0}, {0, -65536, 0}, 1.0f, 1.0f, sun);
    UpdateViewAxes();
  }
  void TearDown() override {
    ResetViewGlobals();
    RenderWidth = RenderHeight = 0;
    LayoutEditorCameraMode = 2;
    LayoutEditorDirectCamera = 0;
    for (unsigned char& k : KeyStates) k = 0;
    ShiftHeld = CtrlHeld = 0;
    FrameRealMs = 0;
  }
  View view;
};

TEST_F(CameraTest, WorldToScreenKeepsTheNearDistanceAndTheHalfOpenScreen) {
  float x = 5, y = 5;
  EXPECT_EQ(WorldToScreen({0, M(0.2f), 0}, &x, &y), 0);
  EXPECT_EQ(WorldToScreen({0, M(0.25f), 0}, &x, &y), 1);
  EXPECT_FLOAT_EQ(x, 0.0f);
  // At 1 m the screen spans -1 m to 1 m across (half tangent 1).
  EXPECT_EQ(WorldToScreen({M(1), M(1), 0}, &x, &y), 0);
  EXPECT_FLOAT_EQ(x, 1.0f);
  EXPECT_EQ(WorldToScreen({M(-1), M(1), 0}, &x, &y), 1);
  EXPECT_FLOAT_EQ(x, -1.0f);
  // y runs down the screen, scaled by the screen's shape.
  EXPECT_EQ(WorldToScreen({0, M(4), M(1)}, &x, &y), 1);
  EXPECT_FLOAT_EQ(y, -0.25f * 800.0f / 600.0f);
}

TEST_F(CameraTest, TheHorizonOfALevelCameraIsTheCentreRow) {
  EXPECT_EQ(view.centreY, 300);
  EXPECT_EQ(view.horizonRow, 300);
  // Looking down a little, the horizon moves up the screen.
  view.direction = {0, -64000, 14000};
  FixedNormalise(&view.direction);
  UpdateViewAxes();
  EXPECT_LT(view.horizonRow, 300);
}

TEST_F(CameraTest, ViewLightingTakesTheSunSettingsAndTheHemisphereFactors) {
  Config.sunColour[0] = 200;
  Config.sunColour[1] = 100;
  Config.sunColour[2] = 50;
  Config.sunIntensity = 0.5f;
  SetColour(&view.ground, 100, 220, 40);
  SetColour(&view.skyHigh, 60, 240, 200);
  SetupViewLighting();
  EXPECT_EQ(view.sunColour.r, 200);
  EXPECT_EQ(view.sunIntensity[0], 100);
  EXPECT_EQ(view.sunIntensity[1], 50);
  EXPECT_EQ(view.sunIntensity[2], 25);
  EXPECT_EQ(view.skyChannels[1], 240);
  EXPECT_EQ(HemisphereGround[0], 127);   // 100 x 255 / 200
  EXPECT_EQ(HemisphereGround[1], 255);   // limited
  EXPECT_EQ(HemisphereSpan[0], -51);     // (60 - 100) x 255 / 200, toward zero
  EXPECT_EQ(HemisphereSpan[2], 204);
  EXPECT_FLOAT_EQ(view.schemeFactor, 0.3f);
}

TEST_F(CameraTest, AVerticalDirectionKeepsTheLastRightAxis) {
  view.direction = {0, 0, 65536};  // straight down
  UpdateViewAxes();
  EXPECT_EQ(ViewFrame.matrix.m[0], 65536);
  EXPECT_EQ(ViewFrame.matrix.m[1], 0);
  // Up then points along +y, forward down.
  EXPECT_EQ(ViewFrame.matrix.m[4], 65536);
  EXPECT_EQ(ViewFrame.matrix.m[8], -65536);
}

class CameraDeviceTest : public CameraTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenRecordingDevice());
    CameraTest::SetUp();
    SysRecordedCalls().clear();
  }
  void TearDown() override {
    delete CurrentWorld;
    CurrentWorld = nullptr;
    CameraTest::TearDown();
    CloseRecordingDevice();
  }
};

TEST_F(CameraDeviceTest, TheFarPlaneFollowsTheWorldsViewRange) {
  SetFullScreenViewRect();
  EXPECT_FLOAT_EQ(ProjectionFar, 8192.0f);
  EXPECT_FLOAT_EQ(ProjectionNear, 0.125f);
  CurrentWorld = new World;
  CurrentWorld->viewRange = 500.0f;
  SetFullScreenViewRect();
  EXPECT_FLOAT_EQ(ProjectionFar, 564.0f);
}

TEST_F(CameraDeviceTest, APartialRectangleSetsItsViewportAndProjection) {
  SetViewRect(100, 50, 500, 350, 300, 200);
  const RecordedCall* viewport = nullptr;
  for (const RecordedCall& c : SysRecordedCalls())
    if (c.op == REC_SET_VIEWPORT) viewport = &c;
  ASSERT_NE(viewport, nullptr);
  EXPECT_EQ(viewport->a, 100u);
  EXPECT_EQ(viewport->b, 50u);
  EXPECT_EQ(viewport->c, 400u);
  EXPECT_EQ(viewport->d, 300u);
  EXPECT_FLOAT_EQ(ProjectionWidth, 2.0f);
  EXPECT_FLOAT_EQ(ProjectionMatrix.m[0][0], 1.0f);
  EXPECT_FLOAT_EQ(ProjectionMatrix.m[1][1], 400.0f / 300.0f);
  EXPECT_EQ(view.centreX, 300);
  EXPECT_EQ(view.centreY, 200);
  EXPECT_EQ(ClipLeft4, 400);
  EXPECT_EQ(ClipBottom4, 350 * 4 - 1);
  EXPECT_GT(SysCountRecorded(REC_SET_TRANSFORM), 0);
}

TEST_F(CameraDeviceTest, OrthographicDepthRunsToA1024AndTheEyeStands128Back) {
  OrthoZoom = M(100);
  view.position = {M(5), M(7), M(3)};
  UpdateViewAxes();
  EXPECT_FLOAT_EQ(ProjectionNear, 0.0f);
  EXPECT_FLOAT_EQ(ProjectionFar, 1024.0f);
  EXPECT_FLOAT_EQ(ProjectionMatrix.m[2][2], 1.0f / 1024.0f);
  EXPECT_FLOAT_EQ(ProjectionMatrix.m[3][2], 0.0f);
  EXPECT_FLOAT_EQ(ProjectionMatrix.m[0][0], 2.0f / (0.7853975f * 100.0f));
  // The view position lies 128 m in front of the eye.
  const Matrix4& m = CameraMatrix;
  float depth = 5.0f * m.m[0][2] + 7.0f * m.m[1][2] + 3.0f * m.m[2][2] + m.m[3][2];
  EXPECT_NEAR(depth, 128.0f, 1e-3f);
}

TEST(CameraEaseTest, ReachesItsTargetSmoothlyAndAZeroDurationSnaps) {
  CameraEase e{};
  e.value = 1.0f;
  CameraEase::Start(&e, 5.0f, 0.0f, 0.0f);
  EXPECT_EQ(e.accel, 0.0f);
  CameraEase::Advance(&e, 0.001f);
  EXPECT_EQ(e.value, 5.0f);
  EXPECT_EQ(e.speed, 0.0f);

  CameraEase f{};
  f.speed = 2.0f;  // moving away at the start
  CameraEase::Start(&f, 10.0f, 0.0f, 2.0f);
  float previous = 0.0f;
  for (int i = 1; i < 200; ++i) {
    CameraEase::Advance(&f, 0.01f);
    if (i > 100) {
      EXPECT_GE(f.value, previous - 1e-4f);
    }
    previous = f.value;
  }
  // Just short of the end the value and speed have all but arrived.
  EXPECT_NEAR(f.value, 10.0f, 1e-3f);
  EXPECT_NEAR(f.speed, 0.0f, 0.01f);
  CameraEase::Advance(&f, 0.5f);
  EXPECT_EQ(f.value, 10.0f);
  EXPECT_EQ(f.time, 2.0f);
}

TEST_F(CameraTest, PageUpHeldForHalfASecondDoublesTheMoveDistance) {
  FrameRealMs = 500;
  KeyStates[VK_PRIOR] = 1;
  Fixed distance = M(3);
  EditorCameraKeyMove(&distance);
  EXPECT_EQ(distance, M(6));
  KeyStates[VK_PRIOR] = 0;
  KeyStates[VK_NEXT] = 1;
  EditorCameraKeyMove(&distance);
  EXPECT_EQ(distance, M(3));
}

TEST_F(CameraTest, ArrowsMoveAlongTheLevelViewFromTheTarget) {
  LayoutEditorCameraMode = 0;
  view.position = {M(1), M(2), M(3)};
  ResetEditorCamera();
  FrameRealMs = 500;
  KeyStates[KEY_UP] = 1;
  Fixed distance = M(4);
  EditorCameraKeyMove(&distance);
  // Looking along the editor's heading; a step of 4 x 0.5 m.
  FixedVector target, direction;
  EditorCameraTarget(&target, &direction);
  int64_t dx = view.position.x - target.x, dy = view.position.y - target.y;
  EXPECT_NEAR(std::sqrt((double)(dx * dx + dy * dy)), M(2), 4.0);
  EXPECT_EQ(view.position.z, target.z);
}

TEST_F(CameraTest, ThePitchStopsShortOfVerticalAndHigherInTheSecondMode) {
  MouseStateRecord mouse{};
  mouse.right = 1;
  struct Case {
    int mode, dy, pitch;
  } cases[] = {{0, -5000, 15474}, {0, 5000, -15474}, {1, 5000, 8192}, {1, -5000, 15474}};
  for (const Case& c : cases) {
    LayoutEditorCameraMode = c.mode;
    view.pitch = 0;
    mouse.dy = c.dy;
    EditorCameraMouseMove(&mouse);
    EXPECT_EQ((int16_t)view.pitch, c.pitch) << c.mode << " " << c.dy;
  }
  // The editor's inverted look turns the other way.
  LayoutEditorCameraMode = 0;
  view.pitch = 0;
  mouse.dy = 10;
  EditorCameraMouseMove(&mouse);
  EXPECT_EQ((int16_t)view.pitch, -180);
  Config.editorOptions |= 0x10;
  view.pitch = 0;
  EditorCameraMouseMove(&mouse);
  EXPECT_EQ((int16_t)view.pitch, 180);
}

TEST_F(CameraTest, TheWheelZoomsAlongTheViewAndTheLeftButtonDragsTheGround) {
  view.position = {0, 0, M(10)};
  view.direction = {0, -46341, 46341};  // 45 degrees down
  MouseStateRecord mouse{};
  mouse.wheel = 1;
  LayoutEditorCameraMode = 2;
  Config.editorOptions = 0;
  EditorCameraMouseMove(&mouse);
  EXPECT_EQ(EditorDistance, 0xF0F0);
  EXPECT_EQ(view.position.z, M(10) + (int)(((int64_t)46341 * (0xF0F0 - 65536)) >> 16));
  // Toward the ground point: the distance to the ground shrinks by the factor.
  Config.editorOptions = 1;
  view.position = {0, 0, M(10)};
  EditorCameraMouseMove(&mouse);
  EXPECT_NEAR(view.position.z, (int64_t)M(10) * 0xF0F0 / 65536, 256);
  EXPECT_EQ(EditorDistance, 0xF0F0);

  // The ground point that was under the mouse is under it again.
  view.position = {0, 0, M(10)};
  LayoutEditorCameraMode = 0;
  ResetEditorCamera();
  view.direction = {0, -46341, 46341};
  for (int i = 0; i < 3; ++i) {
    EditorEase[i].value = EditorEase[i].target = (float)(i == 0 ? 0 : (i == 1 ? -46341 : 46341)) / 65536.0f;
  }
  MouseState.x = 400;
  MouseState.y = 300;
  FixedVector before;
  ASSERT_EQ(PickGroundPoint(&before), 1);
  mouse = MouseStateRecord{};
  mouse.left = 1;
  mouse.x = 430;
  mouse.y = 280;
  mouse.dx = 30;
  mouse.dy = -20;
  EditorCameraMouseMove(&mouse);
  EXPECT_EQ(MouseState.x, 430);
  LayoutEditorCameraMode = 2;  // pick from where the view now is
  FixedVector after;
  ASSERT_EQ(PickGroundPoint(&after), 1);
  EXPECT_NEAR(after.x, before.x, 64);
  EXPECT_NEAR(after.y, before.y, 64);
}

TEST_F(CameraTest, PickingNeedsARayThatPointsDown) {
  LayoutEditorCameraMode = 2;  // the view's own position is the target
  MouseState.x = 400;
  MouseState.y = 300;
  FixedVector point;
  // Level: the ray through the middle does not descend.
  EXPECT_EQ(PickGroundPoint(&point), 0);
  // Just below the middle it descends too little (r.z above -0.02).
  MouseState.y = 307;
  EXPECT_EQ(PickGroundPoint(&point), 0);
  // Looking 45 degrees down from 10 m: the middle meets the ground 10 m ahead.
  view.position = {0, 0, M(10)};
  view.direction = {0, -46341, 46341};
  MouseState.y = 300;
  ASSERT_EQ(PickGroundPoint(&point), 1);
  EXPECT_NEAR(point.y, M(10), 64);
  EXPECT_NEAR(point.x, 0, 64);
  EXPECT_EQ(point.z, 0);
  ASSERT_EQ(PickGroundPointAt(&point, M(2)), 1);
  EXPECT_NEAR(point.y, M(8), 64);
  EXPECT_EQ(point.z, M(2));
  EXPECT_EQ(PickHeight, 0);
}

}  // namespace
