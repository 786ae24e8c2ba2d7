// The OpenGL backend under SDL's offscreen driver: a real context through
// Mesa, no display. Pixels are read back from the back buffer.
#include <gtest/gtest.h>

#include <vector>

#include "core/config.h"
#include "graphics/renderengine.h"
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
  void* window = nullptr;
  TempFolder folder;
};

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

}  // namespace
