// The OpenGL backend under SDL's offscreen driver: a real context through
// Mesa, no display. Pixels are read back from the back buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/log.h"
#include "graphics/devicecaps.h"
#include "graphics/material.h"
#include "graphics/matrix.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "platform/drawwindow.h"
#include "platform/graphicsdevice.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/testutil.h"

namespace {

class GlBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshRealGraphics();
    SetConfigDefaults();
    ASSERT_TRUE(OpenHiddenDevice(&window, {.width = 64, .height = 48}));
  }
  void TearDown() override {
    CloseHiddenDevice(window);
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

// Exactly the pixels of [x0, x1) x [y0, y1) have the colour; all others are black.
void ExpectRect(const std::vector<uint32_t>& p, int width, int height, int x0, int y0, int x1, int y1,
                uint32_t colour, const std::string& where) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
      ASSERT_EQ(p[(size_t)(y * width + x)] & 0xFFFFFFu, inside ? colour & 0xFFFFFFu : 0u)
          << where << ": pixel " << x << "," << y;
    }
}

// Pixel centres lie on whole pixels on both axes: a square is filled where it
// covers a pixel's centre, and an edge through a centre takes the pixel on
// its left or top side only.
TEST_F(GlBackendTest, PixelCentresLieOnWholePixelsOnBothAxes) {
  struct Case {
    float x0, y0, x1, y1;
    int px0, py0, px1, py1;  // the pixels filled, ends excluded
  } cases[] = {
      {5.25f, 5.25f, 6.25f, 6.25f, 6, 6, 7, 7},      // holds the centre (6, 6) only
      {5.5f, 5.5f, 6.5f, 6.5f, 6, 6, 7, 7},
      {5.75f, 10.75f, 6.75f, 11.75f, 6, 11, 7, 12},
      {10.0f, 4.0f, 12.0f, 7.0f, 10, 4, 12, 7},      // edges through centres: left and top ones take them
      {20.1f, 30.1f, 20.9f, 30.9f, 0, 0, 0, 0},      // between centres: nothing
      {-0.5f, -0.5f, 0.5f, 0.5f, 0, 0, 1, 1},        // the corner pixel
      {62.5f, 46.5f, 64.0f, 48.0f, 63, 47, 64, 48},  // the opposite one
  };
  RenderEngine::SetRenderState(RS_ZENABLE, 0);
  for (const Case& c : cases) {
    RenderEngine::Clear(0xFF000000u, 1, 1);
    RenderEngine::SetScreenMaterial(nullptr);
    ScreenQuad(c.x0, c.y0, c.x1, c.y1, 0xFFFFFFFFu);
    RenderEngine::FlushScreenBatch();
    ExpectRect(Pixels(), 64, 48, c.px0, c.py0, c.px1, c.py1, 0xFFFFFF,
               "square " + std::to_string(c.x0) + "," + std::to_string(c.y0));
  }
}

// A texel is sampled at the pixel's centre on both axes: a 4 x 4 texture over
// [-0.5, 3.5) hits each texel's middle and [0, 4) each texel's top-left
// corner; both give texel (i, j) at pixel (i, j), point sampled.
TEST_F(GlBackendTest, TexelsAreSampledAtPixelCentresOnBothAxes) {
  Texture* texture = nullptr;
  ASSERT_EQ(LoadBlankTexture("GRID", 4, 4, FMT_A8R8G8B8, &texture, 0, 1, 0), 0);
  void* bits;
  int pitch;
  ASSERT_EQ(texture->texture->LockRect(0, 0, &bits, &pitch, 0), GFX_OK);
  auto texel = [](int i, int j) { return 0xFF000000u | (uint32_t)(0x10 + 0x30 * i) << 16 | (uint32_t)(0x10 + 0x30 * j) << 8 | 0x80u; };
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      uint32_t t = texel(i, j);
      memcpy((uint8_t*)bits + j * pitch + i * 4, &t, 4);
    }
  texture->texture->UnlockRect(0, 0);
  RenderEngine::SetRenderState(RS_ZENABLE, 0);
  for (float origin : {-0.5f, 0.0f}) {
    RenderEngine::Clear(0xFF000000u, 1, 1);
    RenderEngine::SetScreenMaterial(CreateMaterial(texture, 0, 0, 1, 0, nullptr));
    RenderEngine::SetTextureStageState(0, TSS_MAGFILTER, TEXF_POINT);
    RenderEngine::SetTextureStageState(0, TSS_MINFILTER, TEXF_POINT);
    ScreenQuad(10 + origin, 20 + origin, 14 + origin, 24 + origin, 0xFFFFFFFFu);
    RenderEngine::FlushScreenBatch();
    std::vector<uint32_t> p = Pixels();
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(At(p, 10 + i, 20 + j) & 0xFFFFFFu, texel(i, j) & 0xFFFFFFu) << origin << ": texel " << i << "," << j;
  }
}

