// The cockpit of every kit car on offscreen OpenGL: the instruments drawn
// into the car's clock texture show the needles and the gear letter, the
// letter matching the font's own glyph rather than the glyph turned over;
// the face carries the texture the right way round as seen from the seat;
// and from the driver's eye the middle of the face and of its dials shows
// through the steering wheel's opening, never behind its rim.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <strings.h>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/cartables.h"
#include "core/config.h"
#include "graphics/font.h"
#include "graphics/frameclear.h"
#include "graphics/madetextures.h"
#include "graphics/containers.h"
#include "graphics/meshobject.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "graphics/view.h"
#include "race/raceinterface.h"
#include "race/raceview.h"
#include "race/tests/racetest.h"
#include "tools/datakit/humanwriter.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/kitfont.h"
#include "tools/testing/pixelcheck.h"
#include "tools/testing/racerig.h"
#include "scene/cardraw.h"
#include "vehicle/car.h"
#include "world/humans.h"
#include "world/lightmap.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace cockpitpixels_tests {

namespace {

constexpr int W = 640, H = 480;
constexpr uint32_t TEXT = 0xFF00FF, NEEDLE = 0x00FF00;

class CockpitPixels : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    ASSERT_TRUE(LoadKitFont());
    UseFreshRealGraphics();
    ASSERT_TRUE(OpenHiddenDevice(&window_, {.width = W, .height = H, .renderSize = true}));
    ASSERT_EQ(CreateSpecialTextures(), 1);
    // The drivers' figures and their moves: the driver's eye is the figure's.
    std::filesystem::create_directories("data/hmn");
    std::filesystem::create_directories("data/move");
    std::string error;
    ASSERT_EQ(WriteDefaultFigures("data", {"SALOON", "TOURING", "GTCAR", "FORMULA", "SFORMULA"}, &error), 1) << error;
    ASSERT_EQ(HumanSystem::Load(&Humans, nullptr), 1);
  }
  void TearDown() override {
    HumanSystem::Free(&Humans);
    DestroyWorldLightMap();
    CloseHiddenDevice(window_);
    FreeFont();
    RaceTest::TearDown();
  }
  void* window_ = nullptr;
};

bool Near(uint32_t p, uint32_t c) {
  for (int s = 0; s < 24; s += 8) {
    const int d = (int)((p >> s) & 255) - (int)((c >> s) & 255);
    if (d < -60 || d > 60) return false;
  }
  return true;
}

// A shape's pixels inside its bounding box, sampled on a grid of cells.
struct Shape {
  int x1 = 0, y1 = 0, x2 = -1, y2 = -1;   // inclusive
  std::vector<int> pixels;                // y * W + x
};

// The connected shapes of pixels near a colour (8 neighbours).
std::vector<Shape> Shapes(const std::vector<uint32_t>& frame, int w, int h, uint32_t colour) {
  std::vector<int> seen((size_t)w * h, 0);
  std::vector<Shape> shapes;
  for (int start = 0; start < w * h; ++start) {
    if (seen[start] || !Near(frame[start] & 0xFFFFFF, colour)) continue;
    Shape s;
    s.x1 = s.x2 = start % w;
    s.y1 = s.y2 = start / w;
    std::vector<int> stack = {start};
    seen[start] = 1;
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      s.pixels.push_back(i);
      const int x = i % w, y = i / w;
      s.x1 = std::min(s.x1, x), s.x2 = std::max(s.x2, x), s.y1 = std::min(s.y1, y), s.y2 = std::max(s.y2, y);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          const int j = ny * w + nx;
          if (!seen[j] && Near(frame[j] & 0xFFFFFF, colour)) {
            seen[j] = 1;
            stack.push_back(j);
          }
        }
    }
    shapes.push_back(std::move(s));
  }
  return shapes;
}

