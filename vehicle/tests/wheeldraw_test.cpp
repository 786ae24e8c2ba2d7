// Drawing a wheel on the recording device: rings by distance, the
// orthographic case, deformation at the ground, the drum mesh and the
// state marker's colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "core/app.h"
#include "core/config.h"
#include "graphics/enginemesh.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/vertexlighting.h"
#include "graphics/view.h"
#include "platform/graphicsdevice.h"
#include "platform/recordinggraphics.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/testutil.h"
#include "tools/testing/tyrerig.h"
#include "vehicle/wheeldraw.h"

namespace {

class WheelDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TyreRig::Prepare();
    UseFreshRecordingGraphics();
    SetConfigDefaults();
    Use2xTex = 0;
    ASSERT_TRUE(StartWindowlessDevice());
    RenderWidth = 800;
    RenderHeight = 600;
    FovTangent = 2.0f;
    ScreenScale = 1.0f;
    const float sun[3] = {0, 0, 1};
    CreateView(&view, {0, 0, 0}, {0, 0, -65536}, 1.0f, 1.0f, sun);
    SetFullScreenViewRect();
    view.viewUp = {0, 65536, 0};
    for (int c = 0; c < 3; ++c) {
      HemisphereGround[c] = 100;
      HemisphereSpan[c] = 100;
    }
    SysRecordedDraws().clear();
  }
  void TearDown() override {
    CurrentView = nullptr;
    OrthoZoom = 0;
    RenderEngine::FreeAllMeshes();
    CloseRecordingDevice();
  }
  int Triangles() {
    int n = 0;
    for (const RecordedDraw& d : SysRecordedDraws()) n += d.triangleCount;
    return n;
  }
  // A wheel facing the camera side-on: its axle along view x.
  void DrawAt(TyreRig& rig, Vec3 p, int deform) {
    SysRecordedDraws().clear();
    FloatMatrix m = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    rig.wheel.Draw(&rig.car, m, p, 0.0f, rig.axle, 1, deform);
  }
  View view;
  TempFolder folder;
};

TEST_F(WheelDrawTest, RingsFallWithDistance) {
  struct Case {
    float distance;
    int rings;
  } cases[] = {{2.0f, 24}, {4.0f, 24}, {5.0f, 18}, {10.0f, 8}, {15.0f, 6}, {200.0f, 6}};
  for (const Case& c : cases) EXPECT_EQ(TyreRingCount(c.distance), c.rings) << c.distance;
  for (float d = 4.5f; d < 40.0f; d += 0.7f) {
    int n = TyreRingCount(d);
    EXPECT_EQ(n % 2, 0);
    EXPECT_GE(n, 6);
  }
  OrthoZoom = 65536;
  EXPECT_EQ(TyreRingCount(200.0f), 24);
}

TEST_F(WheelDrawTest, SweptBandsAndOrthographicDraw) {
  TyreRig rig;
  // Seen from straight ahead of the tread, under the orthographic projection
  // every edge is drawn in 24 rings, and nothing deforms.
  OrthoZoom = 65536;
  rig.wheel.tyreInContact = 1;
  rig.wheel.lateralDeflection = 0.02f;
  DrawAt(rig, {0, 0, 30.0f}, 1);
  EXPECT_EQ(Triangles(), 11 * 2 * 24);
  std::vector<RecordedDraw> deformed = SysRecordedDraws();
  DrawAt(rig, {0, 0, 30.0f}, 0);
  ASSERT_EQ(deformed.size(), SysRecordedDraws().size());
  EXPECT_EQ(deformed[0].vertices, SysRecordedDraws()[0].vertices);
  OrthoZoom = 0;

  // Near, in perspective: 24 rings of the edges seen; deformed at the ground.
  DrawAt(rig, {1.5f, -0.2f, 3.0f}, 0);
  int plain = Triangles();
  EXPECT_EQ(plain % (2 * 24), 0);
  EXPECT_GE(plain, 9 * 2 * 24);
  std::vector<uint8_t> undeformed = SysRecordedDraws()[0].vertices;
  rig.wheel.contactPoint = {1.5f, -0.2f - 0.28f, 3.0f};
  rig.wheel.tyreNormal = {0, 1, 0};
  DrawAt(rig, {1.5f, -0.2f, 3.0f}, 1);
  EXPECT_EQ(Triangles(), plain);
  EXPECT_NE(SysRecordedDraws()[0].vertices, undeformed);

  // Far: fewer rings, an even count.
  DrawAt(rig, {0.0f, 0.0f, 40.0f}, 0);
  EXPECT_EQ(Triangles() % (2 * 6), 0);
  EXPECT_LT(Triangles(), plain);
}

