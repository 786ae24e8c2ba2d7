// Car shadows on the recording device: the atlas, reduced atlas and
// per-shadow texture names and sizes, the projection's direction and fit,
// projector records, and giving up when a texture cannot be made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/config.h"
#include "graphics/carshadows.h"
#include "graphics/enginemesh.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "platform/graphicsdevice.h"
#include "platform/recordinggraphics.h"
#include "tools/testing/devicerig.h"

namespace {

class CarShadowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshRecordingGraphics();
    SetConfigDefaults();
    ASSERT_TRUE(StartWindowlessDevice());
    ShadowsGivenUp = 0;
    ShadowCount = 0;
    memset(ProjectedShadows, 0, sizeof ProjectedShadows);
    body_ = Box("shadowcar", -1, -2, 0, 1, 2, 1.5f);
  }
  void TearDown() override {
    ShadowCount = 0;
    ShadowsGivenUp = 0;
    memset(ProjectedShadows, 0, sizeof ProjectedShadows);
    RenderEngine::FreeAllMeshes();
    RenderEngine::FreeAllTextures(0);
    CloseRecordingDevice();
  }
  // A finished mesh of one instance: two triangles spanning the box.
  static EngineMesh* Box(const char* name, float x0, float y0, float z0, float x1, float y1, float z1) {
    EngineMesh* mesh = EngineMesh::Find(name);
    mesh->BeginGroups(1);
    mesh->SetGroupMaterial(0, DefaultMaterial, 14);
    mesh->BeginInstance();
    const float n[3] = {0, 0, 1};
    const float p[4][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z1}, {x0, y1, z1}};
    int v[4];
    for (int i = 0; i < 4; ++i) v[i] = mesh->AddVertex(0, p[i], n, 0xFFFFFFFFu, 0, 0, 0);
    MeshGroup::AddTriangle(&mesh->groups[0], v[0], v[1], v[2]);
    MeshGroup::AddTriangle(&mesh->groups[0], v[0], v[2], v[3]);
    mesh->EndInstance();
    mesh->Finish();
    return mesh;
  }
  // A car shadow: the body moved to (x, y), the light above and behind.
  void CarShadow(int n, float x, float y, float lx, float ly, float lz) {
    ProjectedShadow& s = ProjectedShadows[n];
    s.active = 1;
    s.projector = 0;
    s.lightX = lx;
    s.lightY = ly;
    s.lightZ = lz;
    s.groundHeight = 0;
    s.casterCount = 1;
    s.casters[0] = {body_, 0};
    s.colour[0] = s.colour[1] = s.colour[2] = 80;
    MatrixIdentity(&body_->worldMatrix);
    body_->worldMatrix.m[3][0] = x;
    body_->worldMatrix.m[3][1] = y;
  }
  static int WidthOf(const char* name) {
    Texture* t = FindCachedTexture(name);
    return t && t->texture ? t->width : 0;
  }
  static uint32_t LastTargetWidth() {
    uint32_t w = 0;
    for (const RecordedCall& c : SysRecordedCalls())
      if (c.op == REC_SET_RENDER_TARGET) w = c.a;
    return w;
  }
  EngineMesh* body_ = nullptr;
};

TEST_F(CarShadowsTest, ThreeSoftShadowsMakeTheirTexturesByName) {
  for (int n = 0; n < 3; ++n) CarShadow(n, 0, 0, 0, -30, 20);
  DrawCarShadows(3, 1, 64);
  EXPECT_EQ(WidthOf("2~!SHTX64"), 256);
  EXPECT_EQ(WidthOf("1~!SHTX64"), 128);
  for (const char* name : {"A~!SHTX64", "B~!SHTX64", "C~!SHTX64"}) EXPECT_EQ(WidthOf(name), 64) << name;
  EXPECT_EQ(WidthOf("D~!SHTX64"), 0);
  EXPECT_EQ(ShadowCount, 3);
  EXPECT_EQ(CarShadowCount, 3);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(ShadowTexture(n), FindCachedTexture(std::string(1, (char)('A' + n)).append("~!SHTX64").c_str()));
  EXPECT_EQ(ShadowTexture(3), nullptr);
  // Back on the back buffer at the end.
  EXPECT_EQ(LastTargetWidth(), (uint32_t)ScreenWidth);
}

