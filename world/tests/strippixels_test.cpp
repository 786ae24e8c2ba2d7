// The flat strip fixture drawn on a real OpenGL device (SDL's offscreen
// driver, Mesa): its lit mesh puts the road's picture on the road and
// nothing beside it, drawn on its own or through a world render batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "graphics/enginemesh.h"
#include "graphics/litmesh.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "graphics/view.h"
#include "platform/drawwindow.h"
#include "platform/graphicsdevice.h"
#include "tools/testing/devicerig.h"
#include "world/tests/stripfixture.h"

namespace {

constexpr int W = 256, H = 192;

int Red(uint32_t p) { return (int)((p >> 16) & 255); }
int Green(uint32_t p) { return (int)((p >> 8) & 255); }
int Blue(uint32_t p) { return (int)(p & 255); }

class StripPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    InitNamedColours();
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
  // Red over the left half of the picture (u below 0.5), blue over the right.
  Material* HalvesPicture() {
    const int side = 64;
    std::vector<uint8_t> rgba((size_t)side * side * 4);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        uint8_t* p = &rgba[((size_t)y * side + x) * 4];
        p[0] = x < side / 2 ? 255 : 0;
        p[1] = 0;
        p[2] = x < side / 2 ? 0 : 255;
        p[3] = 255;
      }
    return MaterialFromPicture("STRIPHALVES", side, rgba);
  }
  void* window = nullptr;
  View view;
};

TEST_F(StripPixels, TheFlatRoadShowsItsPictureWhereItLies) {
  StripWorld fixtures;
  Material* halves = HalvesPicture();
  ASSERT_NE(halves, nullptr);
  fixtures.world->textures.entries[0].material = halves;
  StripObject* flat = fixtures.Strip(FIX_FLAT);
  flat->BuildLod(0, 0);
  ASSERT_NE(flat->built, nullptr);

  // From 10 m before the road's start, 4 m above it, looking at its middle.
  const float sun[3] = {0, 0, 1};
  CreateView(&view, {Metres(10), 0, Metres(5)}, {0, -64264, 12853}, 1.0f, 1.0f, sun);
  UpdateViewAxes();
  RenderEngine::BeginScene();
  RenderEngine::Clear(0xFF202020u, 1, 1);
  flat->built->Draw();
  RenderEngine::EndScene();
  std::vector<uint32_t> pixels((size_t)W * H);
  EngineDevice->ReadPixels(0, 0, W, H, pixels.data());
  auto at = [&](int x, int y) { return pixels[(size_t)y * W + x]; };

  // The road's middle lies on the middle row, its start a little below.
  const int row = H / 2 + 10;
  const uint32_t left = at(W / 2 - 12, row), right = at(W / 2 + 12, row);
  EXPECT_GT(Red(left), 200) << std::hex << left;
  EXPECT_LT(Blue(left), 60) << std::hex << left;
  EXPECT_GT(Blue(right), 200) << std::hex << right;
  EXPECT_LT(Red(right), 60) << std::hex << right;
  // Beside the road and above its far end: nothing drawn.
  EXPECT_EQ(at(2, row) & 0xFFFFFF, 0x202020u) << std::hex << at(2, row);
  EXPECT_EQ(at(W - 3, row) & 0xFFFFFF, 0x202020u) << std::hex << at(W - 3, row);
  EXPECT_EQ(at(W / 2, 8) & 0xFFFFFF, 0x202020u) << std::hex << at(W / 2, 8);
  (void)Green;
}

