// State caches, materials, fog, blend modes and batches on the recording
// graphics backend.
#include <gtest/gtest.h>

#include <cstring>
#include <array>
#include <filesystem>

#include "core/config.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "platform/recordinggraphics.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/testutil.h"

namespace {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshRecordingGraphics();
    SetConfigDefaults();
    ASSERT_TRUE(StartWindowlessDevice());
    std::filesystem::create_directories("data/pic");
    std::filesystem::create_directories("data/dds");
    SysRecordedCalls().clear();
  }
  void TearDown() override {
    CloseRecordingDevice();
  }
  int StatesSent(int state) {
    int n = 0;
    for (const RecordedCall& c : SysRecordedCalls())
      if (c.op == REC_SET_RENDER_STATE && (int)c.a == state) ++n;
    return n;
  }
  TempFolder folder;
};

TEST_F(EngineTest, QueuedStatesReachTheDeviceOnlyWhenChangedAndAtMostSixteenWait) {
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 1);
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 0);
  RenderEngine::ApplyStates();
  EXPECT_EQ(StatesSent(RS_ALPHABLENDENABLE), 0);

  for (int i = 0; i < 16; ++i) RenderEngine::SetRenderState(RS_WRAP0 + (i % 8), (uint32_t)(i + 1));
  for (int s : {RS_STENCILREF, RS_STENCILMASK, RS_STENCILWRITEMASK, RS_AMBIENT, RS_FOGSTART, RS_FOGEND, RS_FOGDENSITY,
                RS_ZBIAS, RS_POINTSIZE})
    RenderEngine::SetRenderState(s, 7);
  // Eight wrap states and nine more: the seventeenth distinct one applied the first sixteen.
  EXPECT_EQ(SysCountRecorded(REC_SET_RENDER_STATE), 16);
  RenderEngine::ApplyStates();
  EXPECT_EQ(SysCountRecorded(REC_SET_RENDER_STATE), 17);
}

TEST_F(EngineTest, MaterialsAreUniqueByValueAndFogModesPickTheirColour) {
  Texture* a = nullptr;
  Texture* b = nullptr;
  ASSERT_EQ(LoadBlankTexture("A", 4, 4, FMT_A8R8G8B8, &a, 0, 1, 0), 0);
  ASSERT_EQ(LoadBlankTexture("B", 4, 4, FMT_A8R8G8B8, &b, 0, 1, 0), 0);
  Material* m1 = GetMaterial("a", 1, 0, 0, 0, nullptr);
  EXPECT_EQ(GetMaterial("A", 1, 0, 0, 0, nullptr), m1);
  EXPECT_NE(GetMaterial("A", 1, 0, 0, 0, b), m1);
  EXPECT_EQ(FindMaterial("never", 1, 0, 0, 0, nullptr), nullptr);

  SetFog(0xFF8040, 10.0f, 100.0f);
  SetFogEnabled(1);
  SysRecordedCalls().clear();
  SetFogMode(2);
  RenderEngine::ApplyStates();
  EXPECT_EQ(EngineDevice->GetRenderState(RS_FOGCOLOR), 0x7F4020u);
  EXPECT_EQ(EngineDevice->GetRenderState(RS_FOGENABLE), 1u);
  SetFogEnabled(0);
  SetFogMode(2);
  RenderEngine::ApplyStates();
  EXPECT_EQ(EngineDevice->GetRenderState(RS_FOGENABLE), 0u);
  EXPECT_EQ(EngineDevice->GetRenderState(RS_FOGCOLOR), 0x7F4020u);
}