TEST_F(CarShadowsTest, OneShadowHasOneTileAndAReducedAtlasOfDigitZero) {
  CarShadow(0, 0, 0, 0, -30, 20);
  DrawCarShadows(1, 1, 32);
  EXPECT_EQ(WidthOf("1~!SHTX32"), 64);
  EXPECT_EQ(WidthOf("0~!SHTX32"), 32);
  EXPECT_EQ(WidthOf("A~!SHTX32"), 32);
  // Not soft: tiles of 4a.
  RenderEngine::FreeAllTextures(0);
  CarShadow(0, 0, 0, 0, -30, 20);
  DrawCarShadows(1, 0, 32);
  EXPECT_EQ(WidthOf("1~!SHTX32"), 128);
  EXPECT_EQ(WidthOf("0~!SHTX32"), 0);
}

// Where a world point lands in the tile's clip space.
void Project(const Matrix4& m, float x, float y, float z, float* u, float* v) {
  float r[4];
  for (int c = 0; c < 4; ++c) r[c] = x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c] + m.m[3][c];
  *u = r[0] / r[3];
  *v = r[1] / r[3];
}

TEST_F(CarShadowsTest, TheProjectionFillsThirteenSixteenthsAroundTheTile) {
  CarShadow(0, 5, 7, 5, -30, 20);
  ProjectedShadows[0].ComputeProjection(64);
  const ProjectedShadow& s = ProjectedShadows[0];
  // The box's corners project within [-13/16, 13/16] and reach both ends.
  float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
  for (int corner = 0; corner < 8; ++corner) {
    float u, v;
    Project(s.lightMatrix, 5 + (corner & 1 ? 1.0f : -1.0f), 7 + (corner & 2 ? 2.0f : -2.0f), corner & 4 ? 1.5f : 0.0f,
            &u, &v);
    lo[0] = std::min(lo[0], u);
    hi[0] = std::max(hi[0], u);
    lo[1] = std::min(lo[1], v);
    hi[1] = std::max(hi[1], v);
  }
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(lo[k], -0.8125f, 1e-3f);
    EXPECT_NEAR(hi[k], 0.8125f, 1e-3f);
  }
  // The texture matrix: (x/2 + 0.5 + 1.5/a, -y/2 + 0.5 + 1/a).
  float u, v, cu, cv;
  Project(s.lightMatrix, 5, 7, 0, &cu, &cv);
  Project(s.textureMatrix, 5, 7, 0, &u, &v);
  EXPECT_NEAR(u, cu * 0.5f + 0.5f + 1.5f / 64, 1e-4f);
  EXPECT_NEAR(v, -cv * 0.5f + 0.5f + 1.0f / 64, 1e-4f);
}

TEST_F(CarShadowsTest, ACasterUnderTheLightUsesTheXDirection) {
  CarShadow(0, 3, 4, 3, 4, 10);
  ProjectedShadows[0].ComputeProjection(64);
  const Matrix4& m = ProjectedShadows[0].lightMatrix;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) ASSERT_TRUE(std::isfinite(m.m[r][c]));
  // Direction (1, 0): world x runs along the tile's first axis, world y
  // against its second (the frame's second row is (D.y, -D.x)).
  float u0, v0, u1, v1, u2, v2;
  Project(m, 3, 4, 0, &u0, &v0);
  Project(m, 3.5f, 4, 0, &u1, &v1);
  Project(m, 3, 4.5f, 0, &u2, &v2);
  EXPECT_GT(u1, u0);
  EXPECT_NEAR(v1, v0, 1e-5f);
  EXPECT_LT(v2, v0);
  EXPECT_NEAR(u2, u0, 1e-5f);
}