// The road through a render batch, with the device's back-face culling on,
// covers the pixels its own lit mesh covers.
TEST_F(StripPixels, ABatchedRoadFacesTheCameraAsItsOwnMeshDoes) {
  StripWorld fixtures;
  fixtures.world->textures.entries[0].material = HalvesPicture();
  ASSERT_NE(fixtures.world->textures.entries[0].material, nullptr);
  StripObject* flat = fixtures.Strip(FIX_FLAT);
  const float sun[3] = {0, 0, 1};
  CreateView(&view, {Metres(10), 0, Metres(5)}, {0, -64264, 12853}, 1.0f, 1.0f, sun);
  UpdateViewAxes();
  RenderEngine::SetRenderState(RS_CULLMODE, CULL_CCW);
  auto covered = [&](auto draw) {
    RenderEngine::BeginScene();
    RenderEngine::Clear(0xFF202020u, 1, 1);
    draw();
    RenderEngine::EndScene();
    std::vector<uint32_t> pixels((size_t)W * H);
    EngineDevice->ReadPixels(0, 0, W, H, pixels.data());
    int n = 0;
    for (uint32_t p : pixels) n += (p & 0xFFFFFF) != 0x202020u;
    return n;
  };
  flat->BuildLod(0, 0);
  ASSERT_NE(flat->built, nullptr);
  ASSERT_EQ(flat->built->TypeId(), 2);
  const int own = covered([&] { flat->built->Draw(); });
  EXPECT_GT(own, 1000);

  const LitMesh* lit = static_cast<const LitMesh*>(flat->built);
  EngineMesh* batch = EngineMesh::Find("World0");
  batch->BeginGroups((int)lit->groupCount);
  for (uint32_t g = 0; g < lit->groupCount; ++g) batch->SetGroupMaterial((int)g, lit->groups[g].material, 14);
  LodMeshObject::AddToBatch(flat, batch, 0);
  ASSERT_EQ(batch->Finish(), 1);
  const int batched = covered([&] {
    batch->MarkVisible(flat->levels[0].instance);
    EngineMesh::Draw(batch, nullptr, nullptr, 0);
  });
  EXPECT_NEAR(batched, own, own / 50);
  EngineMesh::Free(batch);
}

// A texture list entry's picture through a render batch comes out in the
// colours its own lit mesh draws: the batch draws the lit vertex colours as
// they are, with no second lighting of its own.
TEST_F(StripPixels, ABatchedRoadShowsTheColoursOfItsOwnMesh) {
  StripWorld fixtures;
  ASSERT_NE(HalvesPicture(), nullptr);   // cached as "STRIPHALVES"
  TrackTexture& entry = fixtures.world->textures.entries[0];
  memset(entry.name, 0, sizeof entry.name);
  memcpy(entry.name, "STRIPHALVES", 11);
  const int runMode = RunMode;
  RunMode = RUN_NORMAL;
  entry.Load();
  RunMode = runMode;
  ASSERT_NE(entry.material, nullptr);
  ASSERT_NE(entry.material->texture, nullptr);
  StripObject* flat = fixtures.Strip(FIX_FLAT);
  const float sun[3] = {0, 0, 1};
  CreateView(&view, {Metres(10), 0, Metres(5)}, {0, -64264, 12853}, 1.0f, 1.0f, sun);
  UpdateViewAxes();
  auto frame = [&](auto draw) {
    RenderEngine::BeginScene();
    RenderEngine::Clear(0xFF202020u, 1, 1);
    draw();
    RenderEngine::EndScene();
    std::vector<uint32_t> pixels((size_t)W * H);
    EngineDevice->ReadPixels(0, 0, W, H, pixels.data());
    return pixels;
  };
  flat->BuildLod(0, 0);
  ASSERT_NE(flat->built, nullptr);
  ASSERT_EQ(flat->built->TypeId(), 2);
  const std::vector<uint32_t> own = frame([&] { flat->built->Draw(); });

  const LitMesh* lit = static_cast<const LitMesh*>(flat->built);
  EngineMesh* batch = EngineMesh::Find("World0");
  batch->BeginGroups((int)lit->groupCount);
  for (uint32_t g = 0; g < lit->groupCount; ++g) batch->SetGroupMaterial((int)g, lit->groups[g].material, 14);
  LodMeshObject::AddToBatch(flat, batch, 0);
  ASSERT_EQ(batch->Finish(), 1);
  const std::vector<uint32_t> batched = frame([&] {
    batch->MarkVisible(flat->levels[0].instance);
    EngineMesh::Draw(batch, nullptr, nullptr, 0);
  });
  const int row = H / 2 + 10;
  for (int x : {W / 2 - 12, W / 2 + 12}) {
    const uint32_t a = own[(size_t)row * W + x], b = batched[(size_t)row * W + x];
    EXPECT_GT(std::max(Red(a), Blue(a)), 200) << std::hex << a;
    EXPECT_NEAR(Red(b), Red(a), 6) << std::hex << a << " " << b;
    EXPECT_NEAR(Green(b), Green(a), 6) << std::hex << a << " " << b;
    EXPECT_NEAR(Blue(b), Blue(a), 6) << std::hex << a << " " << b;
  }
  EngineMesh::Free(batch);
}

}  // namespace
