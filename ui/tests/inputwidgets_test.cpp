// The steering dial and the pedal bars on the recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/colours.h"
#include "graphics/engineinternal.h"
#include "graphics/renderengine.h"
#include "platform/clock.h"
#include "platform/recordinggraphics.h"
#include "tools/testing/devicerig.h"
#include "ui/buttons.h"
#include "ui/inputwidgets.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace inputwidgets_tests {

namespace {

constexpr int W = 640, H = 480;

struct Vertex {
  float x, y;
  uint32_t colour;
};

class InputWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SysUseFakeClock(true, 1000);
    InitNamedColours();
    UseFreshRecordingGraphics();
    SetConfigDefaults();
    ResetButtonList();
    ASSERT_TRUE(StartWindowlessDevice());
    RenderWidth = ScreenWidth = W;
    RenderHeight = ScreenHeight = H;
    SysRecordedDraws().clear();
  }
  void TearDown() override {
    WideView = 0;
    CloseRecordingDevice();
    SysUseFakeClock(false);
  }
  // Every triangle's vertices, in the order drawn.
  static std::vector<Vertex> Vertices() {
    std::vector<Vertex> out;
    for (const RecordedDraw& d : SysRecordedDraws())
      for (size_t at = 0; at + 20 <= d.vertices.size(); at += (size_t)d.stride) {
        Vertex v;
        memcpy(&v.x, &d.vertices[at], 4);
        memcpy(&v.y, &d.vertices[at + 4], 4);
        memcpy(&v.colour, &d.vertices[at + 16], 4);
        out.push_back(v);
      }
    return out;
  }
  static int Triangles() {
    int n = 0;
    for (const RecordedDraw& d : SysRecordedDraws()) n += d.triangleCount;
    return n;
  }
};

uint32_t Rgb(uint32_t c) { return c & 0xFFFFFF; }
uint32_t Rgb(const Colour& c) { return Rgb(PackColourXRGB(c.r, c.g, c.b)); }
uint32_t Rgb(const uint8_t* c) { return Rgb(PackColourXRGB(c[0], c[1], c[2])); }

TEST_F(InputWidgetsTest, DialIsTwelveSegmentsAndTwoNeedles) {
  Config.clockText[0] = 10, Config.clockText[1] = 20, Config.clockText[2] = 30;
  Config.clockNeedle[0] = 200, Config.clockNeedle[1] = 100, Config.clockNeedle[2] = 50;
  SteeringDial dial{0.5f, 0.0f, 3.14159265f / 4};
  DrawSteeringDial(&dial, 1.0f);
  ASSERT_EQ(Triangles(), 28);
  std::vector<Vertex> v = Vertices();
  ASSERT_EQ(v.size(), 28u * 3);
  for (int i = 0; i < 24 * 3; ++i) EXPECT_EQ(Rgb(v[i].colour), Rgb(Config.clockText)) << i;
  for (int i = 24 * 3; i < 26 * 3; ++i) EXPECT_EQ(Rgb(v[i].colour), Rgb(ColourBlack)) << i;
  for (int i = 26 * 3; i < 28 * 3; ++i) EXPECT_EQ(Rgb(v[i].colour), Rgb(Config.clockNeedle)) << i;
  // The reference needle stands straight up, the value's needle turned left.
  auto middle = [&](int first) {
    float x = 0;
    for (int i = first; i < first + 6; ++i) x += v[i].x;
    return x / 6;
  };
  const float reference = middle(24 * 3), needle = middle(26 * 3);
  EXPECT_NEAR(reference, W / 2.0f, 0.5f);
  EXPECT_LT(needle, reference - 1.0f);
  // Only the top of the arc shows, near the bottom of the screen.
  float top = 1e9f;
  for (const Vertex& p : v) top = std::min(top, p.y);
  EXPECT_GT(top, H * 0.8f);
  EXPECT_LT(top, (float)H);
}

// The screen batch puts a third of each x on the middle screen of the wide
// view: radii three times as large keep the dial's shape there.
TEST_F(InputWidgetsTest, WideViewTriplesTheHorizontalRadii) {
  SteeringDial dial{0.0f, 0.0f, 1.0f};
  DrawSteeringDial(&dial, 1.0f);
  std::vector<Vertex> narrow = Vertices();
  SysRecordedDraws().clear();
  WideView = 1;
  DrawSteeringDial(&dial, 1.0f);
  std::vector<Vertex> wide = Vertices();
  ASSERT_EQ(narrow.size(), wide.size());
  for (size_t i = 0; i < narrow.size(); ++i) {
    EXPECT_NEAR(wide[i].x, narrow[i].x, 0.05f) << i;
    EXPECT_NEAR(wide[i].y, narrow[i].y, 0.01f) << i;
  }
}

TEST_F(InputWidgetsTest, NoDialWithoutARenderSize) {
  SteeringDial dial{0.0f, 0.0f, 1.0f};
  RenderWidth = 0;
  DrawSteeringDial(&dial, 1.0f);
  RenderWidth = W;
  RenderHeight = 0;
  DrawSteeringDial(&dial, 1.0f);
  EXPECT_EQ(Triangles(), 0);
}

TEST_F(InputWidgetsTest, InputBarsStandOnTheirBase) {
  DrawInputBars(0.5f, 0.0f, 1.0f, 0.25f, 1.0f, 1.0f);
  ASSERT_EQ(Triangles(), 8);
  std::vector<Vertex> v = Vertices();
  // Each quad's box in screen units, in the order drawn: throttle, brake, clutch, handbrake.
  const struct {
    float x1, x2, height;
    const Colour* colour;
  } bars[4] = {{0.97f, 1.0f, 0.05f, &ColourPaleGreen},
               {0.94f, 0.97f, 0.2f, &ColourPaleRed},
               {0.91f, 0.94f, 0.0f, &ColourPaleBlue},
               {0.88f, 0.91f, 0.1f, &ColourGrey}};
  for (int q = 0; q < 4; ++q) {
    float x1 = 1e9f, x2 = -1e9f, y1 = 1e9f, y2 = -1e9f;
    for (int i = q * 6; i < q * 6 + 6; ++i) {
      x1 = std::min(x1, v[i].x), x2 = std::max(x2, v[i].x);
      y1 = std::min(y1, v[i].y), y2 = std::max(y2, v[i].y);
      EXPECT_EQ(Rgb(v[i].colour), Rgb(*bars[q].colour)) << q;
    }
    EXPECT_NEAR(x1, (bars[q].x1 + 1) * W / 2, 0.6f) << q;
    EXPECT_NEAR(x2, (bars[q].x2 + 1) * W / 2, 0.6f) << q;
    EXPECT_NEAR(y2, (float)H, 0.6f) << q;
    EXPECT_NEAR(y2 - y1, bars[q].height * H / 2, 0.6f) << q;
  }
}

}  // namespace

}  // namespace inputwidgets_tests
