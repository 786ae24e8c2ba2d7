// The kit cars drawn by the turning preview on a real OpenGL device (SDL's
// offscreen driver, Mesa): only inside the body's projected bounds, over
// its centre, with the same coverage on the hardware and software paths;
// a one-colour skin's hue on the skinned surfaces; and a car's shadow on a
// ground quad.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "scene/cardraw.h"
#include "graphics/carshadows.h"
#include "graphics/enginemesh.h"
#include "graphics/lightmapset.h"
#include "scene/helmet.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/meshobject.h"
#include "graphics/renderengine.h"
#include "graphics/view.h"
#include "platform/drawwindow.h"
#include "platform/graphicsdevice.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/humanwriter.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/kitfont.h"
#include "tools/testing/testutil.h"
#include "vehicle/tests/carfixture.h"
#include "world/humans.h"
#include "world/lightmap.h"
#include "world/world.h"

namespace {

constexpr int W = 256, H = 192;
constexpr uint32_t BACKGROUND = 0xFF00FF;   // magenta

class CarPixels : public KitCarTest {
 protected:
  void SetUp() override {
    KitCarTest::SetUp();
    InitNamedColours();
    UseFreshRealGraphics();
    SetConfigDefaults();
    Config.lagPrevent = 0;
    ASSERT_TRUE(OpenHiddenDevice(&window_, {.width = W, .height = H, .useHaze = 0, .renderSize = true}));
    ASSERT_EQ(CreateSpecialTextures(), 1);
    InitDiscSinCos();
    FovTangent = 2.0f;
    ScreenScale = 1.0f;
    const float sun[3] = {0, 0, 1};
    CreateView(&PreviewView, {0, 0, 0}, {0, -65536, 0}, 1.0f, 1.0f, sun);
    UpdateViewAxes();
  }
  void TearDown() override {
    ShadowCount = CarShadowCount = 0;
    ShadowsGivenUp = 0;
    memset(ProjectedShadows, 0, sizeof ProjectedShadows);
    for (Car* car : cars_) car->Release();
    CurrentView = nullptr;
    CarDrawCulling = 1;
    ResetViewGlobals();
    RenderEngine::FreeAllMeshes();
    RenderEngine::FreeAllTextures(0);
    CloseHiddenDevice(window_);
    KitCarTest::TearDown();
  }
  // The car drawn by the preview on the path chosen; the pixels.
  std::vector<uint32_t> Draw(Car* car, int hardware) {
    CarDrawCulling = hardware;
    RenderEngine::Clear(0xFF000000u | BACKGROUND, 1, 1);
    RenderEngine::BeginScene();
    DrawCarPreview(car, 0x2000, 0x1000, 0, 0, 0.6f, 7.0f, 2.0f);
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
    std::vector<uint32_t> hardware = Draw(car, 1), software = Draw(car, 0);
    // The bounds, with the wheels' reach, projected through the preview's view.
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    NodeBounds(car->renderNodes[0], {0, 0, 0}, lo, hi);
    for (int i = 0; i < car->wheelCount; ++i) {
      const AxlePart& axle = car->axleParts[car->wheels[i].axle == 1 ? 1 : 0];
      Vec3 c = car->wheels[i].hubPosition + car->wheels[i].centreOffset;
      float r = axle.tyreRadius + axle.tyreWidth;
      lo[0] = std::min(lo[0], c.x - r), hi[0] = std::max(hi[0], c.x + r);
      lo[1] = std::min(lo[1], c.y - r), hi[1] = std::max(hi[1], c.y + r);
      lo[2] = std::min(lo[2], c.z - r), hi[2] = std::max(hi[2], c.z + r);
    }
    CurrentView = &PreviewView;
    float sx0 = 1e9f, sy0 = 1e9f, sx1 = -1e9f, sy1 = -1e9f;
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
    const int py0 = (int)std::floor((sy0 + 1) / 2 * H) - 2, py1 = (int)std::ceil((sy1 + 1) / 2 * H) + 2;
    int covered[2] = {0, 0}, outside[2] = {0, 0}, differ = 0;
    for (int row = 0; row < H; ++row)
      for (int x = 0; x < W; ++x) {
        const int y = row;   // read rows run from the top
        const bool in = x >= px0 && x <= px1 && y >= py0 && y <= py1;
        bool on[2];
        for (int k = 0; k < 2; ++k) {
          uint32_t p = (k == 0 ? hardware : software)[(size_t)row * W + x] & 0xFFFFFF;
          on[k] = p != BACKGROUND;
          covered[k] += on[k];
          outside[k] += on[k] && !in;
        }
        differ += on[0] != on[1];
      }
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
    EXPECT_GT(covered[0], 200) << type;
    EXPECT_EQ(outside[0], 0) << type;
    EXPECT_EQ(outside[1], 0) << type;
    // The centre of the box is covered.
    FixedVector centre = {MetresToFixed((lo[0] + hi[0]) / 2), MetresToFixed((lo[1] + hi[1]) / 2),
                          MetresToFixed((lo[2] + hi[2]) / 2)};
    float cx = 0, cy = 0;
    WorldToScreen(centre, &cx, &cy);
    const int x = (int)((cx + 1) / 2 * W), y = (int)((cy + 1) / 2 * H);
    ASSERT_TRUE(x >= 0 && x < W && y >= 0 && y < H) << type;
    EXPECT_NE(hardware[(size_t)y * W + x] & 0xFFFFFF, BACKGROUND) << type;
    EXPECT_NE(software[(size_t)y * W + x] & 0xFFFFFF, BACKGROUND) << type;
    // The two paths cover the same pixels but along edges.
    EXPECT_LT(differ, covered[0] / 8 + 40) << type << " " << covered[0] << " " << covered[1];
    CurrentView = nullptr;
  }
}

// A one-colour skin picture of the car code and skin name.
void WriteSkin(const std::string& code, const std::string& skin, unsigned char r, unsigned char g, unsigned char b) {
  std::vector<unsigned char> rgb(64 * 64 * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = r, rgb[i + 1] = g, rgb[i + 2] = b;
  ASSERT_EQ(WriteJpeg("data/skins/" + code + "_" + skin + ".jpg", 64, 64, rgb.data(), 95), 1);
}

int Brightest(uint32_t p) { return std::max({(int)(p >> 16) & 255, (int)(p >> 8) & 255, (int)p & 255}); }

// Hue in degrees of a pixel; -1 when it is too grey to have one.
float HueOf(uint32_t p) {
  const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
  const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
  if (hi - lo < 3 || (hi - lo) * 4 < hi) return -1;
  float h;
  if (hi == r) h = 60.0f * (float)(g - b) / (float)(hi - lo);
  else if (hi == g) h = 120.0f + 60.0f * (float)(b - r) / (float)(hi - lo);
  else h = 240.0f + 60.0f * (float)(r - g) / (float)(hi - lo);
  return h < 0 ? h + 360.0f : h;
}

TEST_F(CarPixels, AOneColourSkinGivesTheSkinnedSurfacesItsHue) {
  TempFolder folder;
  std::filesystem::create_directories("data/skins");
  CarDefinition d = MakeKitCarDefinition(0);
  const std::string code(d.carCode, strnlen(d.carCode, 4));
  const std::string standard(d.colourSchemes[0].name, strnlen(d.colourSchemes[0].name, 16));
  // The default skin grey, the test skin green: the pixels that differ
  // between the two are the skinned surfaces.
  WriteSkin(code, standard, 128, 128, 128);
  WriteSkin(code, "HUE", 40, 200, 40);
  // Both cars white over the body, so that the pictures show unchanged.
  static CarColours schemes[2];   // the cars keep pointers to them
  for (int k = 0; k < 2; ++k) {
    schemes[k] = d.colourSchemes[0];
    for (Colour& c : schemes[k].body) c = {255, 255, 255, c.flags};
    memset(schemes[k].name, 0, sizeof schemes[k].name);
  }
  memcpy(schemes[0].name, standard.data(), standard.size());
  memcpy(schemes[1].name, "HUE", 3);
  Car* grey = Read(d, 0, -1, 0, 0, nullptr, &schemes[0]);
  Car* green = Read(d, 0, -1, 0, 0, nullptr, &schemes[1]);
  ASSERT_NE(grey, nullptr);
  ASSERT_NE(green, nullptr);
  for (int hardware = 1; hardware >= 0; --hardware) {
    std::vector<uint32_t> a = Draw(grey, hardware), b = Draw(green, hardware);
    int skinned = 0, greenHue = 0, greyBefore = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      const uint32_t pa = a[i] & 0xFFFFFF, pb = b[i] & 0xFFFFFF;
      if (pa == BACKGROUND || pb == BACKGROUND || pa == pb) continue;
      if (Brightest(pb) < 12) continue;   // too dark to show a hue
      ++skinned;
      const float h = HueOf(pb);
      greenHue += h >= 100.0f && h <= 140.0f;
      greyBefore += HueOf(pa) < 0;
    }
    EXPECT_GT(skinned, 300) << hardware;
    EXPECT_GE(greenHue, skinned * 19 / 20) << hardware << " " << skinned;
    EXPECT_GE(greyBefore, skinned * 19 / 20) << hardware << " " << skinned;
  }
  // The grey car given the test skin and reloaded looks like the green one.
  memcpy(schemes[0].name, "HUE\0\0\0\0", 7);
  grey->ReloadAppearance(1);
  for (int hardware = 1; hardware >= 0; --hardware) {
    std::vector<uint32_t> a = Draw(grey, hardware), b = Draw(green, hardware);
    int apart = 0;
    for (size_t i = 0; i < a.size(); ++i) apart += a[i] != b[i];
    EXPECT_EQ(apart, 0) << hardware;
  }
}

// The plate text shows on the car's plates, and again after a device reset
// (which clears the plate table): the car drawn with its plate's text
// differs, on both paths and at both ends, from the same car whose plate
// slot was redrawn blank.
TEST_F(CarPixels, ThePlateShowsItsTextAlsoAfterADeviceReset) {
  TempFolder folder;
  ASSERT_TRUE(LoadKitFont());
  Car* car = Read(MakeKitCarDefinition(0));
  ASSERT_NE(car, nullptr);
  ASSERT_GE(car->plateSlot, 0);
  auto picture = [&](int hardware, uint16_t heading) {
    RenderPendingNumberPlates();
    CarDrawCulling = hardware;
    RenderEngine::Clear(0xFF000000u | BACKGROUND, 1, 1);
    RenderEngine::BeginScene();
    DrawCarPreview(car, heading, 0x1000, 0, 0, 0.3f, 5.0f, 0.4f);
    RenderEngine::FlushWorldBatch();
    RenderEngine::EndScene();
    std::vector<uint32_t> out((size_t)W * H);
    EngineDevice->ReadPixels(0, 0, W, H, out.data());
    return out;
  };
  const uint16_t ends[2] = {0x0000, 0x8000};   // the front, the rear
  std::vector<uint32_t> loaded[2][2], reset[2][2], blank[2][2];
  auto draw = [&](std::vector<uint32_t> (&out)[2][2]) {
    for (int hardware = 0; hardware < 2; ++hardware)
      for (int end = 0; end < 2; ++end) out[hardware][end] = picture(hardware, ends[end]);
  };
  draw(loaded);
  // The reset makes the special textures again and the race reloads each
  // car's appearance.
  ASSERT_EQ(CreateSpecialTextures(), 1);
  car->ReloadAppearance(1);
  ASSERT_GE(car->plateSlot, 0);
  EXPECT_EQ(memcmp(PlateSlots[car->plateSlot].text, "ZVR 01\0\0", 8), 0);
  EXPECT_EQ(PlateSlots[car->plateSlot].references, 1);
  draw(reset);
  // Reloading without a reset keeps the slot and its one reference.
  const int slot = car->plateSlot;
  car->ReloadAppearance(1);
  EXPECT_EQ(car->plateSlot, slot);
  EXPECT_EQ(PlateSlots[slot].references, 1);
  memset(PlateSlots[car->plateSlot].text, 0, sizeof PlateSlots[car->plateSlot].text);
  PlateRebuild[car->plateSlot / 4] = 1;
  draw(blank);
  for (int hardware = 0; hardware < 2; ++hardware) {
    int darker[2] = {0, 0};
    for (int end = 0; end < 2; ++end)
      for (size_t i = 0; i < blank[hardware][end].size(); ++i) {
        const int plain = Brightest(blank[hardware][end][i]);
        darker[0] += Brightest(loaded[hardware][end][i]) + 40 < plain;
        darker[1] += Brightest(reset[hardware][end][i]) + 40 < plain;
      }
    EXPECT_GT(darker[0], 20) << hardware;
    EXPECT_GT(darker[1], 20) << hardware;
  }
  FreeFont();
}

// The plate is light-mapped: where the track's light map is dark the plate
// is darker than where it is bright (the plate's pixels: those its text
// changes), seen from both ends of the car in a race's world.
TEST_F(CarPixels, ThePlateIsDarkerWhereTheTracksLightMapShadesIt) {
  TempFolder folder;
  ASSERT_TRUE(LoadKitFont());
  Car* car = Read(MakeKitCarDefinition(0));
  ASSERT_NE(car, nullptr);
  ASSERT_GE(car->plateSlot, 0);
  auto world = std::make_unique<World>();
  CurrentWorld = world.get();
  FovTangent = 0.4f;
  View camera = {};
  auto picture = [&](int level, float end) {
    // A light map of one level everywhere, as the world builds it.
    std::vector<uint8_t> image(8 * 8 * 4, (uint8_t)level);
    LightMapSet map;
    map.Init();
    EXPECT_EQ(map.Build(!Use2xTex, 8, 8, image.data(), 512, 32), 1);
    WorldLightMap = &map;
    RenderPendingNumberPlates();
    const float sun[3] = {0.3f, 0.6f * end, 0.7f};   // behind the camera: on the plate
    CreateView(&camera, {0, MetresToFixed(5.0f * end), MetresToFixed(0.3f)}, {0, (Fixed)(65536 * end), 0}, 1.0f,
               1.0f, sun);
    CurrentView = &camera;
    UpdateViewAxes();
    RenderEngine::Clear(0xFF000000u | BACKGROUND, 1, 1);
    RenderEngine::BeginScene();
    car->Draw(2, nullptr);
    car->FlushDraw(1);
    RenderEngine::FlushWorldBatch();
    RenderEngine::EndScene();
    std::vector<uint32_t> out((size_t)W * H);
    EngineDevice->ReadPixels(0, 0, W, H, out.data());
    WorldLightMap = nullptr;
    map.Free();
    return out;
  };
  int plates = 0;
  for (float end : {-1.0f, 1.0f}) {
    SCOPED_TRACE(end);
    const std::vector<uint32_t> bright = picture(240, end), shaded = picture(60, end);
    memset(PlateSlots[car->plateSlot].text, 0, sizeof PlateSlots[car->plateSlot].text);
    PlateRebuild[car->plateSlot / 4] = 1;
    const std::vector<uint32_t> blank = picture(240, end);
    memcpy(PlateSlots[car->plateSlot].text, "ZVR 01\0\0", 8);
    PlateRebuild[car->plateSlot / 4] = 1;
    // The plate: the box around the pixels its text changes.
    int x0 = W, y0 = H, x1 = -1, y1 = -1;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const size_t i = (size_t)y * W + x;
        if (Brightest(bright[i]) + 40 >= Brightest(blank[i])) continue;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    if (x1 < 0) continue;   // no plate at this end
    ++plates;
    int darker = 0, lighter = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const size_t i = (size_t)y * W + x;
        darker += Brightest(shaded[i]) + 40 < Brightest(blank[i]) && Brightest(bright[i]) + 40 >= Brightest(blank[i]);
        lighter += Brightest(shaded[i]) > Brightest(bright[i]) + 8;
      }
    EXPECT_GT(darker, 20);
    EXPECT_EQ(lighter, 0);
  }
  EXPECT_GE(plates, 1);
  CurrentView = nullptr;
  CurrentWorld = nullptr;
  FreeFont();
}