TEST_F(EngineTest, BlendModesSetFactorsDepthAndTheFogColourOfTheirPass) {
  UseHaze = 1;
  SetFog(0xFF8040, 10.0f, 100.0f);
  SetFogEnabled(1);
  struct Case {
    int mode, depthWrite, depthTest;
    uint32_t blend, source, destination, zwrite, zfunc, fogColour;
  } cases[] = {
      {2, 0, 1, 1, BLEND_SRCALPHA, BLEND_ONE, 0, CMP_LESSEQUAL, 0},  // additive: adds nothing in fog
      {0, 1, 0, 0, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 1, CMP_ALWAYS, 0xFF8040},
      {2, 1, 1, 1, BLEND_SRCALPHA, BLEND_ONE, 1, CMP_LESSEQUAL, 0},
      {-1, 1, 1, 1, BLEND_SRCALPHA, BLEND_ONE, 1, CMP_LESSEQUAL, 0},  // blending on, all else kept
      {1, 1, 1, 1, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 1, CMP_LESSEQUAL, 0xFF8040},
  };
  for (const Case& c : cases) {
    RenderEngine::SetBlendMode(c.mode, c.depthWrite, c.depthTest, 1);
    EXPECT_EQ(EngineDevice->GetRenderState(RS_ALPHABLENDENABLE), c.blend) << c.mode;
    EXPECT_EQ(EngineDevice->GetRenderState(RS_SRCBLEND), c.source) << c.mode;
    EXPECT_EQ(EngineDevice->GetRenderState(RS_DESTBLEND), c.destination) << c.mode;
    EXPECT_EQ(EngineDevice->GetRenderState(RS_ZWRITEENABLE), c.zwrite) << c.mode;
    EXPECT_EQ(EngineDevice->GetRenderState(RS_ZFUNC), c.zfunc) << c.mode;
    EXPECT_EQ(EngineDevice->GetRenderState(RS_FOGCOLOR), c.fogColour) << c.mode;
  }
  // Without applyNow the states wait for the next flush.
  SysRecordedCalls().clear();
  RenderEngine::SetBlendMode(0, 1, 1, 0);
  EXPECT_EQ(SysCountRecorded(REC_SET_RENDER_STATE), 0);
}

TEST_F(EngineTest, FreeingAMaterialTakesItsOwnTextureAlongAndFreeingAllKeepsADefault) {
  Texture* own = nullptr;
  ASSERT_EQ(LoadBlankTexture("MIRROR", 8, 8, FMT_R5G6B5, &own, 1, 1, 0), 0);
  Material* mirror = CreateMaterial(own, 0, 0, 1, 0, nullptr);
  Material* plain = GetMaterial("", 1, 0, 1, 0, nullptr);
  int before = MaterialCount();
  RenderEngine::SetScreenMaterial(mirror);
  SysRecordedCalls().clear();

  FreeMaterial(&mirror);
  EXPECT_EQ(mirror, nullptr);
  EXPECT_EQ(MaterialCount(), before - 1);
  EXPECT_EQ(FindCachedTexture("MIRROR"), nullptr);
  ASSERT_EQ(SysCountRecorded(REC_SET_TEXTURE), 1);  // unbound from the stage that held it
  EXPECT_EQ(SysRecordedCalls()[0].b, 0u);
  EXPECT_EQ(CurrentMaterial, nullptr);
  EXPECT_EQ(FindMaterial("", 1, 0, 1, 0, nullptr), plain);
  FreeMaterial(&mirror);  // a null material is ignored
  FreeMaterial(nullptr);
  EXPECT_EQ(MaterialCount(), before - 1);

  RenderEngine::FreeAllMaterials(1);
  ASSERT_EQ(MaterialCount(), 1);
  ASSERT_NE(DefaultMaterial, nullptr);
  EXPECT_EQ(DefaultMaterial->texture, nullptr);
  EXPECT_EQ(DefaultMaterial->preLit, 1);
  EXPECT_EQ(MaterialVertexType(DefaultMaterial), 10);
  RenderEngine::FreeAllMaterials(0);
  EXPECT_EQ(MaterialCount(), 0);
  EXPECT_EQ(DefaultMaterial, nullptr);
}