// The share of a shape's box that it covers, in a grid of cols x rows cells;
// flip 1 reads the box mirrored left to right, 2 upside down.
constexpr int COLS = 5, ROWS = 7;
std::vector<double> Cells(const Shape& s, int w, int flip) {
  std::vector<double> cells(COLS * ROWS, 0.0), area(COLS * ROWS, 0.0);
  const int bw = s.x2 - s.x1 + 1, bh = s.y2 - s.y1 + 1;
  std::vector<int> in((size_t)bw * bh, 0);
  for (int i : s.pixels) in[(size_t)(i / w - s.y1) * bw + (i % w - s.x1)] = 1;
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) {
      int cx = x * COLS / bw, cy = y * ROWS / bh;
      if (flip == 1) cx = COLS - 1 - cx;
      if (flip == 2) cy = ROWS - 1 - cy;
      area[cy * COLS + cx] += 1;
      cells[cy * COLS + cx] += in[(size_t)y * bw + x];
    }
  for (int k = 0; k < COLS * ROWS; ++k) cells[k] = area[k] > 0 ? cells[k] / area[k] : 0.0;
  return cells;
}

double Difference(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0;
  for (size_t k = 0; k < a.size(); ++k) d += std::fabs(a[k] - b[k]);
  return d;
}

// The font's own glyph of a letter, drawn large in the text colour.
Shape FontGlyph(const char* letter) {
  RenderEngine::BeginScene();
  RenderEngine::Clear(0xFF000000u, 1, 1);
  RenderEngine::SetRenderState(RS_ZENABLE, 0);
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 1);
  DrawText2DRaw(letter, -0.2f, -0.3f, 0.3f, 0.6f, 0xFF000000u | TEXT, CARET_NONE, 0);
  RenderEngine::FlushScreenBatch();
  RenderEngine::EndScene();
  std::vector<uint32_t> frame((size_t)W * H);
  EngineDevice->ReadPixels(0, 0, W, H, frame.data());
  std::vector<Shape> shapes = Shapes(frame, W, H, TEXT);
  Shape biggest;
  for (Shape& s : shapes)
    if (s.pixels.size() > biggest.pixels.size()) biggest = s;
  return biggest;
}

// The model's nodes with their places in the car's frame.
void Walk(const ObjectNode* node, Vec3 at, const std::function<void(const ObjectNode&, Vec3)>& f) {
  if (!node) return;
  at = {at.x + FixedToMetres(node->position.x), at.y + FixedToMetres(node->position.y),
        at.z + FixedToMetres(node->position.z)};
  f(*node, at);
  for (int c = 0; c < node->childCount && node->children; ++c) Walk(&node->children[c], at, f);
}

bool HasClockMaterial(const ObjectNode& n) {
  for (uint32_t i = 0; i < n.materials.count; ++i)
    if (!strncasecmp(n.materials.items[i].textureName, "s_clock", 7)) return true;
  return false;
}

