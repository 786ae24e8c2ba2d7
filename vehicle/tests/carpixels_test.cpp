// The kit cars drawn by the turning preview on a real OpenGL device (SDL's
// offscreen driver, Mesa): only inside the body's projected bounds, over
// its centre, with the same coverage on the hardware and software paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "graphics/cardraw.h"
#include "graphics/madetextures.h"
#include "graphics/meshobject.h"
#include "graphics/renderengine.h"
#include "graphics/view.h"
#include "platform/drawwindow.h"
#include "platform/graphicsdevice.h"
#include "vehicle/tests/carfixture.h"

namespace {

// The window, the screen and render sizes and the pixels read back all share this one size, so a
// pixel is found at row * W + x.
constexpr int W = 256, H = 192;
// Held as 24 bits: Draw adds the alpha for the clear, and the counts mask it off before comparing.
// A car pixel of exactly this colour would count as uncovered.
constexpr uint32_t BACKGROUND = 0xFF00FF;   // magenta

class CarPixels : public KitCarTest {
 protected:
  void SetUp() override {
    KitCarTest::SetUp();
    InitNamedColours();
    SysUseRecordingGraphics(false);
    ResetRenderEngineGlobals();
    SetConfigDefaults();
    Config.lagPrevent = 0;
    window_ = SysCreateHiddenDrawWindow(W, H);
    // A failed ASSERT ends SetUp and skips the test body, but TearDown still runs, so it can be
    // handed a null window_.
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(RenderEngine::PreInit(window_, 1, -1, 0, 0, 0), 0);
    ScreenWidth = RenderWidth = W;
    ScreenHeight = RenderHeight = H;
    ASSERT_EQ(RenderEngine::CreateDevice(window_, 1, 0), 0);
    ASSERT_EQ(CreateSpecialTextures(), 1);
    InitDiscSinCos();
    FovTangent = 2.0f;
    ScreenScale = 1.0f;
    const float sun[3] = {0, 0, 1};
    CreateView(&PreviewView, {0, 0, 0}, {0, -65536, 0}, 1.0f, 1.0f, sun);
    UpdateViewAxes();
  }
  void TearDown() override {
    // The cars are released while the engine's meshes still exist; the window goes after the
    // engine's globals are reset, and the base fixture deletes the Car objects last.
    for (Car* car : cars_) car->Release();
    CurrentView = nullptr;
    CarDrawCulling = 1;
    ResetViewGlobals();
    RenderEngine::FreeAllMeshes();
    ResetRenderEngineGlobals();
    SysDestroyHiddenDrawWindow(window_);
    KitCarTest::TearDown();
  }
  // The car drawn by the preview on the path chosen; the pixels.
  std::vector<uint32_t> Draw(Car* car, int hardware) {
    CarDrawCulling = hardware;
    RenderEngine::Clear(0xFF000000u | BACKGROUND, 1, 1);
    RenderEngine::BeginScene();
    DrawCarPreview(car, 0x2000, 0x1000, 0, 0, 0.6f, 7.0f, 2.0f);
    // Flushed inside the scene and before the read back, so that nothing still waiting in the
    // batch is absent from the pixels.
    RenderEngine::FlushWorldBatch();
    RenderEngine::EndScene();
    std::vector<uint32_t> out((size_t)W * H);
    EngineDevice->ReadPixels(0, 0, W, H, out.data());
    return out;
  }
  void* window_ = nullptr;
};

// The body's bounds over every node of the level-0 render node, each node's
// vertices moved by its frame's origin.
void NodeBounds(const MeshObject* node, FixedVector origin, float lo[3], float hi[3]) {
  // lo and hi are only ever widened, so the caller must seed them with large opposite values; a
  // node without vertices leaves them alone.
  for (uint32_t i = 0; i < node->vertexCount; ++i) {
    const FixedVector& p = node->vertices[i].position;
    float v[3] = {(p.x + origin.x) / 65536.0f, (p.y + origin.y) / 65536.0f, (p.z + origin.z) / 65536.0f};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], v[k]);
      hi[k] = std::max(hi[k], v[k]);
    }
  }
  for (uint32_t c = 0; c < node->childCount; ++c) {
    const MeshObject* child = node->children[c];
    // Origins add up down the tree: a child at x 1.5 (98304) under a node at 0.5 (32768) has its
    // vertices moved by 2.0 (131072).
    FixedVector o = {origin.x + child->localFrame.origin.x, origin.y + child->localFrame.origin.y,
                     origin.z + child->localFrame.origin.z};
    NodeBounds(child, o, lo, hi);
  }
}

