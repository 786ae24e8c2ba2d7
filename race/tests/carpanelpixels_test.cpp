// The car panels and diagrams on offscreen OpenGL: a tyre section whose
// zones sit below, at and above the optimum shows blue, green and red on its
// tread edges; the suspension view of a car at rest gives the distance
// between its contact points as its track; and in a race of the test rig
// with a local human the function-key panels draw over the view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/window.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "race/cardiagrams.h"
#include "race/pitpanels.h"
#include "race/racecamera.h"
#include "race/raceinterface.h"
#include "race/raceview.h"
#include "race/tests/racetest.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/kitfont.h"
#include "tools/testing/pixelcheck.h"
#include "tools/testing/racerig.h"
#include "ui/interfacecolours.h"
#include "vehicle/carclass.h"
#include "world/lightmap.h"

namespace {

constexpr int W = 320, H = 240;

class CarPanelPixels : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    ASSERT_TRUE(LoadKitFont());
    InitNamedColours();
    SetInterfaceColourDefaults();
    UpdateInterfaceAlphaWords();   // the panels' boxes are translucent
    UseFreshRealGraphics();
    ASSERT_TRUE(OpenHiddenDevice(&window_, {.width = W, .height = H, .renderSize = true}));
    TextScale = 1.0f;
  }
  void TearDown() override {
    InfoPanel = InfoPanelRow = 0;
    // A race's light map holds textures of this device: gone before it.
    DestroyWorldLightMap();
    CloseHiddenDevice(window_);
    FreeFont();
    RaceTest::TearDown();
  }
  static void Begin(uint32_t background) {
    RenderEngine::BeginScene();
    RenderEngine::Clear(background, 1, 1);
    RenderEngine::SetRenderState(RS_ZENABLE, 0);
  }
  std::vector<uint32_t> End() {
    RenderEngine::EndScene();
    std::vector<uint32_t> pixels((size_t)W * H);
    EngineDevice->ReadPixels(0, 0, W, H, pixels.data());
    return pixels;
  }
  static uint32_t At(const std::vector<uint32_t>& p, float x, float y) {
    int px = (int)((x + 1.0f) * 0.5f * W), py = (int)((y + 1.0f) * 0.5f * H);
    px = px < 0 ? 0 : px >= W ? W - 1 : px;
    py = py < 0 ? 0 : py >= H ? H - 1 : py;
    return p[(size_t)py * W + px];
  }
  void Keep(const std::vector<uint32_t>& p, const char* name) {
    WritePpm(std::string(::testing::TempDir()) + name, p, W, H);
  }
  void* window_ = nullptr;
};

Wheel* WheelOf(Car* car, int axle, float side) {
  for (int i = 0; i < car->wheelCount; ++i)
    if (car->wheels[i].axle == axle && car->wheels[i].side == side) return &car->wheels[i];
  return nullptr;
}