// A flat quad of one instance on the ground, facing up.
EngineMesh* GroundQuad(float half) {
  EngineMesh* mesh = EngineMesh::Find("ground");
  mesh->BeginGroups(1);
  mesh->SetGroupMaterial(0, DefaultMaterial, 14);
  mesh->BeginInstance();
  const float n[3] = {0, 0, 1};
  const float p[4][3] = {{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}};
  int v[4];
  for (int i = 0; i < 4; ++i) v[i] = mesh->AddVertex(0, p[i], n, 0xFFC0C0C0u, 0, 0, 0);
  MeshGroup::AddTriangle(&mesh->groups[0], v[0], v[2], v[1]);
  MeshGroup::AddTriangle(&mesh->groups[0], v[0], v[3], v[2]);
  mesh->EndInstance();
  mesh->Finish();
  return mesh;
}

TEST_F(CarPixels, ACarShadowDarkensTheGroundOnlyWithinTheCastersProjectedBox) {
  Car* car = Read(MakeKitCarDefinition(0));
  ASSERT_NE(car, nullptr);
  ASSERT_NE(car->solidMesh, nullptr);
  EngineMesh* body = car->solidMesh;
  MatrixIdentity(&body->worldMatrix);   // the car at the origin
  EngineMesh* ground = GroundQuad(30.0f);
  const float light[3] = {6.0f, -8.0f, 16.0f};
  ProjectedShadow& s = ProjectedShadows[0];
  s.active = 1;
  s.projector = 0;
  s.lightX = light[0], s.lightY = light[1], s.lightZ = light[2];
  s.groundHeight = 0;
  s.casterCount = 1;
  s.casters[0] = {body, 0};
  s.colour[0] = s.colour[1] = s.colour[2] = 80;

  // The camera high over the car, looking down at it.
  CurrentView = &PreviewView;
  FixedMatrix m;
  FixedRotationFromTwoAngles(&m, 0x1000, 0x3000);
  FixedVector direction;
  FixedMatMulVec(m, {0, 65536, 0}, &direction);
  const float distance = 16.0f;
  PreviewView.direction = direction;
  PreviewView.cameraDistance = MetresToFixed(distance);
  PreviewView.position = {(Fixed)((int64_t)direction.x * 16), (Fixed)((int64_t)direction.y * 16),
                          (Fixed)((int64_t)direction.z * 16)};
  UpdateViewAxes();

  auto drawGround = [&](int shadows) {
    RenderEngine::Clear(0xFF000000u | BACKGROUND, 1, 1);
    if (shadows) DrawCarShadows(1, 1, 64);
    RenderEngine::BeginScene();
    CurrentView = &PreviewView;
    UpdateViewAxes();
    ground->MarkShadowed(0, shadows ? 1u : 0u);
    EngineMesh::DrawShadowed(ground, shadows ? ShadowCount : 0, nullptr, nullptr);
    RenderEngine::EndScene();
    std::vector<uint32_t> out((size_t)W * H);
    EngineDevice->ReadPixels(0, 0, W, H, out.data());
    return out;
  };
  std::vector<uint32_t> plain = drawGround(0), shadowed = drawGround(1);
  ASSERT_EQ(ShadowsGivenUp, 0);
  ASSERT_EQ(ShadowCount, 1);
  ASSERT_NE(ShadowTexture(0), nullptr);

  // Without a shadow the ground is one colour over the whole screen.
  const uint32_t groundColour = plain[0] & 0xFFFFFF;
  ASSERT_NE(groundColour, BACKGROUND);
  for (uint32_t p : plain) ASSERT_EQ(p & 0xFFFFFF, groundColour);

  // The casters' box: the body's bounding box corners seen from the light
  // and carried down to the ground, in plain C++; on screen through the
  // same view, wider by a pixel and three shadow texels: the texture
  // matrix's offset of 1.5 and 1 texels and the soft reduction's filter.
  float gx0 = 1e9f, gy0 = 1e9f, gx1 = -1e9f, gy1 = -1e9f;
  for (int corner = 0; corner < 8; ++corner) {
    const float q[3] = {corner & 1 ? body->boxMax[0] : body->boxMin[0], corner & 2 ? body->boxMax[1] : body->boxMin[1],
                        corner & 4 ? body->boxMax[2] : body->boxMin[2]};
    const float t = light[2] / (light[2] - q[2]);
    const float x = light[0] + (q[0] - light[0]) * t, y = light[1] + (q[1] - light[1]) * t;
    gx0 = std::min(gx0, x), gx1 = std::max(gx1, x);
    gy0 = std::min(gy0, y), gy1 = std::max(gy1, y);
  }
  const float texel = 3 * std::max(gx1 - gx0, gy1 - gy0) * 1.2307693f / 64.0f;
  gx0 -= texel, gy0 -= texel, gx1 += texel, gy1 += texel;
  float sx0 = 1e9f, sy0 = 1e9f, sx1 = -1e9f, sy1 = -1e9f;
  for (int corner = 0; corner < 4; ++corner) {
    FixedVector p = {MetresToFixed(corner & 1 ? gx1 : gx0), MetresToFixed(corner & 2 ? gy1 : gy0), 0};
    float x = 0, y = 0;
    WorldToScreen(p, &x, &y);
    sx0 = std::min(sx0, x), sx1 = std::max(sx1, x);
    sy0 = std::min(sy0, y), sy1 = std::max(sy1, y);
  }
  const int px0 = (int)std::floor((sx0 + 1) / 2 * W) - 1, px1 = (int)std::ceil((sx1 + 1) / 2 * W) + 1;
  const int py0 = (int)std::floor((sy0 + 1) / 2 * H) - 1, py1 = (int)std::ceil((sy1 + 1) / 2 * H) + 1;
  ASSERT_GT(px0, 0);
  ASSERT_LT(px1, W - 1);
  ASSERT_GT(py0, 0);
  ASSERT_LT(py1, H - 1);

  int darkened = 0, outsideChanged = 0;
  const int g = (groundColour >> 8) & 255;
  for (int row = 0; row < H; ++row)
    for (int x = 0; x < W; ++x) {
      const uint32_t p = shadowed[(size_t)row * W + x] & 0xFFFFFF;
      const bool in = x >= px0 && x <= px1 && row >= py0 && row <= py1;
      if (!in) outsideChanged += p != groundColour;
      else darkened += (int)((p >> 8) & 255) * 10 < g * 7;
    }
  if (getenv("ZVR_CARPIXELS_DUMP")) {
    FILE* f = fopen("/tmp/carshadow.ppm", "wb");
    fprintf(f, "P6 %d %d 255\n", W, H);
    for (int row = 0; row < H; ++row)
      for (int x = 0; x < W; ++x) {
        uint32_t p = shadowed[(size_t)row * W + x];
        bool box = (x == px0 || x == px1) || (row == py0 || row == py1);
        unsigned char rgb[3] = {(unsigned char)(box ? 255 : p >> 16), (unsigned char)(box ? 0 : p >> 8), (unsigned char)p};
        fwrite(rgb, 1, 3, f);
      }
    fclose(f);
  }
  EXPECT_EQ(outsideChanged, 0);
  EXPECT_GT(darkened, 200);
  // The ground right under the car's middle is in the shadow.
  float cx = 0, cy = 0;
  WorldToScreen({0, 0, 0}, &cx, &cy);
  const uint32_t under = shadowed[(size_t)((cy + 1) / 2 * H) * W + (size_t)((cx + 1) / 2 * W)] & 0xFFFFFF;
  EXPECT_LT((int)((under >> 8) & 255) * 10, g * 7) << std::hex << under << " " << groundColour;
  CurrentView = nullptr;
}