TEST_F(CarShadowsTest, ProjectorRecordsAloneMakeOnlyTheirMatrices) {
  Texture* own = nullptr;
  ASSERT_EQ(LoadBlankTexture("projected", 16, 16, FMT_A8R8G8B8, &own, 0, 1, 0), 0);
  ProjectedShadow& p = ProjectedShadows[0];
  p.projector = 1;
  p.active = 1;
  MatrixIdentity(&p.projectorFrame);
  p.projectorFrame.m[3][2] = 10;
  p.projectorHalfAngle = 0.5f;
  p.projectorTexture = own;
  SysRecordedCalls().clear();
  DrawCarShadows(1, 1, 64);
  for (const RecordedCall& c : SysRecordedCalls()) {
    EXPECT_NE(c.op, REC_CREATE_TEXTURE);
    EXPECT_NE(c.op, REC_SET_RENDER_TARGET);
  }
  EXPECT_EQ(ShadowCount, 1);
  EXPECT_EQ(CarShadowCount, 0);
  EXPECT_EQ(ShadowTexture(0), own);
  // inverse(frame) x P: the frame's height 10 m moves into the w row.
  EXPECT_NEAR(p.lightMatrix.m[2][3], 1.0f / tanf(0.5f), 1e-5f);
  EXPECT_NEAR(p.lightMatrix.m[3][3], -10.0f / tanf(0.5f), 1e-4f);
  EXPECT_NEAR(p.textureMatrix.m[0][0], 0.5f, 1e-6f);
}

// Under haze the casters are drawn with the fog off, so the shadow takes
// its own colour and not the haze's; the scene's fog comes back after.
TEST_F(CarShadowsTest, UnderHazeTheCastersAreDrawnWithoutFog) {
  for (int haze : {1, 0}) {
    CarShadow(0, 0, 0, 0, -30, 20);
    UseHaze = haze;
    SetFog(0xC0C0C0u, 0.0f, 100.0f);
    SetFogEnabled(1);
    SetFogMode(1);
    RenderEngine::ApplyStates();
    SysRecordedCalls().clear();
    DrawCarShadows(1, 1, 32);
    uint32_t fog = 1;
    int draws = 0, fogged = 0;
    for (const RecordedCall& c : SysRecordedCalls()) {
      if (c.op == REC_SET_RENDER_STATE && c.a == RS_FOGENABLE) fog = c.b;
      if (c.op == REC_DRAW || c.op == REC_DRAW_INDEXED) {
        ++draws;
        fogged += fog != 0;
      }
    }
    EXPECT_GT(draws, 0) << haze;
    if (haze) {
      EXPECT_EQ(fogged, 0);
      EXPECT_EQ(FogColourMode, 1);   // the scene's fog again
      EXPECT_EQ(fog, 1u);
    }
  }
  UseHaze = 0;
  SetFogEnabled(0);
}

TEST_F(CarShadowsTest, AFailureAtTheOwnTexturesLeavesTheBackBufferAndGivesUp) {
  for (int n = 0; n < 2; ++n) CarShadow(n, 0, 0, 0, -30, 20);
  SysRecordingSetup().failTextureWidth = 32;
  UseHaze = 1;
  FogColourMode = 1;
  DrawCarShadows(2, 1, 32);
  EXPECT_EQ(FogColourMode, 1);          // the scene's fog as it was
  UseHaze = 0;
  EXPECT_EQ(ShadowsGivenUp, 1);
  EXPECT_EQ(ShadowCount, 0);            // nothing stale is bound
  EXPECT_EQ(ShadowTexture(0), nullptr);
  EXPECT_EQ(LastTargetWidth(), (uint32_t)ScreenWidth);
  EXPECT_NE(LastTargetWidth(), 128u);
  EXPECT_EQ(SceneOpen, 1);
  // Given up: nothing more is made until the textures are freed.
  SysRecordingSetup().failTextureWidth = 0;
  SysRecordedCalls().clear();
  DrawCarShadows(2, 1, 32);
  EXPECT_TRUE(SysRecordedCalls().empty() || LastTargetWidth() == 0);
  EXPECT_EQ(ShadowCount, 0);
  RenderEngine::FreeAllTextures(0);
  EXPECT_EQ(ShadowsGivenUp, 0);
  DrawCarShadows(2, 1, 32);
  EXPECT_EQ(ShadowCount, 2);
  EXPECT_NE(ShadowTexture(1), nullptr);
}

}  // namespace
