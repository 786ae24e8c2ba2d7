// Figures and helmets on a real OpenGL device (SDL's offscreen driver,
// Mesa): the kit's driver posed at full lock each way and drawn skinned
// covers the pixels that the software triangle filler gives for the same
// posed triangles; the two poses differ where the arms are; a helmet takes
// the colour of the skin it is drawn with.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "graphics/fontfiller.h"
#include "graphics/enginemesh.h"
#include "scene/helmet.h"
#include "graphics/matrix.h"
#include "graphics/material.h"
#include "graphics/meshobject.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "graphics/vertexlighting.h"
#include "graphics/view.h"
#include "platform/drawwindow.h"
#include "platform/graphicsdevice.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/humanwriter.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/testutil.h"
#include "world/humans.h"
#include "world/tracktextures.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace figurepixels_tests {

namespace {

constexpr int W = 256, H = 256;
constexpr uint32_t BACKGROUND = 0xFF000040u;
constexpr float PLANE = 1.2f;   // the view plane's width at 1 m

// Untextured materials for every surface (the world's texture lookup comes
// with the track textures).
Material* PlainLookup(const char*, int, int, int, uint8_t*) { return CreateMaterial(nullptr, 0, 0, 0, 0, nullptr); }

class FigurePixels : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildTrigTables();
    ResetIdentityFrame();
    InitNamedColours();
    UseFreshRealGraphics();
    SetConfigDefaults();
    Config.allowDrop = 1;
    ASSERT_TRUE(OpenHiddenDevice(&window, {.width = W, .height = H}));
    const float sun[3] = {0, 0, 1};
    CreateView(&view, {0, 0, 0}, {0, 0, -65536}, 1.0f, 1.0f, sun);
    SetFullScreenViewRect();
    view.viewSun = {0, 0, 0};
    view.viewUp = {0, 65536, 0};
    for (int c = 0; c < 3; ++c) {
      HemisphereGround[c] = 200;
      HemisphereSpan[c] = 0;
    }
    RenderEngine::SetProjection(PLANE, 0.1f, 100.0f);
    ModelTextureLookup = PlainLookup;
  }
  void TearDown() override {
    HumanSystem::Free(&Humans);
    FreeHelmetModel();
    CurrentView = nullptr;
    ModelTextureLookup = FindTexture;
    CloseHiddenDevice(window);
  }
  void BeginPicture() {
    RenderEngine::Clear(BACKGROUND, 1, 1);
    RenderEngine::SetRenderState(RS_CULLMODE, CULL_NONE);
  }
  std::vector<uint32_t> EndPicture() {
    RenderEngine::FlushWorldBatch();
    std::vector<uint32_t> pixels((size_t)W * H);
    EngineDevice->ReadPixels(0, 0, W, H, pixels.data());
    return pixels;
  }
  TempFolder folder;
  View view;
  void* window = nullptr;
};

// A view-space point on the screen, in pixels.
void Project(const FixedVector& p, float* x, float* y) {
  float vx = (float)p.x / 65536.0f, vy = (float)p.y / 65536.0f, vz = (float)p.z / 65536.0f;
  *x = ((2.0f * vx / (PLANE * vz)) + 1.0f) * 0.5f * W - 0.5f;
  *y = (1.0f - (2.0f * vy / (PLANE * vz))) * 0.5f * H - 0.5f;
}

// The software filler's picture of a posed mesh: every triangle, whichever
// way it winds, filled with value.
void FillReference(std::vector<uint16_t>* picture, const MeshObject& mesh, const FixedFrame& parent,
                   const FixedFrame* parts, uint16_t value, uint8_t onlyPartsFrom = 0, uint8_t onlyPartsTo = 255) {
  int savedWidth = RenderWidth, savedHeight = RenderHeight;
  RenderWidth = W;
  RenderHeight = H;
  SoftSurfacePixels = (uint8_t*)picture->data();
  SoftSurfacePitch = W * 2;
  FillRowTop = 0;
  FillRowBottom = H;
  for (uint32_t t = 0; t < mesh.triangleCount; ++t) {
    float sx[3], sy[3];
    bool wanted = true;
    for (int k = 0; k < 3; ++k) {
      const MeshVertex& v = mesh.vertices[mesh.triangles[t].vertex[k]];
      wanted = wanted && v.part >= onlyPartsFrom && v.part <= onlyPartsTo;
      FixedVector p = v.position;
      if (parts) FixedFrameTransform(parts[v.part], p, &p);
      FixedFrameTransform(parent, p, &p);
      Project(p, &sx[k], &sy[k]);
    }
    if (!wanted) continue;
    for (int order = 0; order < 2; ++order) {
      for (int k = 0; k < 3; ++k) {
        int from = order ? 2 - k : k;
        FillVertexX[k] = (int32_t)std::lround(sx[from] * 4.0f);
        FillVertexY[k] = (int32_t)std::lround(sy[from] * 4.0f);
      }
      FillTriangle16(value);
    }
  }
  RenderWidth = savedWidth;
  RenderHeight = savedHeight;
  SoftSurfacePixels = nullptr;
  FillRowTop = FillRowBottom = 0;
}