// World drawing: x on the screen is x / depth (the view plane 2 wide), y up
// by the screen's aspect, depth 0 at the near plane and 1 at the far one.
class GlWorldTest : public GlBackendTest {
 protected:
  void SetUp() override {
    GlBackendTest::SetUp();
    RenderEngine::SetProjection(2.0f, 1.0f, 1000.0f);
    RenderEngine::Clear(0xFF000000u, 1, 1);
  }
  // A quad at depth d whose screen rectangle is x0..x1 and y0..y1 in the
  // screen's -1..1 units (y up); clockwise on the screen unless turned.
  void WorldQuad(float x0, float y0, float x1, float y1, float d, uint32_t colour, bool turned = false) {
    const float aspect = 48.0f / 64.0f;
    int a = RenderEngine::AddWorldVertex(x0 * d, y1 * d * aspect, d, 0, 0, colour);
    int b = RenderEngine::AddWorldVertex(x1 * d, y1 * d * aspect, d, 0, 0, colour);
    int c = RenderEngine::AddWorldVertex(x1 * d, y0 * d * aspect, d, 0, 0, colour);
    int e = RenderEngine::AddWorldVertex(x0 * d, y0 * d * aspect, d, 0, 0, colour);
    if (turned) {
      RenderEngine::AddTriangle(a, c, b);
      RenderEngine::AddTriangle(a, e, c);
    } else {
      RenderEngine::AddTriangle(a, b, c);
      RenderEngine::AddTriangle(a, c, e);
    }
  }
};

TEST_F(GlWorldTest, WorldMatricesMoveAQuadByWholePixels) {
  // -0.5..0.5 wide and high: columns 16..47, rows 12..35.
  RenderEngine::SetWorldMaterial(nullptr);
  WorldQuad(-0.5f, -0.5f, 0.5f, 0.5f, 10.0f, 0xFFFFFFFFu);
  RenderEngine::FlushWorldBatch();
  ExpectRect(Pixels(), 64, 48, 16, 12, 48, 36, 0xFFFFFF, "in place");

  // Moved a quarter right and a quarter up (row vectors: the translation is
  // the fourth row): 8 columns right, 6 rows up.
  RenderEngine::Clear(0xFF000000u, 1, 1);
  Matrix4 move;
  MatrixIdentity(&move);
  move.m[3][0] = 0.25f * 10.0f;
  move.m[3][1] = 0.25f * 10.0f * 48.0f / 64.0f;
  RenderEngine::SetObjectMatrix(&move);
  RenderEngine::SetWorldMaterial(nullptr);
  WorldQuad(-0.5f, -0.5f, 0.5f, 0.5f, 10.0f, 0xFFFFFFFFu);
  RenderEngine::FlushWorldBatch();
  ExpectRect(Pixels(), 64, 48, 24, 6, 56, 30, 0xFFFFFF, "moved");
  RenderEngine::SetObjectMatrix(nullptr);
}

