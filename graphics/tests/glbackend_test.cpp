// The OpenGL backend under SDL's offscreen driver: a real context through
// Mesa, no display. Pixels are read back from the back buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/config.h"
#include "core/log.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "platform/drawwindow.h"
#include "platform/graphicsdevice.h"
#include "tools/testing/testutil.h"

namespace {

class GlBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SysUseRecordingGraphics(false);
    ResetRenderEngineGlobals();
    SetConfigDefaults();
    window = SysCreateHiddenDrawWindow(64, 48);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(RenderEngine::PreInit(window, 1, -1, -1, 0, 0), 0);
    ScreenWidth = 64;
    ScreenHeight = 48;
    ASSERT_EQ(RenderEngine::CreateDevice(window, 1, 0), 0);
  }
  void TearDown() override {
    ResetRenderEngineGlobals();
    SysDestroyHiddenDrawWindow(window);
  }
  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> out((size_t)ScreenWidth * (size_t)ScreenHeight);
    EngineDevice->ReadPixels(0, 0, ScreenWidth, ScreenHeight, out.data());
    return out;
  }
  uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[(size_t)(y * ScreenWidth + x)]; }
  // A clockwise screen quad from (x0, y0) to (x1, y1) with texture
  // coordinates 0..1 over it.
  void ScreenQuad(float x0, float y0, float x1, float y1, uint32_t colour) {
    int a = RenderEngine::AddScreenVertexPixels(x0, y0, 0, 0, colour);
    int b = RenderEngine::AddScreenVertexPixels(x1, y0, 1, 0, colour);
    int c = RenderEngine::AddScreenVertexPixels(x1, y1, 1, 1, colour);
    int d = RenderEngine::AddScreenVertexPixels(x0, y1, 0, 1, colour);
    RenderEngine::AddTriangle(a, b, c);
    RenderEngine::AddTriangle(a, c, d);
  }
  void* window = nullptr;
  TempFolder folder;
};

// The colour one fixed-function stage gives, worked in bytes as the
// reference rasteriser does; the read-back may differ by one step of rounding.
void ExpectColour(uint32_t got, int r, int g, int b, const char* where) {
  int gr = (int)((got >> 16) & 255), gg = (int)((got >> 8) & 255), gb = (int)(got & 255);
  EXPECT_NEAR(gr, r, 1) << where;
  EXPECT_NEAR(gg, g, 1) << where;
  EXPECT_NEAR(gb, b, 1) << where;
}
int Clamp255(int v) { return v > 255 ? 255 : v; }

TEST_F(GlBackendTest, ClearsPresentsAndSurvivesAResizeAndALostDevice) {
  RenderEngine::Clear(0xFF204080u, 1, 1);
  RenderEngine::Present();
  std::vector<uint32_t> p = Pixels();
  EXPECT_EQ(At(p, 0, 0), 0xFF204080u);
  EXPECT_EQ(At(p, 63, 47), 0xFF204080u);

  RenderEngine::SetDisplayMode(100, 30, -1, 1);
  EngineDevice->SimulateLoss(1);
  EXPECT_EQ(CheckDeviceLost(), 1);
  EngineDevice->SimulateLoss(0);
  EXPECT_EQ(CheckDeviceLost(), 1);
  ASSERT_EQ(CheckDeviceLost(), 0);
  RenderEngine::Clear(0xFF10E030u, 1, 1);
  EXPECT_EQ(ScreenWidth, 100);
  p = Pixels();
  for (auto corner : {std::pair<int, int>{0, 0}, {99, 0}, {0, 29}, {99, 29}})
    EXPECT_EQ(At(p, corner.first, corner.second), 0xFF10E030u) << corner.first << "," << corner.second;
  RenderEngine::Present();
}