// 0: nothing within margin pixels; 1: everything within margin covered; -1 an edge.
int Around(const std::vector<uint16_t>& picture, int x, int y, int margin) {
  int seen = -1;
  for (int dy = -margin; dy <= margin; ++dy)
    for (int dx = -margin; dx <= margin; ++dx) {
      int px = x + dx, py = y + dy;
      int v = px < 0 || py < 0 || px >= W || py >= H ? 0 : (picture[(size_t)(py * W + px)] != 0);
      if (seen == -1) seen = v;
      else if (seen != v) return -1;
    }
  return seen;
}

// The driver's space (x right, y forward, z up) seen from 3 m in front of
// the seat, the seat at the middle of the picture.
FixedFrame FrontView(float seatX, float seatY, float seatZ) {
  FixedFrame f;
  FixedMatrixSet(&f.matrix, FIXED_ONE, 0, 0, 0, 0, FIXED_ONE, 0, -FIXED_ONE, 0);
  f.origin = {MetresToFixed(-seatX), MetresToFixed(-seatZ - .3f), MetresToFixed(3.0f + seatY)};
  return f;
}

std::vector<FixedFrame> Frames(const KitPose& pose) {
  std::vector<FixedFrame> frames;
  for (const PartPose& p : pose.frames) frames.push_back({p.rotation, p.position});
  return frames;
}

TEST_F(FigurePixels, SteeringPosesDrawWhereTheFillerPutsThem) {
  std::string error;
  std::filesystem::create_directories("data/hmn");
  std::filesystem::create_directories("data/move");
  ASSERT_EQ(WriteDefaultFigures("data", {"SALOON"}, &error), 1) << error;
  ASSERT_EQ(HumanSystem::Load(&Humans, nullptr), 1);
  const int figure = HumanSystem::FindFirstFigure(&Humans, 0);
  ASSERT_LT(figure, Humans.figureCount);
  const MeshObject& mesh = *Humans.figures[figure].meshes[0];
  std::vector<KitSkeleton> skeletons = MakeDefaultSkeletons(0);
  KitPoseSet steer = MakeSteerAnimation(skeletons[0], 0, 7);
  // The steer poses sit about the seat.
  const FixedFrame view = FrontView(0, 0, 0);

  std::vector<uint32_t> drawn[2];
  std::vector<uint16_t> arms((size_t)W * H, 0);
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    std::vector<FixedFrame> parts = Frames(steer.poses[side ? 6 : 0]);
    BeginPicture();
    Humans.figures[figure].meshes[0]->DrawSkinned(view, parts.data(), (int)parts.size());
    drawn[side] = EndPicture();
    std::vector<uint16_t> reference((size_t)W * H, 0);
    FillReference(&reference, mesh, view, parts.data(), 1);
    // The arms are frames 3 to 6: the upper arms and forearms of both sides.
    FillReference(&arms, mesh, view, parts.data(), 1, 3, 6);
    int inside = 0, outside = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        uint32_t p = drawn[side][(size_t)(y * W + x)] & 0x00FFFFFFu;
        int around = Around(reference, x, y, 2);
        if (around == 1) {
          ++inside;
          ASSERT_NE(p, BACKGROUND & 0x00FFFFFFu) << x << "," << y;
        } else if (around == 0) {
          ++outside;
          ASSERT_EQ(p, BACKGROUND & 0x00FFFFFFu) << x << "," << y;
        }
      }
    // Seen from the front, the legs reaching forward to the pedals show
    // little of themselves.
    EXPECT_GT(inside, 1200);
    EXPECT_GT(outside, W * H / 2);
  }
  // The poses differ, and only where the arms are in one pose or the other.
  int differ = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const size_t i = (size_t)(y * W + x);
      if ((drawn[0][i] & 0x00FFFFFFu) == (drawn[1][i] & 0x00FFFFFFu)) continue;
      if (Around(arms, x, y, 2) == 0) ADD_FAILURE() << "differs away from the arms at " << x << "," << y;
      ++differ;
    }
  EXPECT_GT(differ, 200);
}

