// State caches, materials, fog, batches and the texture cache on the
// recording graphics backend.
#include <gtest/gtest.h>

#include <cstring>
#include <array>
#include <filesystem>

#include "core/config.h"
#include "core/remotename.h"
#include "graphics/ddsfile.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "platform/recordinggraphics.h"
#include "tools/testing/testutil.h"

namespace {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SysUseRecordingGraphics(true);
    SysResetRecordingGraphics();
    ResetRenderEngineGlobals();
    SetConfigDefaults();
    ASSERT_EQ(RenderEngine::PreInit(nullptr, 1, -1, 0, 0, 0), 0);
    ASSERT_EQ(RenderEngine::CreateDevice(nullptr, 1, 0), 0);
    std::filesystem::create_directories("data/pic");
    std::filesystem::create_directories("data/dds");
    SysRecordedCalls().clear();
  }
  void TearDown() override {
    ResetRenderEngineGlobals();
    SysUseRecordingGraphics(false);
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
  RenderEngine::AddWorldVertex(0, 0, 0, 0, 0, 0);
  RenderEngine::FlushWorldBatch();  // vertices without triangles draw nothing
  EXPECT_EQ(SysRecordedDraws().size(), 1u);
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

TEST_F(EngineTest, RawImagesTheirSizesAndAlphaCompanions) {
  WriteWholeFile("data/pic/wall.raw", std::vector<unsigned char>(196608, 0x40));
  WriteWholeFile("data/pic/bad.raw", std::vector<unsigned char>(196609, 0x40));
  TextureUseDdsFolder = 0;
  Texture* wall = GetTexture("WALL", FMT_UNKNOWN);
  EXPECT_EQ(wall->width, 256);
  EXPECT_EQ(GetTexture("bad", FMT_UNKNOWN), FindCachedTexture(""));

  std::vector<unsigned char> colour(16 * 3, 200), alpha(16, 0);
  alpha[0] = 255;
  WriteWholeFile("data/pic/leaf.raw", colour);
  WriteWholeFile("data/pic/leafATEST.raw", alpha);
  WriteWholeFile("data/pic/glassALPHA.raw", alpha);
  Texture* leaf = GetTexture("leafATEST", FMT_UNKNOWN);
  EXPECT_EQ(leaf->format, (uint32_t)FMT_A1R5G5B5);
  EXPECT_EQ(leaf->alphaRef, 128);
  EXPECT_EQ(leaf->average[0], 200);
  Texture* glass = GetTexture("glassALPHA", FMT_UNKNOWN);
  EXPECT_EQ(glass->format, (uint32_t)FMT_A4R4G4B4);
  int bits, tested, single;
  RawSuffixFlags("ATEST.raw", &bits, &tested, &single);
  EXPECT_EQ(bits, 0);

  std::vector<uint8_t> big((size_t)2048 * 2048 * 4, 0);
  MemoryImageSide = 2048;
  MemoryImage = big.data();
  MaxTextureSize = 256;
  uint8_t* image = nullptr;
  int side = 0;
  uint8_t average[4];
  ASSERT_EQ(LoadRawImage(&image, "x.raw", &side, &bits, &tested, &single, MaxTextureSize, 0, average), 0);
  EXPECT_EQ(side, 256);  // halved three times
  DeleteBlock(image);
  MemoryImageSide = 0;
  MemoryImage = nullptr;
}

TEST_F(EngineTest, AlphaWeightedHalvingKeepsTheColourOfOpaqueTexels) {
  uint8_t image[16] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0};
  EXPECT_EQ(HalveImage(image, 2, 1), 1);
  EXPECT_EQ(image[0], 255);
  EXPECT_EQ(image[2], 0);
  EXPECT_EQ(image[3], 63);
}

TEST_F(EngineTest, ARawImageIsConvertedOnceAndLoadedCompressedAtHalfSize) {
  WriteWholeFile("data/pic/road.raw", std::vector<unsigned char>(64 * 64 * 3, 0x80));
  TextureCompress = 1;
  Texture* road = GetTexture("road", FMT_UNKNOWN);
  ASSERT_TRUE(std::filesystem::exists("data/dds/road.dds"));
  EXPECT_EQ(road->format, (uint32_t)FMT_DXT1);
  ResetRenderEngineGlobals();
  ASSERT_EQ(RenderEngine::PreInit(nullptr, 1, -1, 0, 0, 0), 0);
  ASSERT_EQ(RenderEngine::CreateDevice(nullptr, 1, 0), 0);
  std::filesystem::remove("data/pic/road.raw");
  Config.halfTexRes = 1;
  road = GetTexture("road", FMT_UNKNOWN);
  EXPECT_EQ(road->width, 32);
  EXPECT_EQ(road->format, (uint32_t)FMT_DXT1);
}

TEST_F(EngineTest, DdsFilesLoadAsCubeTextures) {
  std::vector<uint8_t> rgba(16 * 16 * 4, 255);
  DdsImage plain{FMT_DXT1, 16, 16, 1, 0, {EncodeDxt(rgba.data(), 16, 16, false)}};
  DdsImage cube{FMT_DXT3, 16, 16, 1, 1, {}};
  for (int f = 0; f < 6; ++f) cube.data.push_back(EncodeDxt(rgba.data(), 16, 16, true));
  WriteWholeFile("data/pic/p.dds", WriteDds(plain));
  WriteWholeFile("data/pic/c.dds", WriteDds(cube));
  EXPECT_EQ(GetTexture("p.dds", FMT_UNKNOWN)->cube, 1);
  EXPECT_EQ(GetTexture("c.dds", FMT_UNKNOWN)->format, (uint32_t)FMT_DXT3);
  std::vector<uint8_t> back = DecodeDxt(cube.data[0].data(), 16, 16, true);
  EXPECT_EQ(back, rgba);
}

TEST_F(EngineTest, JpegFilesMadeByTheStandardToolLoadWithTheirTexels) {
  // A 16 x 16 image of one colour, written as a PPM and compressed by cjpeg.
  std::string ppm = "P6\n16 16\n255\n";
  for (int i = 0; i < 256; ++i) ppm += std::string("\xC8\x40\x20", 3);
  WriteWholeFile("in.ppm", std::vector<unsigned char>(ppm.begin(), ppm.end()));
  ASSERT_EQ(system("cjpeg -quality 100 in.ppm > data/pic/sky.jpg"), 0);
  TextureUseDdsFolder = 0;
  Texture* sky = GetTexture("sky.jpg", FMT_A8R8G8B8);
  ASSERT_EQ(sky->width, 16);
  void* bits;
  int pitch;
  ASSERT_EQ(sky->texture->LockRect(0, 0, &bits, &pitch, LOCK_READONLY), GFX_OK);
  const uint8_t* p = (const uint8_t*)bits;
  EXPECT_NEAR(p[2], 0xC8, 2);
  EXPECT_NEAR(p[1], 0x40, 2);
  EXPECT_NEAR(p[0], 0x20, 2);
  sky->texture->UnlockRect(0, 0);
}

TEST(RemoteNames, HostileNamesAreRefused) {
  for (const char* bad : {"", "../x", "a/b", "a\\b", "c:x", "a\x01"}) EXPECT_EQ(IsSafeRemoteName(bad), 0) << bad;
  EXPECT_EQ(IsSafeRemoteName("XRT_My Skin"), 1);
}

}  // namespace