TEST_F(GlBackendTest, APixelWideScreenQuadAtAnIntegerXFillsExactlyThatColumn) {
  RenderEngine::Clear(0xFF000000u, 1, 1);
  RenderEngine::SetRenderState(RS_ZENABLE, 0);
  // Drawn clockwise on the screen, as the default culling keeps.
  RenderEngine::SetScreenMaterial(nullptr);
  int a = RenderEngine::AddScreenVertexPixels(10.0f, 4.0f, 0, 0, 0xFFFFFFFFu);
  int b = RenderEngine::AddScreenVertexPixels(11.0f, 4.0f, 0, 0, 0xFFFFFFFFu);
  int c = RenderEngine::AddScreenVertexPixels(11.0f, 20.0f, 0, 0, 0xFFFFFFFFu);
  int d = RenderEngine::AddScreenVertexPixels(10.0f, 20.0f, 0, 0, 0xFFFFFFFFu);
  RenderEngine::AddTriangle(a, b, c);
  RenderEngine::AddTriangle(a, c, d);
  RenderEngine::FlushScreenBatch();
  std::vector<uint32_t> p = Pixels();
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      bool inside = x == 10 && y >= 4 && y < 20;
      ASSERT_EQ(At(p, x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    }

  // The same quad turned counter-clockwise is culled.
  RenderEngine::Clear(0xFF000000u, 1, 1);
  RenderEngine::SetScreenMaterial(nullptr);
  a = RenderEngine::AddScreenVertexPixels(10.0f, 4.0f, 0, 0, 0xFFFFFFFFu);
  b = RenderEngine::AddScreenVertexPixels(11.0f, 4.0f, 0, 0, 0xFFFFFFFFu);
  c = RenderEngine::AddScreenVertexPixels(11.0f, 20.0f, 0, 0, 0xFFFFFFFFu);
  RenderEngine::AddTriangle(a, c, b);
  RenderEngine::FlushScreenBatch();
  EXPECT_EQ(At(Pixels(), 10, 8), 0xFF000000u);
}

TEST_F(GlBackendTest, AModulate2xTexturedScreenQuadDoublesTextureTimesDiffuse) {
  // Four texels, one a quadrant, point sampled, rows from the top.
  Texture* texture = nullptr;
  ASSERT_EQ(LoadBlankTexture("QUAD", 2, 2, FMT_A8R8G8B8, &texture, 0, 1, 0), 0);
  const uint8_t texels[4][3] = {{0x80, 0x40, 0xC0}, {0xFF, 0xFF, 0xFF}, {0x10, 0x20, 0x30}, {0x00, 0xFF, 0x80}};
  void* bits;
  int pitch;
  ASSERT_EQ(texture->texture->LockRect(0, 0, &bits, &pitch, 0), GFX_OK);
  for (int i = 0; i < 4; ++i) {
    uint8_t* o = (uint8_t*)bits + (i / 2) * pitch + (i % 2) * 4;
    o[0] = texels[i][2], o[1] = texels[i][1], o[2] = texels[i][0], o[3] = 0xFF;
  }
  texture->texture->UnlockRect(0, 0);

  RenderEngine::Clear(0xFF000000u, 1, 1);
  RenderEngine::SetRenderState(RS_ZENABLE, 0);
  RenderEngine::SetScreenMaterial(CreateMaterial(texture, 1, 0, 1, 0, nullptr));
  RenderEngine::SetTextureStageState(0, TSS_MAGFILTER, TEXF_POINT);
  RenderEngine::SetTextureStageState(0, TSS_MINFILTER, TEXF_POINT);
  const int diffuse[3] = {0x60, 0x80, 0x40};
  ScreenQuad(8, 4, 40, 36, 0xFF000000u | (uint32_t)(diffuse[0] << 16 | diffuse[1] << 8 | diffuse[2]));
  RenderEngine::FlushScreenBatch();

  std::vector<uint32_t> p = Pixels();
  const int centres[4][2] = {{16, 12}, {32, 12}, {16, 28}, {32, 28}};
  for (int i = 0; i < 4; ++i) {
    int expect[3];
    for (int k = 0; k < 3; ++k) expect[k] = Clamp255((2 * texels[i][k] * diffuse[k] + 127) / 255);
    ExpectColour(At(p, centres[i][0], centres[i][1]), expect[0], expect[1], expect[2], "quadrant");
  }
  EXPECT_EQ(At(p, 4, 4) & 0xFFFFFF, 0u);  // outside the quad
}

// The compressed copy of a .raw image, blocks and mip levels made here, as
// the device gets it: each quadrant of blocks where it belongs.
TEST_F(GlBackendTest, ACompressedTextureDrawsItsBlocksTheRightWayUp) {
  ProbeCardCaps();
  if (!TextureCompress) GTEST_SKIP() << "this OpenGL has no DXT textures";
  std::filesystem::create_directories("data/pic");
  std::filesystem::create_directories("data/dds");
  // Colours that 5-6-5 holds exactly.
  const uint8_t colours[4][3] = {{0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0x00, 0x00, 0xFF}, {0x84, 0x82, 0x84}};
  std::vector<unsigned char> raw;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) raw.insert(raw.end(), colours[(y / 4) * 2 + x / 4], colours[(y / 4) * 2 + x / 4] + 3);
  WriteWholeFile("data/pic/tiles.raw", raw);
  Material* tiles = GetMaterial("tiles", 0, 0, 1, 0, nullptr);
  ASSERT_EQ(tiles->texture->format, (uint32_t)FMT_DXT1);

  RenderEngine::Clear(0xFF000000u, 1, 1);
  RenderEngine::SetRenderState(RS_ZENABLE, 0);
  RenderEngine::SetScreenMaterial(tiles);
  RenderEngine::SetTextureStageState(0, TSS_MAGFILTER, TEXF_POINT);
  RenderEngine::SetTextureStageState(0, TSS_MINFILTER, TEXF_POINT);
  ScreenQuad(8, 4, 40, 36, 0xFFFFFFFFu);
  RenderEngine::FlushScreenBatch();
  std::vector<uint32_t> p = Pixels();
  const int centres[4][2] = {{16, 12}, {32, 12}, {16, 28}, {32, 28}};
  for (int i = 0; i < 4; ++i)
    ExpectColour(At(p, centres[i][0], centres[i][1]), colours[i][0], colours[i][1], colours[i][2], "block");
}

