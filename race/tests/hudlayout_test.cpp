// The race interface at 1024 x 768 on offscreen OpenGL, in a race of four
// cars with the default settings and the pedal bars on: in the chase view
// (its screen dials, a car with a turbo) and in the driver's view, every part
// of the interface stands inside the screen and clear of every other; over a
// scene as bright as the evening sun the timing texts read, and a label
// stands apart from its time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/colours.h"
#include "core/config.h"
#include "graphics/frameclear.h"
#include "graphics/madetextures.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "graphics/view.h"
#include "race/dial.h"
#include "race/raceinterface.h"
#include "race/raceview.h"
#include "race/tests/racetest.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/kitfont.h"
#include "tools/testing/pixelcheck.h"
#include "tools/testing/racerig.h"
#include "ui/buttons.h"
#include "vehicle/car.h"
#include "world/lightmap.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace hudlayout_tests {

namespace {

constexpr int W = 1024, H = 768;

class HudLayout : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    ASSERT_TRUE(LoadKitFont());
    InitNamedColours();
    UseFreshRealGraphics();
    ASSERT_TRUE(OpenHiddenDevice(&window_, {.width = W, .height = H, .renderSize = true}));
    ASSERT_EQ(CreateSpecialTextures(), 1);
  }
  void TearDown() override {
    SkipDrawing = 1;
    CurrentView = nullptr;
    DestroyWorldLightMap();
    CloseHiddenDevice(window_);
    FreeFont();
    RaceTest::TearDown();
  }
  void* window_ = nullptr;
};

struct Part {
  std::string what;
  float x1, y1, x2, y2;
};

void Grow(Part* p, float x1, float y1, float x2, float y2) {
  p->x1 = std::min(p->x1, x1), p->y1 = std::min(p->y1, y1), p->x2 = std::max(p->x2, x2), p->y2 = std::max(p->y2, y2);
}

// A dial's scale and its numbers.
Part DialPart(const char* what, const Dial& d, float size, float thickness) {
  Part p = {what, d.x - 1.36f * d.radiusX, d.y - 1.36f * d.radiusY, d.x + 1.36f * d.radiusX, d.y + 1.36f * d.radiusY};
  for (int i = 0; i <= DialDivisions(d); ++i) {
    float x, y, w, line;
    if (DialLabelPlace(d, i, size, thickness, &x, &y, &w, &line)) Grow(&p, x, y, x + w, y + line);
  }
  return p;
}

uint32_t Rgb(const Colour& c) { return PackColourXRGB(c.r, c.g, c.b); }

// Where the pixels of a colour lie in an area of the frame.
bool InkBox(const std::vector<uint32_t>& frame, uint32_t colour, float ax1, float ay1, float ax2, float ay2, Part* p) {
  const ScreenFrame f{frame, W, H};
  bool any = false;
  for (int y = f.Py(ay1); y < f.Py(ay2); ++y)
    for (int x = f.Px(ax1); x < f.Px(ax2); ++x)
      if ((frame[(size_t)y * W + x] & 0xFFFFFF) == (colour & 0xFFFFFF)) {
        const float sx = (float)x * 2.0f / W - 1.0f, sy = (float)y * 2.0f / H - 1.0f;
        if (!any) *p = {p->what, sx, sy, sx, sy};
        Grow(p, sx, sy, sx + 2.0f / W, sy + 2.0f / H);
        any = true;
      }
  return any;
}