TEST_F(WheelDrawTest, DrumMeshIsAnOctagonalDrum) {
  for (float side : {1.0f, -1.0f}) {
    TyreRig rig;
    rig.wheel.side = side;
    int before = WheelMeshCounter;
    rig.wheel.BuildHubMesh(rig.axle, 0.05f);
    EngineMesh* first = rig.wheel.drumMesh;
    ASSERT_NE(first, nullptr);
    char name[32];
    snprintf(name, sizeof name, "Wheel%d", before);
    EXPECT_STREQ(first->name, name);
    // Finished: its buffers hold one instance of 18 vertices and 32 triangles.
    const MeshGroup& g = first->groups[0];
    EXPECT_EQ(g.instanceCount, 1);
    EXPECT_EQ(g.vertexCount, 18);
    EXPECT_EQ(g.indexCount, 32 * 3);
    ASSERT_NE(g.vertexBuffer, nullptr);
    // Drawn, its faces lie at g (o -+ w/2); opaque black where the material's
    // vertex type keeps a colour.
    SysRecordedDraws().clear();
    first->MarkVisible(0);
    EngineMesh::Draw(first, nullptr, nullptr, 0);
    int triangles = 0;
    std::set<float> faces;
    for (const RecordedDraw& d : SysRecordedDraws()) {
      triangles += d.triangleCount;
      const size_t diffuse = 12 + ((d.fvf & FVF_NORMAL) ? 12 : 0);
      for (size_t at = 0; at + (size_t)d.stride <= d.vertices.size(); at += (size_t)d.stride) {
        float x;
        memcpy(&x, &d.vertices[at], 4);
        faces.insert(x);
        if (d.fvf & FVF_DIFFUSE) {
          uint32_t colour;
          memcpy(&colour, &d.vertices[at + diffuse], 4);
          EXPECT_EQ(colour, 0xFF000000u);
        }
      }
    }
    EXPECT_EQ(triangles, 32);
    float w = rig.axle.tyreWidth;
    EXPECT_EQ(faces, (std::set<float>{side * (0.05f - 0.5f * w), side * (0.05f + 0.5f * w)}));
    rig.wheel.BuildHubMesh(rig.axle, 0.05f);
    EXPECT_NE(rig.wheel.drumMesh, first);
    EXPECT_EQ(WheelMeshCounter, before + 2);
  }
  // Once the made textures are there the drum takes the plain white material.
  Material white = {};
  PlainWhiteMaterial = &white;
  TyreRig rig;
  rig.wheel.BuildHubMesh(rig.axle, 0.05f);
  EXPECT_EQ(rig.wheel.drumMesh->groups[0].material, &white);
  PlainWhiteMaterial = nullptr;
}

TEST_F(WheelDrawTest, StateMarkerColours) {
  struct Case {
    float slipRatio, compression;
    uint32_t first, second;
  } cases[] = {
      {0.5f, 0.01f, 0xFF007F7Fu, 0xFFFFB43Cu},   // half the limit: green and blue halves
      {1.2f, 0.15f, 0xFFFF0000u, 0xFFFF0000u},   // sliding, fully compressed
      {0.0f, 0.0f, 0xFF0000FFu, 0xFFFFB43Cu},
  };
  for (const Case& c : cases) {
    TyreRig rig;
    rig.wheel.slipLimit = 1.0f;
    rig.wheel.slipRatio = c.slipRatio;
    rig.wheel.compression = c.compression;
    SysRecordedDraws().clear();
    FixedFrame frame = IdentityFrame;
    frame.origin = {0, 0, 10 * 65536};
    rig.wheel.DrawStateMarker(frame, {0, 0, 0}, {65536 * 40, 65536 * 40, 65536 * 40}, 40);
    std::set<uint32_t> colours;
    for (const RecordedDraw& d : SysRecordedDraws())
      for (size_t at = 12; at + 4 <= d.vertices.size(); at += (size_t)d.stride) {
        uint32_t c32;
        memcpy(&c32, &d.vertices[at], 4);
        colours.insert(c32);
      }
    EXPECT_EQ(colours, (std::set<uint32_t>{c.first, c.second})) << c.slipRatio;
  }
}

}  // namespace