TEST_F(CockpitPixels, EveryKitCarShowsItsInstrumentsRightWayRoundThroughTheWheel) {
  Config.clocksInternal = 1;
  Config.mirrorMode = 0;
  Use2xTex = 0;
  const Shape glyph = FontGlyph("R");
  ASSERT_GT(glyph.pixels.size(), 100u);
  const std::vector<double> reference = Cells(glyph, W, 0);
  for (int type = 0; type < NUM_CAR_TYPES; ++type) {
    SCOPED_TRACE(CarNames[type]);
    RaceRig rig(1, 1, 12.0f, type);
    RaceView* view = rig.Create();
    ASSERT_NE(view, nullptr);
    rig.Frame(10);
    Car* car = rig.session()->slots[0].car;
    ASSERT_NE(car, nullptr);
    RaceView::SetViewedCar(view, car);
    RaceView::SetViewType(view, 3);
    memcpy(Config.clockText, "\xFF\x00\xFF", 3);
    memcpy(Config.clockNeedle, "\x00\xFF\x00", 3);
    car->gear = 0;   // reverse: "R"
    car->engine.engineSpeed = 3.0f / (0.15923566f * 0.06f);

    // The instruments in the clock texture.
    const int kind = CarClockTexture(car);
    ASSERT_GE(kind, 0);
    RenderEngine::BeginScene();
    ASSERT_EQ(DrawCockpitDials(view), 1);
    RenderEngine::EndScene();
    Texture* t = ClockTextures[kind];
    const int w = t->width, h = t->height;
    std::vector<uint32_t> pixels((size_t)w * h);
    RenderEngine::BeginRenderToTexture(t, 0);
    EngineDevice->ReadPixels(0, 0, w, h, pixels.data());
    RenderEngine::EndRenderToTexture();
    // The white and formula faces draw the scale and needles in black.
    const uint32_t text = kind == 0 ? TEXT : 0x000000, needle = kind == 0 ? NEEDLE : 0x000000;
    const Dial& d = view->Dials[1];
    const float a = d.value / (float)d.fullScale * d.sweep + d.startAngle;
    int onNeedle = 0;
    for (float r : {0.12f, 0.16f, 0.2f}) {
      const float x = d.x + r * cosf(a), y = d.y - r * sinf(a);
      const int px = (int)((x + 1.0f) * 0.5f * (float)w), py = (int)((y + 1.0f) * 0.5f * (float)h);
      onNeedle += Near(pixels[(size_t)py * w + px] & 0xFFFFFF, needle);
    }
    EXPECT_EQ(onNeedle, 3) << "the engine-speed needle";
    // The gear letter: the largest shape of the text colour whose middle
    // lies in the label's place under the engine-speed dial.
    const Shape* letter = nullptr;
    const std::vector<Shape> shapes = Shapes(pixels, w, h, text);
    for (const Shape& s : shapes) {
      const float cx = ((s.x1 + s.x2) / 2.0f + 0.5f) / (float)w * 2.0f - 1.0f;
      const float cy = ((s.y1 + s.y2) / 2.0f + 0.5f) / (float)h * 2.0f - 1.0f;
      if (std::fabs(cx - (d.x + d.radiusX / 2)) < 0.15f && cy > -0.45f && cy < -0.15f &&
          (!letter || s.pixels.size() > letter->pixels.size()))
        letter = &s;
    }
    ASSERT_NE(letter, nullptr) << "no gear letter";
    const double straight = Difference(Cells(*letter, w, 0), reference);
    EXPECT_LT(straight, Difference(Cells(*letter, w, 1), reference)) << "mirrored";
    EXPECT_LT(straight, Difference(Cells(*letter, w, 2), reference)) << "upside down";

    // The face as the renderer has it: seen from the seat (looking along +y,
    // x to the right, z up) the texture's left edge is on the left and its
    // top at the top.
    struct Corner {
      float x, z, u, v;
    };
    std::vector<Corner> corners;
    std::function<void(const MeshObject*)> collect = [&](const MeshObject* node) {
      for (uint32_t i = 0; i < node->vertexCount; ++i) {
        const MeshVertex& v = node->vertices[i];
        if (v.slot && !strncmp(v.slot->name, "clocks", 6))
          corners.push_back({(float)v.position.x, (float)v.position.z, v.u, v.v});
      }
      for (uint32_t c = 0; c < node->childCount; ++c) collect(node->children[c]);
    };
    ASSERT_NE(car->renderNodes[0], nullptr);
    collect(car->renderNodes[0]);
    ASSERT_GE(corners.size(), 4u);
    for (const Corner& a : corners)
      for (const Corner& b : corners) {
        if (a.x < b.x - 100) EXPECT_LT(a.u, b.u) << "the face's texture runs right to left";
        if (a.z < b.z - 100) EXPECT_GT(a.v, b.v) << "the face's texture stands on its head";
      }

    // The face, its texture and the wheel in the car's frame.
    Vec3 eye;
    ASSERT_EQ(DriverEyePoint(car, false, &eye), 1);
    float wheelY = 0, wheelX = 0, wheelZ = 0, inner = 1e9f, outer = 0;
    bool wheel = false, face = false;
    float fx1 = 1e9f, fx2 = -1e9f, fz1 = 1e9f, fz2 = -1e9f, fy = 0;
    Walk(car->bodyModel, {0, 0, 0}, [&](const ObjectNode& n, Vec3 at) {
      if (!strncmp(n.name, "steer", 5)) {
        wheel = true;
        wheelX = at.x, wheelY = at.y, wheelZ = at.z;
        // The rim lies in the node's x-y plane (its mark stands off it).
        for (int i = 0; i < n.pointCount; ++i) {
          if (std::fabs(FixedToMetres(n.points[i].position.z)) > 0.001f) continue;
          const float px = FixedToMetres(n.points[i].position.x), py = FixedToMetres(n.points[i].position.y);
          const float r = std::sqrt(px * px + py * py);
          inner = std::min(inner, r), outer = std::max(outer, r);
        }
      }
      if (HasClockMaterial(n) && n.pointCount > 0) {
        // The face is the node's points nearest the seat.
        float least = 1e9f;
        for (int i = 0; i < n.pointCount; ++i) least = std::min(least, FixedToMetres(n.points[i].position.y));
        face = true;
        fy = at.y + least;
        float x1 = 1e9f, x2 = -1e9f;
        for (int i = 0; i < n.pointCount; ++i) {
          const FixedVector& q = n.points[i].position;
          if (FixedToMetres(q.y) > least + 0.001f) continue;
          x1 = std::min(x1, FixedToMetres(q.x)), x2 = std::max(x2, FixedToMetres(q.x));
          fz1 = std::min(fz1, at.z + FixedToMetres(q.z)), fz2 = std::max(fz2, at.z + FixedToMetres(q.z));
        }
        // A half kept with its mirror twin stands for both halves.
        if (x1 >= 0.0f) x1 = -x2;
        fx1 = at.x + x1, fx2 = at.x + x2;
      }
    });
    ASSERT_TRUE(wheel && face);
    // The interior mirror shows below the timing texts at the top right
    // (their lines and the lap counter end 0.86 above the middle): seen on a
    // 4:3 screen at the usual field of view of 90 degrees.
    Walk(car->bodyModel, {0, 0, 0}, [&](const ObjectNode& n, Vec3 at) {
      bool mirror = false;
      for (uint32_t i = 0; i < n.materials.count; ++i) mirror = mirror || !strcasecmp(n.materials.items[i].textureName, "s_mirr");
      if (!mirror) return;
      for (int i = 0; i < n.pointCount; ++i) {
        const float py = at.y + FixedToMetres(n.points[i].position.y) - eye.y;
        const float pz = at.z + FixedToMetres(n.points[i].position.z) - eye.z;
        EXPECT_GT(-pz / py * 4.0f / 3.0f, -0.8f) << "the interior mirror under the timing texts";
      }
    });
    ASSERT_LT(wheelY, fy) << "the wheel stands between the seat and the instruments";
    // The middle of the face and of the engine-speed and speed dials (the
    // face shows the texture's upper half), seen from the eye, cross the
    // wheel's plane (tilted on its column) inside its opening, not on the
    // rim; the face's blank corners may lie behind it.
    const float tilt = car->steeringWheelAngleA;
    const float nx = 0.0f, ny = -std::sin(tilt), nz = std::cos(tilt);
    for (const auto& [u, v] : {std::pair<float, float>{0.5f, 0.5f}, {0.24f, 0.5f}, {0.75f, 0.5f}}) {
      const float px = fx1 + u * (fx2 - fx1), pz = fz2 - v * (fz2 - fz1);
      const float dx = px - eye.x, dy = fy - eye.y, dz = pz - eye.z;
      const float t = (nx * (wheelX - eye.x) + ny * (wheelY - eye.y) + nz * (wheelZ - eye.z)) /
                      (nx * dx + ny * dy + nz * dz);
      const float qx = eye.x + t * dx - wheelX, qy = eye.y + t * dy - wheelY, qz = eye.z + t * dz - wheelZ;
      const float r = std::sqrt(qx * qx + qy * qy + qz * qz);
      EXPECT_LT(r, inner - 0.005f) << "behind the rim at (" << u << ", " << v << "): " << r << " beyond " << inner;
    }
  }
}

}  // namespace

}  // namespace cockpitpixels_tests