TEST_F(EngineTest, BatchesNeedASelectionAndSelectingTheOtherDrawsTheFirst) {
  EXPECT_EQ(RenderEngine::AddTriangle(0, 1, 2), 0);
  EXPECT_EQ(SysRecordedDraws().size(), 0u);
  RenderEngine::SetScreenMaterial(nullptr);
  int a = RenderEngine::AddScreenVertex(-1, -1, 0, 0, 0xFFFFFFFFu);
  int b = RenderEngine::AddScreenVertex(1, -1, 0, 0, 0xFFFFFFFFu);
  int c = RenderEngine::AddScreenVertex(1, 1, 0, 0, 0xFFFFFFFFu);
  RenderEngine::AddTriangle(a, b, c);
  RenderEngine::SetWorldMaterial(nullptr);
  ASSERT_EQ(SysRecordedDraws().size(), 1u);
  float x;
  memcpy(&x, &SysRecordedDraws()[0].vertices[28], 4);
  EXPECT_EQ(x, 800.0f);
  // Three screens side by side: screen units span all three.
  WideView = 1;
  RenderEngine::SetScreenMaterial(nullptr);
  RenderEngine::AddScreenVertex(1, -1, 0, 0, 0xFFFFFFFFu);
  RenderEngine::AddTriangle(0, 0, 0);
  RenderEngine::FlushScreenBatch();
  ASSERT_EQ(SysRecordedDraws().size(), 2u);
  memcpy(&x, &SysRecordedDraws()[1].vertices[0], 4);
  EXPECT_FLOAT_EQ(x, 400.0f + 800.0f / 6.0f);
  WideView = 0;
  RenderEngine::SetWorldMaterial(nullptr);
  RenderEngine::AddWorldVertex(0, 0, 0, 0, 0, 0);
  RenderEngine::FlushWorldBatch();  // vertices without triangles draw nothing
  EXPECT_EQ(SysRecordedDraws().size(), 2u);
}

// A vertex opens its batch but selects nothing: triangles go to the batch
// selected, the other batch is not drawn, and with none selected a triangle
// is refused.
TEST_F(EngineTest, AddingAVertexOpensItsBatchWithoutSelectingIt) {
  RenderEngine::SetScreenMaterial(nullptr);
  int a = RenderEngine::AddScreenVertex(-1, -1, 0, 0, 0xFFFFFFFFu);
  int b = RenderEngine::AddScreenVertex(1, -1, 0, 0, 0xFFFFFFFFu);
  int c = RenderEngine::AddScreenVertex(1, 1, 0, 0, 0xFFFFFFFFu);
  int w = RenderEngine::AddWorldVertex(5, 6, 7, 0, 0, 0);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(SysRecordedDraws().size(), 0u);  // the screen batch is not drawn
  EXPECT_EQ(RenderEngine::AddTriangle(a, b, c), 0);
  RenderEngine::AddTriangle(a, c, b);
  RenderEngine::FlushScreenBatch();
  ASSERT_EQ(SysRecordedDraws().size(), 1u);
  EXPECT_EQ(SysRecordedDraws()[0].triangleCount, 2);

  // Nothing is selected after a flush: the triangle is refused, even with a
  // world vertex waiting.
  EXPECT_EQ(RenderEngine::AddTriangle(w, w, w), 0);
  RenderEngine::FlushWorldBatch();
  EXPECT_EQ(SysRecordedDraws().size(), 1u);

  // Selected, the world batch keeps the vertex added before the selection.
  int v = RenderEngine::AddWorldVertex(5, 6, 7, 0, 0, 0);
  RenderEngine::SelectWorldBatch();
  EXPECT_EQ(RenderEngine::AddTriangle(v, v, v), 0);
  RenderEngine::FlushWorldBatch();
  ASSERT_EQ(SysRecordedDraws().size(), 2u);
  float x;
  memcpy(&x, &SysRecordedDraws()[1].vertices[0], 4);
  EXPECT_EQ(x, 5.0f);
}