TEST_F(HudLayout, EveryPartStandsOnTheScreenClearOfTheOthersAndTheTimesRead) {
  Config.virtualPedals = 1;
  // A car with a turbo: its boost gauge shows beside the others.
  int type = -1;
  for (int t = 0; t < NUM_CAR_TYPES && type < 0; ++t) {
    RaceRig probe(1, 1, 12.0f, t);
    RaceView* v = probe.Create();
    if (v && probe.session()->slots[0].car && (probe.session()->slots[0].car->engine.flags & ENGINE_TURBO)) type = t;
  }
  ASSERT_GE(type, 0) << "no kit car has a turbo";
  RaceRig rig(4, 3, 12.0f, type);
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  View camera;
  const float light[3] = {0.0f, 0.5f, 1.0f};
  CreateView(&camera, ZeroVector, FixedVector{0, 65536, 0}, 1.0f, 1000.0f, light);
  // Into the race: the order is made, the viewed car has a race time.
  for (int i = 0; i < 3000 && rig.session()->stepClock < 1500; ++i) rig.Frame(10);
  ASSERT_EQ(rig.session()->orderCount, 4);
  Car* car = view->ViewedCar;
  ASSERT_NE(car, nullptr);

  for (int viewType : {0, 3}) {
    SCOPED_TRACE(viewType == 0 ? "chase view" : "driver's view");
    RaceView::SetViewType(view, viewType);
    rig.Frame(10);
    // Full pedals, so the bars stand at their full height; the scene as
    // bright as the low sun straight ahead.
    car->engine.throttle = car->brake = car->handbrake = 1.0f;
    car->engine.clutchEngagement = 0.0f;
    SkipDrawing = 0;
    ShowInterface = 1;
    ButtonList.Count = 0;
    RenderEngine::BeginScene();
    RenderEngine::Clear(0xFFFFF4E0u, 1, 1);
    RenderEngine::SetRenderState(RS_ZENABLE, 0);
    DrawRaceInterface(view);
    RenderEngine::EndScene();
    SkipDrawing = 1;
    std::vector<uint32_t> frame((size_t)W * H);
    EngineDevice->ReadPixels(0, 0, W, H, frame.data());

    std::vector<Part> parts;
    Part panel = {"timing panel", 2, 2, -2, -2};
    for (int i = 0; i < TimingLineCount; ++i) {
      const TimingLine& l = TimingLines[i];
      const float right = l.labelLength > 0 ? l.valueX + TextWidth(l.text + l.labelLength + 1, l.width, 0)
                                            : l.x + TextWidth(l.text, l.width, 0);
      Grow(&panel, l.x, l.y, right, l.y + l.height);
    }
    ASSERT_GT(TimingLineCount, 2);
    parts.push_back(panel);
    Part order = {"race order", 2, 2, -2, -2};
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      Grow(&order, b.X1, b.Y1, b.X2, b.Y2);
    }
    ASSERT_GT(ButtonList.Count, 3) << "no race order";
    parts.push_back(order);
    const Dial* d = view->Dials;
    if (viewType == 0) {
      parts.push_back(DialPart("speed dial", d[0], 0.8f, 1.0f));
      parts.push_back(DialPart("engine-speed dial", d[1], 0.8f, 1.0f));
      parts.push_back(DialPart("boost gauge", d[2], 0.6f, 2.0f));
      parts.push_back(DialPart("fuel gauge", d[5], 0.38f, 2.0f));
    }
    Part bars = {"pedal bars"};
    ASSERT_TRUE(InkBox(frame, Rgb(ColourPaleGreen), 0.0f, 0.0f, 1.0f, 1.0f, &bars)) << "no pedal bars";
    Part brake = {"brake bar"};
    ASSERT_TRUE(InkBox(frame, Rgb(ColourPaleRed), 0.0f, 0.0f, 1.0f, 1.0f, &brake));
    Grow(&bars, brake.x1, brake.y1, brake.x2, brake.y2);
    EXPECT_GT(bars.y2 - bars.y1, 0.15f) << "the bars are cut";
    parts.push_back(bars);
    if (SmallMapBottom > -1.0f) parts.push_back({"small map", -0.97f, SmallMapBottom - 2 * 0.16f * W / H, -0.97f + 0.32f, SmallMapBottom});
    if (Config.showFps == 1) parts.push_back({"frame rate", -0.98f, -0.98f, -0.98f + TextWidth("100.0", 0.03f, 0), -0.92f});

    for (size_t i = 0; i < parts.size(); ++i) {
      const Part& a = parts[i];
      EXPECT_TRUE(a.x1 >= -1.0f && a.y1 >= -1.0f && a.x2 <= 1.0f && a.y2 <= 1.0f)
          << a.what << " cut by the screen's edge: (" << a.x1 << ", " << a.y1 << ")-(" << a.x2 << ", " << a.y2 << ")";
      for (size_t j = i + 1; j < parts.size(); ++j) {
        const Part& b = parts[j];
        EXPECT_FALSE(a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2) << a.what << " over " << b.what;
      }
    }

    // The timing texts over the bright scene, and a label apart from its
    // time: a column without ink between them.
    const ScreenFrame f{frame, W, H};
    for (int i = 0; i < TimingLineCount; ++i) {
      const TimingLine& l = TimingLines[i];
      SCOPED_TRACE(l.text);
      const float right = l.labelLength > 0 ? l.valueX + TextWidth(l.text + l.labelLength + 1, l.width, 0)
                                            : l.x + TextWidth(l.text, l.width, 0);
      EXPECT_TRUE(TextReadable(f, l.x, l.y, right, l.y + l.height, l.colour | 0xFF000000u));
      if (l.labelLength <= 0) continue;
      // The columns that carry the text's own colour (the glyphs' blended
      // edges aside): the label's last one and the time's first, apart.
      auto inked = [&](int x) {
        for (int y = f.Py(l.y) + 1; y < f.Py(l.y + l.height) - 1; ++y)
          if (ContrastRatio(frame[(size_t)y * W + x] & 0xFFFFFF, l.colour & 0xFFFFFF) < 1.3) return true;
        return false;
      };
      int labelRight = -1, valueLeft = W;
      for (int x = f.Px(l.x); x < f.Px(l.valueX); ++x)
        if (inked(x)) labelRight = x;
      for (int x = f.Px(l.valueX) - 2; x < W && valueLeft == W; ++x)
        if (x > labelRight && inked(x)) valueLeft = x;
      const int gap = valueLeft - labelRight - 1;
      EXPECT_GE(gap, 3) << "the label runs into its time";
    }
  }
}

}  // namespace

}  // namespace hudlayout_tests