TEST_F(GlWorldTest, ClipDepthRunsFromTheNearPlaneToTheFarOne) {
  struct Case {
    float depth;
    bool drawn;
  } cases[] = {{0.75f, false}, {1.5f, true}, {500.0f, true}, {900.0f, true}, {2000.0f, false}};
  for (const Case& c : cases) {
    RenderEngine::Clear(0xFF000000u, 1, 1);
    RenderEngine::SetWorldMaterial(nullptr);
    WorldQuad(-0.5f, -0.5f, 0.5f, 0.5f, c.depth, 0xFFFFFFFFu);
    RenderEngine::FlushWorldBatch();
    EXPECT_EQ(At(Pixels(), 32, 24) & 0xFFFFFFu, c.drawn ? 0xFFFFFFu : 0u) << "depth " << c.depth;
  }
  // The nearer of two quads stays in front whichever is drawn last.
  RenderEngine::Clear(0xFF000000u, 1, 1);
  RenderEngine::SetWorldMaterial(nullptr);
  WorldQuad(-0.5f, -0.5f, 0.5f, 0.5f, 2.0f, 0xFFFF0000u);
  WorldQuad(-0.25f, -0.25f, 0.75f, 0.75f, 900.0f, 0xFF00FF00u);
  RenderEngine::FlushWorldBatch();
  std::vector<uint32_t> p = Pixels();
  EXPECT_EQ(At(p, 32, 24) & 0xFFFFFFu, 0xFF0000u);  // both cover it
  EXPECT_EQ(At(p, 52, 8) & 0xFFFFFFu, 0x00FF00u);   // the far one alone
}

TEST_F(GlWorldTest, WorldTrianglesTurningCounterClockwiseOnTheScreenAreCulled) {
  RenderEngine::SetWorldMaterial(nullptr);
  WorldQuad(-0.5f, -0.5f, 0.0f, 0.5f, 10.0f, 0xFFFFFFFFu);
  WorldQuad(0.0f, -0.5f, 0.5f, 0.5f, 10.0f, 0xFFFFFFFFu, true);
  RenderEngine::FlushWorldBatch();
  std::vector<uint32_t> p = Pixels();
  EXPECT_EQ(At(p, 20, 24) & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_EQ(At(p, 44, 24) & 0xFFFFFFu, 0u);
  // With culling off both are drawn.
  RenderEngine::Clear(0xFF000000u, 1, 1);
  RenderEngine::SetRenderState(RS_CULLMODE, CULL_NONE);
  RenderEngine::SetWorldMaterial(nullptr);
  WorldQuad(0.0f, -0.5f, 0.5f, 0.5f, 10.0f, 0xFFFFFFFFu, true);
  RenderEngine::FlushWorldBatch();
  EXPECT_EQ(At(Pixels(), 44, 24) & 0xFFFFFFu, 0xFFFFFFu);
}

// A render target keeps its rows from the top: what is drawn in its top rows
// shows in the top rows of a quad textured with it.
TEST_F(GlBackendTest, RenderTargetRowsRunFromTheTop) {
  Texture* target = nullptr;
  ASSERT_EQ(LoadBlankTexture("TARGET", 16, 16, FMT_X8R8G8B8, &target, 1, 1, 0), 0);
  RenderEngine::BeginRenderToTexture(target, 0);
  RenderEngine::Clear(0xFF000000u, 0, 1);
  RenderEngine::SetRenderState(RS_ZENABLE, 0);
  RenderEngine::SetScreenMaterial(nullptr);
  ScreenQuad(0, 0, 16, 4, 0xFFFF0000u);   // the top four rows
  ScreenQuad(0, 4, 4, 16, 0xFF00FF00u);   // the left four columns below them
  RenderEngine::FlushScreenBatch();
  RenderEngine::EndRenderToTexture();

  RenderEngine::Clear(0xFF000000u, 1, 1);
  RenderEngine::SetRenderState(RS_ZENABLE, 0);
  RenderEngine::SetScreenMaterial(CreateMaterial(target, 0, 0, 1, 0, nullptr));
  RenderEngine::SetTextureStageState(0, TSS_MAGFILTER, TEXF_POINT);
  RenderEngine::SetTextureStageState(0, TSS_MINFILTER, TEXF_POINT);
  ScreenQuad(20, 10, 36, 26, 0xFFFFFFFFu);
  RenderEngine::FlushScreenBatch();
  std::vector<uint32_t> p = Pixels();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint32_t expect = y < 4 ? 0xFF0000u : x < 4 ? 0x00FF00u : 0u;
      ASSERT_EQ(At(p, 20 + x, 10 + y) & 0xFFFFFFu, expect) << x << "," << y;
    }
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