Material* OneColourMaterial(uint8_t r, uint8_t g, uint8_t b) {
  Texture* texture = nullptr;
  EXPECT_EQ(LoadBlankTexture(r ? "RED" : "GREEN", 8, 8, FMT_A8R8G8B8, &texture, 0, 1, 0), 0);
  void* bits = nullptr;
  int pitch = 0;
  EXPECT_EQ(texture->texture->LockRect(0, 0, &bits, &pitch, 0), GFX_OK);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      uint8_t* t = (uint8_t*)bits + y * pitch + x * 4;
      t[0] = b;
      t[1] = g;
      t[2] = r;
      t[3] = 255;
    }
  texture->texture->UnlockRect(0, 0);
  return CreateMaterial(texture, 0, 0, 0, 0, nullptr);
}

TEST_F(FigurePixels, HelmetTakesItsSkinsColour) {
  std::string error;
  std::filesystem::create_directories("data/hmn");
  ASSERT_EQ(WriteHelmetModel("data/hmn/helmet.qze", &error), 1) << error;
  LoadHelmetModel();
  ASSERT_NE(HelmetMeshes[0], nullptr);
  HelmetSkin red, green;
  red.plainMaterial = OneColourMaterial(255, 0, 0);
  green.plainMaterial = OneColourMaterial(0, 255, 0);
  // The helmet 0.8 m ahead, its opening toward the camera: the skin's side
  // faces it.
  FixedFrame frame;
  FixedMatrixSet(&frame.matrix, FIXED_ONE, 0, 0, 0, FIXED_ONE, 0, 0, 0, FIXED_ONE);
  frame.origin = {0, 0, MetresToFixed(.8f)};
  std::vector<uint16_t> reference((size_t)W * H, 0);
  FillReference(&reference, *HelmetMeshes[0], frame, nullptr, 1);
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which);
    BeginPicture();
    DrawHelmetMesh(which ? &green : &red, 0, frame);
    std::vector<uint32_t> pixels = EndPicture();
    int coloured = 0, covered = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        uint32_t p = pixels[(size_t)(y * W + x)];
        int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        int around = Around(reference, x, y, 2);
        if (around == 0) ASSERT_EQ(p & 0x00FFFFFFu, BACKGROUND & 0x00FFFFFFu) << x << "," << y;
        if (around != 1) continue;
        ++covered;
        if (which ? (g > 3 * r + 20 && g > 3 * b + 20) : (r > 3 * g + 20 && r > 3 * b + 20)) ++coloured;
        // No pixel shows the other skin's colour.
        ASSERT_FALSE(which ? (r > 3 * g + 20) : (g > 3 * r + 20)) << x << "," << y;
      }
    EXPECT_GT(covered, 1000);
    // The skin covers the shell; the visor, trim and lining keep their own.
    EXPECT_GT(coloured, covered / 3);
  }
}

// The helmet's two forms, the engine mesh's instance of a level (drawn by
// the vertex shaders) and the level's mesh object (lit on the processor),
// cover the same pixels.
TEST_F(FigurePixels, EngineMeshAndMeshObjectHelmetsCoverTheSamePixels) {
  std::string error;
  std::filesystem::create_directories("data/hmn");
  ASSERT_EQ(WriteHelmetModel("data/hmn/helmet.qze", &error), 1) << error;
  LoadHelmetModel();
  ASSERT_NE(HelmetEngineMesh, nullptr);
  FixedFrame frame;
  FixedMatrixSet(&frame.matrix, FIXED_ONE, 0, 0, 0, FIXED_ONE, 0, 0, 0, FIXED_ONE);
  frame.origin = {0, 0, MetresToFixed(.8f)};
  Matrix4 world;
  MatrixIdentity(&world);
  world.m[3][2] = .8f;
  for (int lod = 0; lod < 3; ++lod) {
    SCOPED_TRACE(lod);
    BeginPicture();
    DrawHelmetMesh(nullptr, lod, frame);
    std::vector<uint32_t> objects = EndPicture();
    BeginPicture();
    RenderEngine::SetViewMatrix(nullptr);
    HelmetEngineMesh->MarkVisible(lod);
    EngineMesh::Draw(HelmetEngineMesh, &world, nullptr, 0);
    std::vector<uint32_t> engine = EndPicture();
    std::vector<uint16_t> covered((size_t)W * H, 0);
    int count = 0;
    for (size_t i = 0; i < covered.size(); ++i)
      if ((objects[i] & 0x00FFFFFFu) != (BACKGROUND & 0x00FFFFFFu)) {
        covered[i] = 1;
        ++count;
      }
    EXPECT_GT(count, 1000);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        bool drawn = (engine[(size_t)(y * W + x)] & 0x00FFFFFFu) != (BACKGROUND & 0x00FFFFFFu);
        int around = Around(covered, x, y, 2);
        if (around == 1) ASSERT_TRUE(drawn) << x << "," << y;
        if (around == 0) ASSERT_FALSE(drawn) << x << "," << y;
      }
  }
}

}  // namespace

}  // namespace figurepixels_tests
