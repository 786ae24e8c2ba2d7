// Trees and flags on a real OpenGL device (SDL's offscreen driver, Mesa)
// with the device's own back-face culling: what they draw faces the camera,
// so culling takes (nearly) nothing away, and a flag shows from both sides.
#include <gtest/gtest.h>

#include "core/app.h"
#include "core/config.h"
#include "graphics/renderengine.h"
#include "graphics/vertexlighting.h"
#include "graphics/view.h"
#include "platform/drawwindow.h"
#include "platform/graphicsdevice.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "tools/testing/devicerig.h"
#include "world/softbody.h"
#include "world/trees.h"
#include "world/world.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace tracksidepixels_tests {

namespace {

constexpr int W = 256, H = 256;
constexpr uint32_t BACKGROUND = 0xFF000040u;

class TrackSidePixels : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildTrigTables();
    ResetIdentityFrame();
    InitNamedColours();
    UseFreshRealGraphics();
    SetConfigDefaults();
    Config.noTrees = 0;
    saved = {FovTangent, ScreenScale, ScreenWidth, ScreenHeight, RenderWidth, RenderHeight};
    ASSERT_TRUE(OpenHiddenDevice(&window, {.width = W, .height = H, .renderSize = true}));
    FovTangent = 2.0f;
    ScreenScale = 1.0f;
    for (int c = 0; c < 3; ++c) {
      HemisphereGround[c] = 200;
      HemisphereSpan[c] = 0;
    }
    BuildTreeCrownTable();
  }
  void TearDown() override {
    ResetViewGlobals();
    CurrentView = nullptr;
    CurrentRaceSession = nullptr;
    CloseHiddenDevice(window);
    FovTangent = saved.fovTangent;
    ScreenScale = saved.screenScale;
    ScreenWidth = saved.screenWidth;
    ScreenHeight = saved.screenHeight;
    RenderWidth = saved.renderWidth;
    RenderHeight = saved.renderHeight;
  }
  void Look(const FixedVector& camera, const FixedVector& direction) {
    const float sun[3] = {0, 0, 1};
    CreateView(&view, camera, direction, 1.0f, 1.0f, sun);
    UpdateViewAxes();
  }
  // Pixels the object covers, with the device's culling or without.
  template <typename DrawFunction>
  int Covered(bool cull, DrawFunction draw) {
    RenderEngine::Clear(BACKGROUND, 1, 1);
    RenderEngine::SetRenderState(RS_CULLMODE, cull ? CULL_CCW : CULL_NONE);
    draw();
    RenderEngine::FlushWorldBatch();
    RenderEngine::SetRenderState(RS_CULLMODE, CULL_CCW);
    std::vector<uint32_t> pixels((size_t)W * H);
    EngineDevice->ReadPixels(0, 0, W, H, pixels.data());
    int n = 0;
    for (uint32_t p : pixels) n += (p | 0xFF000000u) != BACKGROUND;
    return n;
  }
  View view;
  void* window = nullptr;
  struct Globals {
    float fovTangent, screenScale;
    int screenWidth, screenHeight, renderWidth, renderHeight;
  } saved = {};
};

TEST_F(TrackSidePixels, TreeFacesTheCamera) {
  TreeObject tree(0, 0);
  tree.seed = 21;
  tree.branchCount = 16;
  tree.leafWidth = tree.leafLength = 1.0f;
  tree.Setup();
  for (float side : {-1.0f, 1.0f}) {
    Look({0, MetresToFixed(12.0f * side), MetresToFixed(3.0f)}, {0, MetresToFixed(side), 0});
    PrepareTreeCrownsForView();
    const int all = Covered(false, [&] { tree.Draw(); });
    const int culled = Covered(true, [&] { tree.Draw(); });
    EXPECT_GT(all, 1500) << side;
    EXPECT_EQ(culled, all) << side;
  }
}

TEST_F(TrackSidePixels, FlagShowsFromBothSides) {
  RaceSession session = RaceSession();
  session.windSetting = 1;
  CurrentRaceSession = &session;
  SoftBodyObject flag(MetresToFixed(-1.0f), 0);
  flag.Setup();
  for (float side : {-1.0f, 1.0f}) {
    Look({0, MetresToFixed(6.0f * side), MetresToFixed(1.5f)}, {0, MetresToFixed(side), 0});
    const int all = Covered(false, [&] { flag.Draw(); });
    const int culled = Covered(true, [&] { flag.Draw(); });
    EXPECT_GT(culled, 1000) << side;
    // Without culling both sides draw over the same pixels.
    EXPECT_EQ(culled, all) << side;
  }
}

}  // namespace

}  // namespace tracksidepixels_tests