// The driver of an open car up close: the figure is drawn the same way on
// both paths, the helmet as the helmet engine mesh's instance on the
// hardware path and as its mesh object on the software path; the two cover
// the same pixels but along edges.
TEST_F(CarPixels, TheDriversHelmetSitsAlikeOnBothPaths) {
  TempFolder folder;
  std::string error;
  std::filesystem::create_directories("data/hmn");
  std::filesystem::create_directories("data/move");
  ASSERT_EQ(WriteDefaultFigures("data", FigureAnimationCodes(), &error), 1) << error;
  ASSERT_EQ(HumanSystem::Load(&Humans, nullptr), 1);
  ASSERT_EQ(WriteHelmetModel("data/hmn/helmet.qze", &error), 1) << error;
  LoadHelmetModel();
  ASSERT_NE(HelmetEngineMesh, nullptr);
  RunMode = 0;
  Car* car = Read(MakeKitCarDefinition(7));   // an open single-seater
  ASSERT_NE(car, nullptr);
  car->definitionFlags |= 0x2;   // the driver in software-path draws too
  const int figure = HumanSystem::FindFirstFigure(&Humans, 0);
  ASSERT_GE(figure, 0);
  auto picture = [&](int hardware, int driver) {
    car->SetDriverFigure(driver ? figure : -1);
    CarDrawCulling = hardware;
    RenderEngine::Clear(0xFF000000u | BACKGROUND, 1, 1);
    RenderEngine::BeginScene();
    DrawCarPreview(car, 0x2000, 0x1000, 0, 0, 0.8f, 2.5f, 2.0f);
    RenderEngine::FlushWorldBatch();
    RenderEngine::EndScene();
    std::vector<uint32_t> out((size_t)W * H);
    EngineDevice->ReadPixels(0, 0, W, H, out.data());
    if (getenv("ZVR_CARPIXELS_DUMP")) {
      char name[64];
      snprintf(name, sizeof name, "/tmp/driver%d%d.ppm", hardware, driver);
      FILE* f = fopen(name, "wb");
      fprintf(f, "P6 %d %d 255\n", W, H);
      for (uint32_t p : out) {
        unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
        fwrite(rgb, 1, 3, f);
      }
      fclose(f);
    }
    return out;
  };
  std::vector<uint32_t> with[2] = {picture(0, 1), picture(1, 1)}, without[2] = {picture(0, 0), picture(1, 0)};
  int driverPixels[2] = {0, 0}, differ = 0;
  for (size_t i = 0; i < with[0].size(); ++i) {
    bool drawn[2];
    for (int k = 0; k < 2; ++k) {
      drawn[k] = (with[k][i] & 0xFFFFFF) != BACKGROUND;
      driverPixels[k] += (with[k][i] & 0xFFFFFF) != (without[k][i] & 0xFFFFFF);
    }
    differ += drawn[0] != drawn[1];
  }
  EXPECT_GT(driverPixels[0], 150);
  EXPECT_GT(driverPixels[1], 150);
  EXPECT_LE(differ, 8) << driverPixels[0] << " " << driverPixels[1];
  // The helmet is part of what both drew: without it each path loses pixels.
  car->SetDriverFigure(figure);
  car->UpdateDriverAnimations();
  ASSERT_NE(car->driverAnim, nullptr);
  DriverFigure* body = car->driverAnim->figure;
  ASSERT_TRUE(body->flags & 1);
  body->flags &= ~1u;
  std::vector<uint32_t> bare[2] = {picture(0, 1), picture(1, 1)};
  body->flags |= 1;
  // Where each path drew the helmet: those masks agree but along edges.
  int helmet[2] = {0, 0}, apart = 0;
  for (size_t i = 0; i < with[0].size(); ++i) {
    bool in[2];
    for (int k = 0; k < 2; ++k) {
      in[k] = (bare[k][i] & 0xFFFFFF) != (with[k][i] & 0xFFFFFF);
      helmet[k] += in[k];
    }
    apart += in[0] != in[1];
  }
  EXPECT_GT(helmet[0], 10);
  EXPECT_GT(helmet[1], 10);
  EXPECT_LE(apart, helmet[0] / 3) << helmet[0] << " " << helmet[1] << " " << apart;
  car->SetDriverFigure(-1);
  HumanSystem::Free(&Humans);
  FreeHelmetModel();
}

}  // namespace
