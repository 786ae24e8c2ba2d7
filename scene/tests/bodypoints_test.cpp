// The body-point diagram on the recording device: discs at the points and
// their mirrors, tubes along the links, and links to the axle end points,
// which are drawn only for the axle parts the definition flags show and
// end on the wheel of their own side. The wheels' drawn centres of a car at
// rest on the ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/response.h"
#include "scene/cardraw.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "graphics/view.h"
#include "platform/graphicsdevice.h"
#include "platform/recordinggraphics.h"
#include "tools/testing/devicerig.h"
#include "vehicle/griptables.h"
#include "vehicle/tests/carfixture.h"
#include "world/world.h"

namespace {

class BodyPointsTest : public KitCarTest {
 protected:
  void SetUp() override {
    KitCarTest::SetUp();
    UseFreshRecordingGraphics();
    SetConfigDefaults();
    ASSERT_TRUE(StartWindowlessDevice());
    InitDiscSinCos();
    const float sun[3] = {0, 0, 1};
    CreateView(&view_, {0, MetresToFixed(-10.0f), MetresToFixed(1.0f)}, {0, -65536, 0}, 1.0f, 1.0f, sun);
    UpdateViewAxes();
  }
  void TearDown() override {
    CurrentView = nullptr;
    ResetViewGlobals();
    RenderEngine::FreeAllMeshes();
    CloseRecordingDevice();
    KitCarTest::TearDown();
  }
  // The diagram's triangles and their view-space vertices, three a triangle.
  int Draw(Car* car, std::vector<Vec3>* points) {
    SysRecordedDraws().clear();
    car->BuildViewFrame(&car->carViewFrame);
    car->DrawBodyPoints(1);
    int triangles = 0;
    for (const RecordedDraw& d : SysRecordedDraws()) {
      triangles += d.triangleCount;
      for (size_t at = 0; at + 12 <= d.vertices.size(); at += (size_t)d.stride) {
        float p[3];
        memcpy(p, d.vertices.data() + at, 12);
        points->push_back({p[0], p[1], p[2]});
      }
    }
    return triangles;
  }
  View view_;
};

TEST_F(BodyPointsTest, AxleEndLinksFollowTheirFlagsAndSides) {
  Car* car = Read(MakeKitCarDefinition(0));
  ASSERT_NE(car, nullptr);
  ASSERT_GE(car->massPointCount, 2);
  // Two links of our own: the point farthest off the centre line to the
  // first axle part's inner end, and point 1 to its own mirror.
  int side = 0;
  for (int i = 0; i < car->massPointCount; ++i)
    if (std::abs(car->massPoints[i].position.x) > std::abs(car->massPoints[side].position.x)) side = i;
  ASSERT_GT(std::abs(car->massPoints[side].position.x), 6554);   // 0.1 m
  MassLink links[2] = {};
  links[0].first = (int16_t)side;
  links[0].second = -1;
  links[0].radius = 0.02f;
  links[0].flags = 1;
  links[1].first = links[1].second = 1;
  links[1].radius = 0.02f;
  links[1].flags = 1;
  MassLink* own = car->massLinks;
  const int ownCount = car->massLinkCount;
  car->massLinks = links;
  car->massLinkCount = 2;
  const int discs = car->massPointCount * 2 * 8;

  car->definitionFlags &= ~(uint32_t)(DEFINITION_FIRST_AXLE_ENDS | DEFINITION_SECOND_AXLE_ENDS);
  std::vector<Vec3> points;
  EXPECT_EQ(Draw(car, &points), discs + 16);   // the axle end is not shown: no tube to it

  car->definitionFlags |= DEFINITION_FIRST_AXLE_ENDS;
  points.clear();
  EXPECT_EQ(Draw(car, &points), discs + 16 + 2 * 16);
  // Each side's tube reaches the inner end of that side's wheel.
  for (int i = 0; i < car->wheelCount; ++i) {
    const Wheel& w = car->wheels[i];
    if (w.axle == 1 || w.side == 0.0f) continue;
    FixedVector inner, outer, centre, view;
    CarAxleEnds(car, w, &inner, &outer, &centre);
    FixedFrameTransform(car->carViewFrame, inner, &view);
    const Vec3 end = {view.x / 65536.0f, view.y / 65536.0f, view.z / 65536.0f};
    float nearest = 1e9f;
    for (const Vec3& p : points) nearest = std::min(nearest, Length(p - end));
    EXPECT_LT(nearest, 0.03f) << "wheel " << i;
  }
  // The tubes to the axle ends stay on their own side: no triangle of them
  // reaches across the centre line.
  car->massLinkCount = 1;
  points.clear();
  Draw(car, &points);
  int across = 0;
  for (size_t t = 0; t + 3 <= points.size(); t += 3) {
    float lo = 1e9f, hi = -1e9f;
    for (size_t k = t; k < t + 3; ++k) {
      FixedVector local;
      FixedFrameInverseTransform(car->carViewFrame, {MetresToFixed(points[k].x), MetresToFixed(points[k].y),
                                                     MetresToFixed(points[k].z)}, &local);
      lo = std::min(lo, local.x / 65536.0f);
      hi = std::max(hi, local.x / 65536.0f);
    }
    across += lo < -0.05f && hi > 0.05f;
  }
  EXPECT_EQ(across, 0);
  car->massLinks = own;
  car->massLinkCount = ownCount;
}

// A car run by itself on the flat ground, as the menu previews run it,
// comes to rest on its tyres; each wheel is then drawn about a centre a tyre
// radius above the ground, where its tyre touches, so the tyre's squash at
// the ground takes only its foot.
TEST_F(BodyPointsTest, AWheelAtRestIsDrawnATyreRadiusAboveItsContact) {
  BuildResponseTables();   // the tyres' tables, made at the program's start
  InitGripTable();
  Car* car = Read(MakeKitCarDefinition(0));
  ASSERT_NE(car, nullptr);
  World* world = CurrentWorld;
  CurrentWorld = nullptr;
  FrameStepMs = 20;
  for (int i = 0; i < 150; ++i) car->StepToClock();
  FrameStepMs = 0;
  CurrentWorld = world;
  for (int i = 0; i < car->wheelCount; ++i) {
    const Wheel& w = car->wheels[i];
    const float r = car->axleParts[w.axle == 1 ? 1 : 0].tyreRadius;
    ASSERT_TRUE(w.tyreInContact) << "wheel " << i;
    FixedVector inner, outer, centre;
    CarAxleEnds(car, w, &inner, &outer, &centre);
    const Vec3 drawn = MatMul(car->orientation, Vec3{centre.x / 65536.0f, centre.y / 65536.0f, centre.z / 65536.0f});
    const float groundZ = FixedToMetres(car->position.z) + w.contactPoint.z;
    EXPECT_NEAR(groundZ, 0.0f, 0.01f) << "wheel " << i;
    EXPECT_NEAR(drawn.z - w.contactPoint.z, r, 0.05f) << "wheel " << i;
  }
}

// The diagram draws with the plain material in its own colours, whatever
// textured material the body or anything else drew with before it.
TEST_F(BodyPointsTest, TheDiagramDrawsUntexturedWhateverWasDrawnBefore) {
  Car* car = Read(MakeKitCarDefinition(0));
  ASSERT_NE(car, nullptr);
  Texture* texture = nullptr;
  ASSERT_EQ(LoadBlankTexture("points_test.jpg", 4, 4, FMT_X8R8G8B8, &texture, 0, 1, 0), 0);
  Material* textured = CreateMaterial(texture, 0, 0, 1, 0, nullptr);
  RenderEngine::SetWorldMaterial(textured);
  RenderEngine::FlushWorldBatch();
  SysRecordedCalls().clear();
  std::vector<Vec3> points;
  ASSERT_GT(Draw(car, &points), 0);
  int stageZero = -1;   // the last texture bound to stage 0 before the first draw: 1 a texture, 0 none
  for (const RecordedCall& call : SysRecordedCalls()) {
    if (call.op == REC_DRAW || call.op == REC_DRAW_INDEXED) break;
    if (call.op == REC_SET_TEXTURE && call.a == 0) stageZero = (int)call.b;
  }
  EXPECT_EQ(stageZero, 0);
  RenderEngine::SetWorldMaterial(DefaultMaterial);
  FreeMaterial(&textured);
}

// The diagram's tubes shine where the camera sees the sun in them: each
// ring direction takes the sun's highlight and the sky's, both about the half
// vector between the sun and the way to the car. With a red sun and a blue
// sky the brightest blue is twice the brightest red (the sky's term is twice
// the sun's). The view's highlight state is as it was once the diagram is
// drawn.
TEST_F(BodyPointsTest, TheTubesShineWithTheSunAndTheSky) {
  Car* car = Read(MakeKitCarDefinition(0));
  ASSERT_NE(car, nullptr);
  ASSERT_GE(car->massPointCount, 2);
  MassLink link = {};
  link.first = link.second = 1;   // point 1 to its own mirror: a tube across the car
  link.radius = 0.05f;
  link.flags = 1;
  MassLink* own = car->massLinks;
  const int ownCount = car->massLinkCount;
  car->massLinks = &link;
  car->massLinkCount = 1;
  // Every vertex colour of the diagram (the discs are black).
  auto tubeColours = [&] {
    SysRecordedDraws().clear();
    car->BuildViewFrame(&car->carViewFrame);
    car->DrawBodyPoints(1);
    std::vector<uint32_t> colours;
    for (const RecordedDraw& d : SysRecordedDraws())
      for (size_t at = 0; at + (size_t)d.stride <= d.vertices.size(); at += (size_t)d.stride) {
        uint32_t colour;
        memcpy(&colour, d.vertices.data() + at + 12, 4);
        colours.push_back(colour);
      }
    return colours;
  };
  auto brightest = [](const std::vector<uint32_t>& colours, int shift) {
    int most = 0;
    for (uint32_t c : colours) most = std::max(most, (int)((c >> shift) & 0xFF));
    return most;
  };
  const struct {
    int sun[3], sky[3];
    int red, blue;   // the brightest red and blue, 0 for none
  } cases[] = {
      {{255, 0, 0}, {0, 0, 255}, 1, 2},   // both lights: blue twice red
      {{0, 0, 0}, {0, 0, 255}, 0, 2},     // the sky alone still shines
      {{255, 0, 0}, {0, 0, 0}, 1, 0},     // the sun alone
  };
  for (const auto& c : cases) {
    // The view's sun and sky light, as the track's light scheme leaves them.
    for (int k = 0; k < 3; ++k) {
      view_.sunIntensity[k] = c.sun[k];
      view_.skyChannels[k] = c.sky[k];
    }
    const std::vector<uint32_t> colours = tubeColours();
    ASSERT_FALSE(colours.empty());
    const int red = brightest(colours, 16), blue = brightest(colours, 0);
    if (c.red) EXPECT_GT(red, 20) << c.sky[2];
    else EXPECT_EQ(red, 0) << c.sun[0];
    if (c.blue) EXPECT_GT(blue, 40) << c.sun[0];
    else EXPECT_EQ(blue, 0) << c.sky[2];
    if (c.red && c.blue) EXPECT_NEAR(blue, 2 * red, 2);
    EXPECT_EQ(brightest(colours, 8), 0);   // green in neither light
    for (uint32_t colour : colours) EXPECT_EQ(colour >> 24, 0xFFu);   // opaque
  }
  // The view's own highlight state comes back after the diagram.
  view_.specularOn = 0;
  view_.specularVector = {1, 2, 3};
  view_.specularVector2 = {4, 5, 6};
  tubeColours();
  EXPECT_EQ(view_.specularOn, 0);
  EXPECT_EQ(view_.specularVector.x, 1);
  EXPECT_EQ(view_.specularVector2.z, 6);
  car->massLinks = own;
  car->massLinkCount = ownCount;
}

}  // namespace
