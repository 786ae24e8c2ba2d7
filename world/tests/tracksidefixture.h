// Drawing the track side's moving things on the recording device: a view
// from a camera looking along +y, the recorded draws and their vertices,
// and a small figure table written with the data kit's human-system writer.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/colours.h"
#include "graphics/objectmodel.h"
#include "graphics/renderengine.h"
#include "graphics/view.h"
#include "platform/recordinggraphics.h"
#include "tools/datakit/humanwriter.h"
#include "world/humans.h"
#include "world/trees.h"
#include "world/world.h"

struct DrawnVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

class RecordingView : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool tables = false;
    if (!tables) {
      BuildTrigTables();
      tables = true;
    }
    ResetIdentityFrame();
    InitNamedColours();
    saved = {FovTangent, ScreenScale, FrameStepMs, RenderWidth, RenderHeight};
    SysUseRecordingGraphics(true);
    SysResetRecordingGraphics();
    ResetRenderEngineGlobals();
    SetConfigDefaults();
    ASSERT_EQ(RenderEngine::PreInit(nullptr, 1, -1, 0, 0, 0), 0);
    ASSERT_EQ(RenderEngine::CreateDevice(nullptr, 1, 0), 0);
    RenderWidth = 800;
    RenderHeight = 600;
    FovTangent = 2.0f;   // 90 degrees: the projection scale is 131072
    ScreenScale = 1.0f;
    FrameStepMs = 10;
    BuildTreeCrownTable();
    Look({0, MetresToFixed(-20.0f), MetresToFixed(2.0f)});
  }
  void TearDown() override {
    ResetViewGlobals();
    CurrentView = nullptr;
    CurrentWorld = nullptr;
    RenderEngine::FreeAllMeshes();
    ResetRenderEngineGlobals();
    SysUseRecordingGraphics(false);
    FovTangent = saved.fovTangent;
    ScreenScale = saved.screenScale;
    FrameStepMs = saved.frameStepMs;
    RenderWidth = saved.renderWidth;
    RenderHeight = saved.renderHeight;
  }
  // The camera at the point, looking along +y.
  void Look(const FixedVector& camera) {
    const float sun[3] = {0.3f, -0.5f, 0.8f};
    CreateView(&view, camera, {0, -65536, 0}, 1.0f, 1.0f, sun);
    UpdateViewAxes();
    SysRecordedDraws().clear();
  }
  static int Triangles() {
    int n = 0;
    for (const RecordedDraw& d : SysRecordedDraws()) n += d.triangleCount;
    return n;
  }
  static std::vector<int> TrianglesByDraw() {
    std::vector<int> out;
    for (const RecordedDraw& d : SysRecordedDraws()) out.push_back(d.triangleCount);
    return out;
  }
  static std::vector<DrawnVertex> Vertices(const RecordedDraw& d) {
    std::vector<DrawnVertex> out;
    for (size_t at = 0; at + 24 <= d.vertices.size(); at += (size_t)d.stride) {
      DrawnVertex v;
      memcpy(&v.x, &d.vertices[at], 12);
      memcpy(&v.colour, &d.vertices[at + 12], 4);
      memcpy(&v.u, &d.vertices[at + 16], 4);
      memcpy(&v.v, &d.vertices[at + 20], 4);
      out.push_back(v);
    }
    return out;
  }
  static std::vector<uint8_t> AllVertexBytes() {
    std::vector<uint8_t> out;
    for (const RecordedDraw& d : SysRecordedDraws()) out.insert(out.end(), d.vertices.begin(), d.vertices.end());
    return out;
  }
  View view;
  // The program's globals the drawing reads, put back after each test.
  struct Globals {
    float fovTangent, screenScale;
    int32_t frameStepMs;
    int renderWidth, renderHeight;
  } saved = {};
};

// A figure table of the kit's two skeletons (with their part items) in
// data\hmn\hmn.hmn of the working folder: with crowd, a row figure per
// skeleton and a stand-alone figure of skeleton 1, else drivers only.
inline bool WriteFigureTable(bool crowd) {
  std::filesystem::create_directories("data/hmn");
  std::vector<KitSkeleton> skeletons = MakeDefaultSkeletons(1);
  std::vector<ObjectNode*> nodes;
  std::vector<KitBodyModel> bodies;
  auto add = [&](int skeleton, uint32_t flags, int rows) {
    nodes.push_back(MakeFigureBody(skeletons[(size_t)skeleton], "figure", rows));
    bodies.push_back({flags, skeleton, skeleton ? 0.9f : 1.0f, nodes.back()});
  };
  add(0, BODY_DRIVER, 2);
  if (crowd) {
    add(0, BODY_CROWD_ROW, 2);
    add(1, BODY_CROWD_ROW, 1);
    add(1, BODY_STAND_ALONE, 1);
  }
  const bool ok = WriteHumanSystem("data/hmn/hmn.hmn", bodies, skeletons) == 1;
  for (ObjectNode* node : nodes) {
    FreeObjectModel(node);
    delete node;
  }
  return ok;
}