TEST_F(CarPanelPixels, TreadEdgesInTheirZonesColours) {
  DrivingRig rig(true);
  Car* car = rig.AddCar(KIT_CLASS_TYPES[1]);
  ASSERT_NE(car, nullptr);
  const AxlePart& axle = car->axleParts[1];
  if (axle.edgeCount < 11) car->UpdateAxleParts(1);
  ASSERT_GE(axle.edgeCount, 11);
  Wheel* w = WheelOf(car, 1, 1.0f);
  ASSERT_NE(w, nullptr);
  TreadSection& s = w->sections[0];
  const float optimum = TyreOptimum(&axle);
  const float offsets[3] = {-25.0f, 0.0f, 25.0f};
  for (int z = 0; z < 3; ++z) {
    s.depth[z] = 0.03f * axle.tyreRadius;   // new tread: full width
    s.bulkHeat[z] = (optimum + offsets[z]) * axle.zoneArea * s.depth[z] * 2000.0f * 910.0f;
  }

  const float aspect = (float)W / (float)H, line = 0.02f, scale = 3.0f, ox = 0.0f, oy = 0.6f;
  Begin(0xFF404040u);
  DrawTyreSection(&axle, w, line, aspect, scale, -scale * aspect, ox, oy, 1);
  const std::vector<uint32_t> p = End();
  const double want[3][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
  bool ok = true;
  for (int e = 3; e <= 5; ++e) {
    const ProfilePoint& a = axle.points[axle.edges[e].first];
    const ProfilePoint& b = axle.points[axle.edges[e].second];
    const float base = axle.rimRadius - 0.005f;
    const float x = (a.x + b.x) * 0.5f * scale + ox;
    const float y = ((a.y + b.y) * 0.5f - base) * -scale * aspect + oy - line;
    const double* c = want[e - 3];
    const ::testing::AssertionResult near = PixelNear(At(p, x, y), c[0], c[1], c[2]);
    EXPECT_TRUE(near) << "edge " << e;
    ok = ok && near;
  }
  if (!ok) Keep(p, "tread_edges.ppm");
}

TEST_F(CarPanelPixels, SuspensionViewTrackIsTheContactDistance) {
  DrivingRig rig(true);
  Car* car = rig.AddCar(KIT_CLASS_TYPES[1]);
  ASSERT_NE(car, nullptr);
  for (int i = 0; i < 300; ++i) rig.Step();
  for (int a = 0; a < 2; ++a) {
    Wheel* left = WheelOf(car, a, -1.0f);
    Wheel* right = WheelOf(car, a, 1.0f);
    ASSERT_TRUE(left && right);
    ASSERT_TRUE(left->tyreInContact && right->tyreInContact);
    char expected[48];
    snprintf(expected, sizeof expected, "Track : %.3f", (double)Length(right->contactPoint - left->contactPoint));
    Begin(0xFF000000u);
    DrawSuspensionView(car, a, 0.05f, -0.95f, 0.9f, 0.68f);
    const std::vector<uint32_t> p = End();
    bool found = false;
    for (int i = 0; i < DiagramTextCount; ++i) found |= strcmp(DiagramTexts[i].text, expected) == 0;
    EXPECT_TRUE(found) << expected;
    // The grey rectangle behind it.
    EXPECT_TRUE(PixelNear(At(p, 0.06f, -0.3f), 148, 148, 148));
  }
}

TEST_F(CarPanelPixels, FunctionKeyPanelsInARace) {
  RaceRig rig(2, 1);
  rig.session()->slots[0].info.kind = PLAYER_LOCAL_HUMAN;
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  for (int i = 0; i < 20; ++i) rig.Frame(10);
  Car* car = view->OwnCar;
  ASSERT_NE(car, nullptr);
  ASSERT_EQ(view->ViewedCar, car);
  ShowInterface = 1;
  Config.showFps = 0;

  // F12 outside a multiplayer race: the title and the red note.
  InfoPanel = 4;
  Begin(0xFF000000u);
  DrawRaceInterface(view);
  std::vector<uint32_t> p = End();
  const PanelLine* note = nullptr;
  bool title = false;
  for (int i = 0; i < PanelLineCount; ++i) {
    title |= strcmp(PanelLines[i].text, "Pit Instructions") == 0;
    if (strcmp(PanelLines[i].text, "[multiplayer only]") == 0) note = &PanelLines[i];
  }
  EXPECT_TRUE(title);
  ASSERT_NE(note, nullptr);
  int red = 0;
  for (int py = 0; py < H; ++py)
    for (int px = 0; px < W; ++px) {
      const float x = (float)px / (W * 0.5f) - 1.0f, y = (float)py / (H * 0.5f) - 1.0f;
      if (x < PanelBox[0] || x > PanelBox[2] || y < note->y || y > note->y + note->height) continue;
      const uint32_t c = p[(size_t)py * W + px];
      red += ((c >> 16) & 255) > 180 && ((c >> 8) & 255) < 60 && (c & 255) < 60;
    }
  EXPECT_GT(red, 5);
  if (red <= 5) Keep(p, "pit_panel.ppm");

  // F9: the four tyre panels, each with its zones' temperatures.
  InfoPanel = 1;
  ClearDiagramTexts();
  Begin(0xFF0000FFu);
  DrawRaceInterface(view);
  p = End();
  EXPECT_EQ(DiagramTextCount, 12);
  for (float x : {-0.93f, 0.93f})
    for (float y : {0.6f, 0.81f}) EXPECT_LT(At(p, x, y) & 255, 250u) << x << " " << y;   // the boxes darken

  // F11 in a multiplayer race, for a class without brake balance and axles
  // without anti-roll bars: the title alone, and the arrows come back.
  const CarClass saved = CarClassTable[car->carClass];
  CarClassTable[car->carClass].BrakeBalanceAdjustable = 0;
  car->definitionFlags |= DEFINITION_NO_FRONT_ANTIROLL | DEFINITION_NO_REAR_ANTIROLL;
  MultiplayerActive = 1;
  // Past the start, where the connection list no longer covers the panels.
  const uint32_t savedClock = CurrentRaceSession->stepClock;
  const int savedSteps = view->StepCount, savedNames = Config.showNames;
  CurrentRaceSession->stepClock = 400;
  view->StepCount = 400;
  Config.showNames = 0;
  InfoPanel = 3;
  for (int32_t key : {(int)KEY_DOWN, (int)KEY_UP, (int)KEY_RIGHT, (int)KEY_LEFT, 13}) {
    EXPECT_EQ(RaceView::Key(view, PAGE_EVENT_KEY, &key), 1);
    LiveSettingsKey(car, key);
  }
  EXPECT_EQ(InfoPanelRow, 0);
  Begin(0xFF000000u);
  DrawRaceInterface(view);
  End();
  ASSERT_EQ(PanelLineCount, 1);
  EXPECT_STREQ(PanelLines[0].text, "Live Settings");
  CurrentRaceSession->stepClock = savedClock;
  view->StepCount = savedSteps;
  Config.showNames = savedNames;
  MultiplayerActive = 0;
  CarClassTable[car->carClass] = saved;
}

// The pit instructions panel stands where the screen dials would: in a view
// that shows the dials, the panel's box holds the same pixels as in a view
// without them.
TEST_F(CarPanelPixels, ThePitPanelIsNotDrawnOverByTheScreenDials) {
  RaceRig rig(2, 1);
  rig.session()->slots[0].info.kind = PLAYER_LOCAL_HUMAN;
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  for (int i = 0; i < 20; ++i) rig.Frame(10);
  ASSERT_NE(view->OwnCar, nullptr);
  ShowInterface = 1;
  Config.showFps = 0;
  Config.showNames = 0;
  Config.clocksInternal = 0;
  Config.virtualPedals = 0;
  InfoPanel = 4;
  const int savedView = ViewType;
  auto picture = [&](int viewType) {
    ViewType = viewType;
    Begin(0xFF000000u);
    DrawRaceInterface(view);
    return End();
  };
  const std::vector<uint32_t> withDials = picture(VIEW_CHASE);
  const std::vector<uint32_t> without = picture(VIEW_DRIVER);
  ViewType = savedView;
  int differing = 0, inside = 0;
  for (int py = 0; py < H; ++py)
    for (int px = 0; px < W; ++px) {
      const float x = (float)px / (W * 0.5f) - 1.0f, y = (float)py / (H * 0.5f) - 1.0f;
      if (x < PanelBox[0] || x > PanelBox[2] || y < PanelBox[1] || y > PanelBox[3]) continue;
      ++inside;
      differing += (withDials[(size_t)py * W + px] & 0xFFFFFFu) != (without[(size_t)py * W + px] & 0xFFFFFFu);
    }
  EXPECT_GT(inside, 100);
  EXPECT_EQ(differing, 0);
  if (differing) Keep(withDials, "pit_panel_dials.ppm");
}

}  // namespace