TEST_F(GlBackendTest, AnAlphaTestedQuadDropsTexelsBelowTheReference) {
  // An ATEST image from its two files: colours, and a checkerboard of alpha.
  std::filesystem::create_directories("data/pic");
  const uint8_t colour[12] = {0xFF, 0x00, 0x84, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x84, 0x84, 0x84};
  WriteWholeFile("data/pic/fence.raw", std::vector<unsigned char>(colour, colour + 12));
  WriteWholeFile("data/pic/fenceATEST.raw", {0xFF, 0x00, 0x00, 0xFF});
  TextureUseDdsFolder = 0;
  Material* fence = GetMaterial("fenceATEST", 0, 0, 1, 0, nullptr);
  ASSERT_NE(fence->texture->texture, nullptr);

  RenderEngine::Clear(0xFF203040u, 1, 1);
  RenderEngine::SetRenderState(RS_ZENABLE, 0);
  RenderEngine::SetScreenMaterial(fence);
  RenderEngine::SetTextureStageState(0, TSS_MAGFILTER, TEXF_POINT);
  RenderEngine::SetTextureStageState(0, TSS_MINFILTER, TEXF_POINT);
  // Diffuse alpha 128 times texel alpha 255 is 128: exactly the reference,
  // which passes "greater or equal".
  ScreenQuad(8, 4, 40, 36, 0x80FFFFFFu);
  RenderEngine::FlushScreenBatch();

  std::vector<uint32_t> p = Pixels();
  ExpectColour(At(p, 16, 12), 0xFF, 0x00, 0x84, "opaque texel");
  ExpectColour(At(p, 32, 12), 0x20, 0x30, 0x40, "dropped texel");
  ExpectColour(At(p, 16, 28), 0x20, 0x30, 0x40, "dropped texel");
  ExpectColour(At(p, 32, 28), 0x84, 0x84, 0x84, "opaque texel");

  // One step below the reference drops everything.
  RenderEngine::Clear(0xFF203040u, 1, 1);
  RenderEngine::SetScreenMaterial(fence);
  ScreenQuad(8, 4, 40, 36, 0x7FFFFFFFu);
  RenderEngine::FlushScreenBatch();
  p = Pixels();
  ExpectColour(At(p, 16, 12), 0x20, 0x30, 0x40, "below the reference");
}

TEST_F(GlBackendTest, AFoggedWorldTriangleTakesLinearVertexFogByItsDepth) {
  UseHaze = 1;  // world drawing takes fog colour mode 1
  RenderEngine::Clear(0xFF000000u, 1, 1);
  RenderEngine::SetProjection(2.0f, 1.0f, 1000.0f);  // x on screen = x / depth
  SetFog(0x8040F0, 10.0f, 110.0f);
  SetFogEnabled(1);
  RenderEngine::SetWorldMaterial(nullptr);
  const int c[3] = {0x20, 0xC0, 0x40}, fog[3] = {0x80, 0x40, 0xF0};
  // Three quads across the screen: before the fog starts, a quarter into it,
  // and beyond its end. Clockwise as seen on the screen.
  const float depths[3] = {5.0f, 35.0f, 200.0f};
  for (int i = 0; i < 3; ++i) {
    float d = depths[i], left = (-1.0f + i * 2.0f / 3.0f) * d, right = left + d * 2.0f / 3.0f, h = d;
    int a = RenderEngine::AddWorldVertex(left, h, d, 0, 0, 0xFF20C040u);
    int b = RenderEngine::AddWorldVertex(right, h, d, 0, 0, 0xFF20C040u);
    int e = RenderEngine::AddWorldVertex(right, -h, d, 0, 0, 0xFF20C040u);
    int f = RenderEngine::AddWorldVertex(left, -h, d, 0, 0, 0xFF20C040u);
    RenderEngine::AddTriangle(a, b, e);
    RenderEngine::AddTriangle(a, e, f);
  }
  RenderEngine::FlushWorldBatch();

  std::vector<uint32_t> p = Pixels();
  for (int i = 0; i < 3; ++i) {
    float amount = (110.0f - depths[i]) / 100.0f;
    amount = amount < 0 ? 0 : amount > 1 ? 1 : amount;
    int expect[3];
    for (int k = 0; k < 3; ++k) expect[k] = (int)(amount * c[k] + (1.0f - amount) * fog[k] + 0.5f);
    ExpectColour(At(p, 64 * (2 * i + 1) / 6, 24), expect[0], expect[1], expect[2], "third");
  }
}

}  // namespace
