// The tracks' pictures on a real OpenGL device (SDL's offscreen driver,
// Mesa): the day sky on the dome and the tarmac on a flat road built with
// the track texture entries, each drawn whole and with the picture's grain.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "graphics/frameclear.h"
#include "graphics/litmesh.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "graphics/view.h"
#include "platform/graphicsdevice.h"
#include "tools/datakit/trackpictures.h"
#include "tools/datakit/tracksurfaces.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/testutil.h"
#include "world/tests/stripfixture.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace trackartpixels_tests {

namespace {

constexpr int W = 256, H = 192;
constexpr uint32_t CLEAR = 0xFF202020u;

int Red(uint32_t p) { return (int)((p >> 16) & 255); }
int Green(uint32_t p) { return (int)((p >> 8) & 255); }
int Blue(uint32_t p) { return (int)(p & 255); }

class TrackArtPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder.path() + "/data/pic");
    std::string error;
    ASSERT_EQ(WriteTrackPictures(folder.path() + "/data/pic", &error), 1) << error;
    InitNamedColours();
    BuildTrigTables();
    UseFreshRealGraphics();
    SetConfigDefaults();
    Config.lagPrevent = 0;
    Use2xTex = 0;
    ASSERT_TRUE(OpenHiddenDevice(&window, {.width = W, .height = H, .useHaze = 0, .renderSize = true}));
    ASSERT_EQ(CreateSpecialTextures(), 1);
    FovTangent = 2.0f;
  }
  void TearDown() override {
    ResetViewGlobals();
    CloseHiddenDevice(window);
  }
  std::vector<uint32_t> Pixels() {
    RenderEngine::EndScene();
    std::vector<uint32_t> out((size_t)W * H);
    EngineDevice->ReadPixels(0, 0, W, H, out.data());
    return out;
  }
  TempFolder folder;
  void* window = nullptr;
  View view;
};

TEST_F(TrackArtPixels, TheDaySkyFillsTheDomeBlueAndCloudy) {
  Material* sky = GetMaterial(PIC_SKY_DAY, 0, 0, 1, 0, nullptr);
  ASSERT_NE(sky, nullptr);
  ASSERT_NE(sky->texture, nullptr);
  ASSERT_NE(sky->texture->texture, nullptr);
  const float sun[3] = {0, 0, 1};
  CreateView(&view, {0, 0, Metres(1)}, {0, -65536, 0}, 1.0f, 1.0f, sun);
  UpdateViewAxes();
  RenderEngine::BeginScene();
  SkipDrawing = 0;
  FrameCleared = 0;
  Config.screenClear = 1;
  DrawSkyBackground({sky, 0.0f, 1000.0f, 400.0f, CLEAR});
  std::vector<uint32_t> p = Pixels();
  std::set<uint32_t> colours;
  int blue = 0, total = 0;
  for (int y = 0; y < view.horizonRow - 2; y += 3)
    for (int x = 0; x < W; x += 3) {
      const uint32_t c = p[(size_t)y * W + x];
      EXPECT_NE(c & 0xFFFFFF, CLEAR & 0xFFFFFF) << x << " " << y;
      colours.insert(c & 0xFFFFFF);
      blue += Blue(c) > Red(c);
      ++total;
    }
  EXPECT_GT(blue, total / 2);
  EXPECT_GT(colours.size(), 30u);
}

TEST_F(TrackArtPixels, TarmacCoversTheRoadWithItsGrain) {
  StripWorld fixtures;
  SetTrackTextures(fixtures.world);
  Material* tarmac = GetMaterial(PIC_TARMAC, 0, 0, 1, 0, nullptr);
  ASSERT_NE(tarmac, nullptr);
  fixtures.world->textures.entries[TEX_TARMAC].material = tarmac;
  // The view here has no lights: the mesh's white is taken as it is.
  fixtures.world->textures.entries[TEX_TARMAC].palette[1].flags = COLOUR_UNLIT;
  StripObject* flat = fixtures.Strip(FIX_FLAT);
  ASSERT_GE(flat->levelCount, 1);
  for (int level = 0; level < flat->levelCount && level < 2; ++level) {
    LodMeshObject::ReleaseMesh(flat);
    flat->BuildLod(level, 0);
    ASSERT_NE(flat->built, nullptr) << level;
    // From 10 m before the road's start, 4 m above it, looking at its middle.
    const float sun[3] = {0, 0, 1};
    CreateView(&view, {Metres(10), 0, Metres(5)}, {0, -64264, 12853}, 1.0f, 1.0f, sun);
    UpdateViewAxes();
    RenderEngine::BeginScene();
    RenderEngine::Clear(CLEAR, 1, 1);
    flat->built->Draw();
    std::vector<uint32_t> p = Pixels();
    // A block of the road's near middle: every pixel drawn and grey; the
    // near level shows the picture's grain.
    std::set<uint32_t> colours;
    for (int y = H / 2 - 2; y < H / 2 + 18; ++y)
      for (int x = W / 2 - 16; x < W / 2 + 16; ++x) {
        const uint32_t c = p[(size_t)y * W + x];
        ASSERT_NE(c & 0xFFFFFF, CLEAR & 0xFFFFFF) << level << ": " << x << " " << y;
        EXPECT_LT(std::abs(Red(c) - Blue(c)), 30) << std::hex << c;
        EXPECT_LT(std::abs(Red(c) - Green(c)), 30) << std::hex << c;
        colours.insert(c & 0xFFFFFF);
      }
    // The far level is drawn plain in the picture's own colour.
    if (level == 0) EXPECT_GT(colours.size(), 10u);
    else EXPECT_EQ(colours.size(), 1u);
  }
}

}  // namespace

}  // namespace trackartpixels_tests