// A caller that keeps vertex indices across the batch's limit, and one whose
// group needs more indices than a batch holds: every triangle is drawn with
// the vertices it was given.
TEST_F(EngineTest, CallersHoldingIndicesAcrossAFullBatchDrawWhole) {
  RenderEngine::SetWorldMaterial(nullptr);
  std::vector<int> ids;
  for (int i = 0; i < 16384 + 10; ++i) ids.push_back(RenderEngine::AddWorldVertex((float)i, 0, 0, 0, 0, 0));
  EXPECT_EQ(ids[8192], 8192);
  RenderEngine::AddTriangle(ids[0], ids[16384 + 5], ids[100]);
  // A fan of 6000 triangles: 18000 indices, more than a batch holds.
  for (int i = 1; i < 6001; ++i) RenderEngine::AddTriangle(ids[0], ids[i], ids[i + 1]);
  RenderEngine::FlushWorldBatch();
  std::vector<std::array<float, 3>> drawn;
  for (const RecordedDraw& d : SysRecordedDraws())
    for (int t = 0; t < d.triangleCount; ++t) {
      std::array<float, 3> xs;
      for (int k = 0; k < 3; ++k) memcpy(&xs[(size_t)k], &d.vertices[(size_t)(t * 3 + k) * 24], 4);
      drawn.push_back(xs);
    }
  ASSERT_EQ(drawn.size(), 6001u);
  EXPECT_EQ(drawn[0], (std::array<float, 3>{0.0f, 16389.0f, 100.0f}));
  for (int i = 1; i < 6001; ++i) ASSERT_EQ(drawn[(size_t)i], (std::array<float, 3>{0.0f, (float)i, (float)(i + 1)})) << i;
}

// A window that cannot be locked is never written: the batch drops what it
// was given, and the next batch draws again.
TEST_F(EngineTest, ABatchWhoseWindowCannotBeLockedWritesNothing) {
  SysRecordingSetup().failLocks = 1;
  RenderEngine::SetWorldMaterial(nullptr);
  int a = RenderEngine::AddWorldVertex(0, 0, 0, 0, 0, 0);
  int b = RenderEngine::AddWorldVertex(1, 0, 0, 0, 0, 0);
  int c = RenderEngine::AddWorldVertex(1, 1, 0, 0, 0, 0);
  EXPECT_EQ(RenderEngine::AddTriangle(a, b, c), 0);
  RenderEngine::FlushWorldBatch();
  EXPECT_EQ(SysRecordedDraws().size(), 0u);

  // The second window of a batch fails: the rest of the batch is dropped.
  RenderEngine::SetWorldMaterial(nullptr);
  std::vector<int> ids;
  for (int i = 0; i < 8192; ++i) ids.push_back(RenderEngine::AddWorldVertex((float)i, 0, 0, 0, 0, 0));
  SysRecordingSetup().failLocks = 1;
  for (int i = 0; i < 100; ++i) ids.push_back(RenderEngine::AddWorldVertex((float)i, 0, 0, 0, 0, 0));
  for (int i = 0; i + 2 < (int)ids.size(); i += 50) RenderEngine::AddTriangle(ids[0], ids[(size_t)i + 1], ids[(size_t)i + 2]);
  RenderEngine::FlushWorldBatch();
  EXPECT_EQ(SysRecordedDraws().size(), 0u);

  RenderEngine::SetWorldMaterial(nullptr);
  a = RenderEngine::AddWorldVertex(0, 0, 0, 0, 0, 0);
  b = RenderEngine::AddWorldVertex(1, 0, 0, 0, 0, 0);
  c = RenderEngine::AddWorldVertex(1, 1, 0, 0, 0, 0);
  RenderEngine::AddTriangle(a, b, c);
  RenderEngine::FlushWorldBatch();
  ASSERT_EQ(SysRecordedDraws().size(), 1u);
  EXPECT_EQ(SysRecordedDraws()[0].triangleCount, 1);
}

}  // namespace