TEST_F(CarPixels, EveryKitCarDrawsInsideItsBoundsOnBothPaths) {
  for (int type = 0; type < 18; ++type) {
    Car* car = Read(MakeKitCarDefinition(type));
    ASSERT_NE(car, nullptr) << type;
    ASSERT_NE(car->renderNodes[0], nullptr) << type;
    // Both pictures are drawn with the same preview arguments, so any difference between them
    // comes from the path alone.
    std::vector<uint32_t> hardware = Draw(car, 1), software = Draw(car, 0);
    // The bounds, with the wheels' reach, projected through the preview's view.
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    NodeBounds(car->renderNodes[0], {0, 0, 0}, lo, hi);
    for (int i = 0; i < car->wheelCount; ++i) {
      const AxlePart& axle = car->axleParts[car->wheels[i].axle == 1 ? 1 : 0];
      Vec3 c = car->wheels[i].hubPosition + car->wheels[i].centreOffset;
      // Radius plus width reaches beyond every point of the tyre however the wheel is turned: with
      // 0.3 and 0.2 the box extends 0.5 from the centre, while the tyre's own corner is nearer
      // than that.
      float r = axle.tyreRadius + axle.tyreWidth;
      lo[0] = std::min(lo[0], c.x - r), hi[0] = std::max(hi[0], c.x + r);
      lo[1] = std::min(lo[1], c.y - r), hi[1] = std::max(hi[1], c.y + r);
      lo[2] = std::min(lo[2], c.z - r), hi[2] = std::max(hi[2], c.z + r);
    }
    // WorldToScreen needs the view the car was drawn with, so this has to follow the two Draw
    // calls.
    CurrentView = &PreviewView;
    float sx0 = 1e9f, sy0 = 1e9f, sx1 = -1e9f, sy1 = -1e9f;
    // The bits of corner pick the high or low side of x, y and z: corner 5 is high x, low y, high
    // z.
    for (int corner = 0; corner < 8; ++corner) {
      FixedVector p = {MetresToFixed(corner & 1 ? hi[0] : lo[0]), MetresToFixed(corner & 2 ? hi[1] : lo[1]),
                       MetresToFixed(corner & 4 ? hi[2] : lo[2])};
      float x = 0, y = 0;
      WorldToScreen(p, &x, &y);
      sx0 = std::min(sx0, x), sx1 = std::max(sx1, x);
      sy0 = std::min(sy0, y), sy1 = std::max(sy1, y);
    }
    // Screen rows: y down from the top.
    const int px0 = (int)std::floor((sx0 + 1) / 2 * W) - 2, px1 = (int)std::ceil((sx1 + 1) / 2 * W) + 2;
    // Rounded outwards with two pixels to spare: projected rows from -0.5 to 0.5 are 48 to 144 of
    // 192, and become 46 to 146.
    const int py0 = (int)std::floor((sy0 + 1) / 2 * H) - 2, py1 = (int)std::ceil((sy1 + 1) / 2 * H) + 2;
    int covered[2] = {0, 0}, outside[2] = {0, 0}, differ = 0;
    for (int row = 0; row < H; ++row)
      for (int x = 0; x < W; ++x) {
        const int y = row;   // read rows run from the top
        const bool in = x >= px0 && x <= px1 && y >= py0 && y <= py1;
        bool on[2];
        for (int k = 0; k < 2; ++k) {
          // Index 0 is the hardware picture and 1 the software one, here and in covered, outside
          // and on.
          uint32_t p = (k == 0 ? hardware : software)[(size_t)row * W + x] & 0xFFFFFF;
          on[k] = p != BACKGROUND;
          covered[k] += on[k];
          outside[k] += on[k] && !in;
        }
        differ += on[0] != on[1];
      }
    // For looking at by eye: with the variable set, the first car's hardware picture is written as
    // a binary PPM with the expected bounds outlined over it.
    if (getenv("ZVR_CARPIXELS_DUMP") && type == 0) {
      FILE* f = fopen("/tmp/carpixels.ppm", "wb");
      fprintf(f, "P6 %d %d 255\n", W, H);
      for (int row = 0; row < H; ++row)
        for (int x = 0; x < W; ++x) {
          uint32_t p = hardware[(size_t)row * W + x];
          bool box = (x == px0 || x == px1) || (row == py0 || row == py1);
          unsigned char rgb[3] = {(unsigned char)(box ? 0 : p >> 16), (unsigned char)(box ? 255 : p >> 8), (unsigned char)p};
          fwrite(rgb, 1, 3, f);
        }
      fclose(f);
    }
    // Only the hardware count has a floor; the limit on differ carries it to the software path.
    // With 201 pixels covered, at most 64 may differ, so software covers at least 137.
    EXPECT_GT(covered[0], 200) << type;
    EXPECT_EQ(outside[0], 0) << type;
    EXPECT_EQ(outside[1], 0) << type;
    // The centre of the box is covered.
    FixedVector centre = {MetresToFixed((lo[0] + hi[0]) / 2), MetresToFixed((lo[1] + hi[1]) / 2),
                          MetresToFixed((lo[2] + hi[2]) / 2)};
    float cx = 0, cy = 0;
    WorldToScreen(centre, &cx, &cy);
    // Projected 0, 0 is the middle of the picture, pixel 128, 96.
    int x = (int)((cx + 1) / 2 * W), y = (int)((cy + 1) / 2 * H);
    // The drawn pixels reach round the centre on every side.
    int minX = W, maxX = -1, minY = H, maxY = -1;
    for (int row = 0; row < H; ++row)
      for (int px = 0; px < W; ++px)
        if ((hardware[(size_t)row * W + px] & 0xFFFFFF) != BACKGROUND) {
          minX = std::min(minX, px), maxX = std::max(maxX, px);
          minY = std::min(minY, row), maxY = std::max(maxY, row);
        }
    // Compares extents, not the centre pixel itself. With nothing drawn, minX stays W and maxX
    // stays -1, so the check fails.
    const bool centreCovered = x > minX && x < maxX && y > minY && y < maxY;
    EXPECT_TRUE(centreCovered) << type;
    // The two paths cover the same pixels but along edges.
    EXPECT_LT(differ, covered[0] / 8 + 40) << type << " " << covered[0] << " " << covered[1];
    CurrentView = nullptr;
  }
}

}  // namespace
