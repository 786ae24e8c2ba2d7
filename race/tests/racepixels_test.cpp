// The cockpit instruments and the virtual mirror on offscreen OpenGL: the
// engine-speed needle drawn into the car model's clock texture points at the
// car's engine speed; a marker behind the car on its left shows on the left
// half of the virtual mirror, as in a real mirror.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "graphics/madetextures.h"
#include "graphics/objectmodel.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "graphics/texture.h"
#include "graphics/view.h"
#include "race/raceinterface.h"
#include "race/racestatus.h"
#include "state/gamestate.h"
#include "race/racecamera.h"
#include "race/racescene.h"
#include "race/raceview.h"
#include "screens/setuppreview.h"
#include "screens/setupscreen.h"
#include "screens/trackselect.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/kitfont.h"
#include "tools/testing/testutil.h"
#include "ui/buttons.h"
#include "ui/messagelines.h"
#include "vehicle/car.h"
#include "world/path.h"
#include "world/world.h"

namespace {

constexpr float PI_F = 3.14159265358979f;

class RacePixels : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadKitFont());
    InitNamedColours();
    UseFreshRealGraphics();
    SetConfigDefaults();
    ASSERT_TRUE(OpenHiddenDevice(&window_, {.width = 320, .height = 240, .renderSize = true}));
    ASSERT_EQ(CreateSpecialTextures(), 1);
    ASSERT_NE(ClockTextures[0], nullptr);
  }
  void TearDown() override {
    CloseHiddenDevice(window_);
    FreeFont();
  }
  TempFolder folder_;
  void* window_ = nullptr;
};

bool IsNeedle(uint32_t p) { return ((p >> 16) & 255) > 200 && ((p >> 8) & 255) < 60 && (p & 255) > 200; }

TEST_F(RacePixels, EngineSpeedNeedleInTheClockTexture) {
  const uint8_t text[3] = {0, 255, 0}, needle[3] = {255, 0, 255};
  memcpy(Config.clockText, text, 3);
  memcpy(Config.clockNeedle, needle, 3);
  Config.clocksInternal = 1;
  Use2xTex = 0;   // full intensity: the clock material does not double
  ViewType = 3;
  auto view = std::make_unique<RaceView>();
  auto car = std::make_unique<Car>();
  view->ViewedCar = car.get();
  InitRaceViewDials(view.get());
  ObjectNode root{};
  ModelMaterial material = {};
  strcpy(material.textureName, "s_clock");
  root.materials.items = &material;
  root.materials.count = 1;
  car->bodyModel = &root;
  car->engine.revLimit = 733.1f;   // 7 thousand rpm: a scale of 8
  const float thousands = 5.0f;
  car->engine.engineSpeed = thousands / (0.15923566f * 0.06f);

  RenderEngine::BeginScene();
  ASSERT_EQ(DrawCockpitDials(view.get()), 1);
  RenderEngine::EndScene();
  Texture* t = ClockTextures[0];
  const int w = t->width, h = t->height;
  std::vector<uint32_t> pixels((size_t)w * h);
  RenderEngine::BeginRenderToTexture(t, 0);
  EngineDevice->ReadPixels(0, 0, w, h, pixels.data());
  RenderEngine::EndRenderToTexture();

  const Dial& d = view->Dials[1];
  EXPECT_EQ(d.fullScale, 8);
  const float a = thousands / 8.0f * d.sweep + d.startAngle;
  auto at = [&](float angle, float r) {
    const float x = d.x + r * cosf(angle), y = d.y - r * sinf(angle);
    const int px = (int)((x + 1.0f) * 0.5f * (float)w), py = (int)((y + 1.0f) * 0.5f * (float)h);
    return pixels[(size_t)(py * w + px)];
  };
  const float r = d.radiusX * 1.36f * 0.9f * 0.6f;
  int onNeedle = 0, offNeedle = 0;
  for (float k : {0.8f, 1.0f, 1.2f}) {
    onNeedle += IsNeedle(at(a, r * k));
    offNeedle += IsNeedle(at(a + 0.5f, r * k)) + IsNeedle(at(a - 0.5f, r * k));
  }
  EXPECT_EQ(onNeedle, 3);
  EXPECT_EQ(offNeedle, 0);
  car->bodyModel = nullptr;
  view->ViewedCar = nullptr;
  root.materials.items = nullptr;
  ViewType = 0;
}

TEST_F(RacePixels, MarkerBehindOnTheLeftShowsOnTheMirrorsLeftHalf) {
  ViewType = 3;
  auto view = std::make_unique<RaceView>();
  auto car = std::make_unique<Car>();
  view->ViewedCar = car.get();
  View camera = {};
  const float light[3] = {0, 0, 1};
  CreateView(&camera, {0, 0, 0}, {0, -65536, 0}, 1.0f, 1.0f, light);
  FovTangent = 1.0f;

  // The mirror's camera looks back: a point behind the car on its left
  // (x < 0, y < 0) lies on the right of the picture it takes.
  UpdateInCarCamera(view.get(), 1, 1);
  SetFullScreenViewRect();
  float sx = 0, sy = 0;
  ASSERT_EQ(WorldToScreen({MetresToFixed(-2.0f), MetresToFixed(-12.0f), MetresToFixed(1.0f)}, &sx, &sy), 1);
  EXPECT_GT(sx, 0.0f);

  // That picture's right half, marked red, shows on the left half of the
  // virtual mirror.
  RenderEngine::BeginRenderToTexture(MirrorTexture, 0);
  RenderEngine::Clear(0xFF000000u, 0, 1);
  RenderEngine::BeginScene();
  RenderEngine::SetRenderState(RS_ZENABLE, 0);
  RenderEngine::SetScreenMaterial(DefaultMaterial);
  int a = RenderEngine::AddScreenVertex(0, -1, 0, 0, 0xFFFF0000u);
  int b = RenderEngine::AddScreenVertex(1, -1, 0, 0, 0xFFFF0000u);
  int c = RenderEngine::AddScreenVertex(1, 1, 0, 0, 0xFFFF0000u);
  int d = RenderEngine::AddScreenVertex(0, 1, 0, 0, 0xFFFF0000u);
  RenderEngine::AddTriangle(a, b, c);
  RenderEngine::AddTriangle(a, c, d);
  RenderEngine::FlushScreenBatch();
  RenderEngine::EndRenderToTexture();

  RenderEngine::BeginScene();
  RenderEngine::Clear(0xFF0000FFu, 1, 1);
  RenderEngine::SetRenderState(RS_ZENABLE, 0);
  Config.mirrorMode = 2;
  MirrorPassRan = 1;
  ShowInterface = 0;
  Config.showFps = 0;
  DrawRaceInterface(view.get());
  RenderEngine::EndScene();
  const int w = ScreenWidth, h = ScreenHeight;
  std::vector<uint32_t> pixels((size_t)w * h);
  EngineDevice->ReadPixels(0, 0, w, h, pixels.data());
  auto at = [&](float x, float y) {
    return pixels[(size_t)((int)((y + 1) * 0.5f * h) * w + (int)((x + 1) * 0.5f * w))] & 0xFFFFFF;
  };
  const float yc = -0.8333f;
  EXPECT_EQ(at(-0.15f, yc), 0xFF0000u);   // left half: the marker
  EXPECT_EQ(at(0.15f, yc), 0x000000u);    // right half: the picture's left
  EXPECT_EQ(at(0.0f, 0.0f), 0x0000FFu);   // the rest of the screen untouched
  view->ViewedCar = nullptr;
  CurrentView = nullptr;
  ViewType = 0;
  MirrorPassRan = 0;
}

// The scene leaves blending off; the race interface's texts still show as
// letters over the picture, as the same text drawn on its own does, not as
// solid boxes of the text colour.
TEST_F(RacePixels, InterfaceTextBlendsOverTheScene) {
  auto view = std::make_unique<RaceView>();
  ShowInterface = 1;
  Config.showFps = 1;
  RaceFrameRate = 888.8f;
  const int w = ScreenWidth, h = ScreenHeight;
  // Pixels off the blue background in the top left corner, where the frame
  // rate shows.
  auto textPixels = [&](auto draw) {
    RenderEngine::BeginScene();
    RenderEngine::Clear(0xFF0000FFu, 1, 1);
    RenderEngine::SetRenderState(RS_ZENABLE, 0);
    RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 0);
    draw();
    RenderEngine::EndScene();
    std::vector<uint32_t> pixels((size_t)w * h);
    EngineDevice->ReadPixels(0, 0, w, h, pixels.data());
    int count = 0;
    for (int y = 0; y < h / 8; ++y)
      for (int x = 0; x < w / 2; ++x) count += (pixels[(size_t)y * w + x] & 0xFFFFFF) != 0x0000FFu;
    return count;
  };
  const int inRace = textPixels([&] { DrawRaceInterface(view.get()); });
  const int alone = textPixels([] { DrawText2D("888.8", -0.98f, -0.98f, 0.03f, 0.06f, 0xFFFFFFFFu, CARET_NONE, 0); });
  EXPECT_GT(alone, 0);
  EXPECT_EQ(inRace, alone);
  Config.showFps = 0;
}

// With a car in view the small track map, the instruments, the steering
// dial and the pedal bars draw before the frame rate (the map leaves
// blending off behind it); the frame rate still shows as letters.
TEST_F(RacePixels, FrameRateTextStaysLettersAfterTheMapAndTheInstruments) {
  auto view = std::make_unique<RaceView>();
  auto car = std::make_unique<Car>();
  view->ViewedCar = car.get();
  car->orientation.m[0] = car->orientation.m[4] = car->orientation.m[8] = 1.0f;
  auto world = std::make_unique<World>();
  TrackPath path;
  path.nodeCount = 4;
  path.nodes = new PathNode[4];
  for (int i = 0; i < 4; ++i) {
    path.nodes[i].position = {MetresToFixed(i & 1 ? 50.0f : -50.0f), MetresToFixed(i & 2 ? 50.0f : -50.0f), 0};
    path.nodes[i].leftEdge = -5.0f;
    path.nodes[i].rightEdge = 5.0f;
  }
  path.radius = MetresToFixed(80.0f);
  world->currentPath = &path;
  CurrentWorld = world.get();
  Config.smallMap = 1;
  InitRaceViewDials(view.get());
  ViewType = 0;
  ShowInterface = 1;
  Config.showFps = 2;   // on the right: the map takes the top left
  Config.virtualPedals = 1;
  Config.showNames = 0;
  RaceFrameRate = 888.8f;
  const int w = ScreenWidth, h = ScreenHeight;
  auto textPixels = [&](auto draw) {
    RenderEngine::BeginScene();
    RenderEngine::Clear(0xFF0000FFu, 1, 1);
    RenderEngine::SetRenderState(RS_ZENABLE, 0);
    RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 0);
    draw();
    RenderEngine::EndScene();
    std::vector<uint32_t> pixels((size_t)w * h);
    EngineDevice->ReadPixels(0, 0, w, h, pixels.data());
    int count = 0;
    for (int y = 0; y < h / 8; ++y)
      for (int x = w * 3 / 4; x < w; ++x) count += (pixels[(size_t)y * w + x] & 0xFFFFFF) != 0x0000FFu;
    return count;
  };
  const int inRace = textPixels([&] { DrawRaceInterface(view.get()); });
  const int alone = textPixels([] {
    DrawText2D("888.8", 0.98f - TextWidth("888.8", 0.03f, 0), -0.98f, 0.03f, 0.06f, 0xFFFFFFFFu, CARET_NONE, 0);
  });
  EXPECT_GT(alone, 0);
  EXPECT_EQ(inRace, alone);
  world->currentPath = nullptr;
  CurrentWorld = nullptr;
  view->ViewedCar = nullptr;
  SetConfigDefaults();
}

// A ring road of 64 nodes, 50 m round the origin and 16 m wide, centred
// and sized as a prepared path is.
void MakeRing(TrackPath* path) {
  path->nodeCount = 64;
  path->nodes = new PathNode[64];
  path->flags = PATH_CLOSED;
  for (int i = 0; i < 64; ++i) {
    const float t = 2.0f * PI_F * (float)i / 64.0f;
    PathNode& n = path->nodes[i];
    n.position = {MetresToFixed(50.0f * std::cos(t)), MetresToFixed(50.0f * std::sin(t)), 0};
    // Driven anticlockwise: the direction is the tangent.
    n.direction[0] = -std::sin(t);
    n.direction[1] = std::cos(t);
    n.leftLimit = -8.0f;
    n.rightLimit = 8.0f;
  }
  path->centre = {0, 0, 0};
  path->radius = MetresToFixed(60.0f);
}

// The track map's road shows where each page puts the map, each drawn by
// its page's own drawing: the race's small map (through the interface), the
// setup screen's preview and the track screen's step (its buttons drawn
// after it). The road is read on the ring's four sides, its middle (the car
// markers' place) must be the background.
TEST_F(RacePixels, TheTrackMapsShowTheRoad) {
  TrackPath path;
  MakeRing(&path);
  auto world = std::make_unique<World>();
  world->currentPath = &path;
  CurrentWorld = world.get();
  const int w = ScreenWidth, h = ScreenHeight;
  const float a = (float)w / (float)h;
  auto frame = [&](auto draw) {
    RenderEngine::BeginScene();
    RenderEngine::Clear(0xFF0000FFu, 1, 1);
    RenderEngine::SetRenderState(RS_ZENABLE, 0);
    draw();
    RenderEngine::EndScene();
    std::vector<uint32_t> pixels((size_t)w * h);
    EngineDevice->ReadPixels(0, 0, w, h, pixels.data());
    return pixels;
  };
  auto at = [&](const std::vector<uint32_t>& p, float x, float y) {
    const int px = (int)((x + 1.0f) * 0.5f * (float)w), py = (int)((y + 1.0f) * 0.5f * (float)h);
    return p[(size_t)py * w + px] & 0xFFFFFFu;
  };
  // x, y, size of each page's map; the ring's sides lie 50 / 60 of the size
  // from the map's centre.
  struct Place {
    const char* page;
    float x, y, size;
    uint32_t road;   // half white or half black over the blue
  };
  // The small map stands below the frame rate at the top left.
  const Place places[] = {{"small map", -0.97f, -0.91f, 0.16f, 0x000080u},
                          {"setup screen", 0.6f, 0.0f, 0.2f, 0x8080FFu},
                          {"track screen", -0.9f, -0.2f, 0.3f, 0x8080FFu}};
  auto view = std::make_unique<RaceView>();
  auto car = std::make_unique<Car>();
  car->orientation.m[0] = car->orientation.m[4] = car->orientation.m[8] = 1.0f;
  view->ViewedCar = car.get();
  Config.smallMap = 1;
  InitRaceViewDials(view.get());
  ViewType = 0;
  ShowInterface = 1;
  Config.showNames = 0;
  SetupScreenPage setupScreen{};
  const int savedState = GameState;
  GameState = GAME_MENUS;
  ResetButtonList();
  TrackPage* trackScreen = static_cast<TrackPage*>(OpenTrackScreen(nullptr));
  for (const Place& place : places) {
    const std::vector<uint32_t> p = frame([&] {
      if (place.page == places[0].page) DrawRaceInterface(view.get());
      else if (place.page == places[1].page) DrawSetupPreview(&setupScreen);   // the screen's own drawing
      else {
        // The track screen's step, its buttons drawn after it as the frame draws them.
        ClearButtons();
        ASSERT_EQ(TrackScreenStep(trackScreen), trackScreen);
        DrawInterfaceOverlay();
      }
    });
    const float cx = place.x + place.size, cy = place.y + a * place.size, side = place.size * 50.0f / 60.0f;
    const float points[4][2] = {{cx - side, cy}, {cx + side, cy}, {cx, cy - a * side}, {cx, cy + a * side}};
    for (const auto& pt : points) {
      const float sx = pt[0];
      const uint32_t got = at(p, sx, pt[1]);
      const int r = (int)(got >> 16), g = (int)((got >> 8) & 255), b = (int)(got & 255);
      const int wr = (int)(place.road >> 16), wg = (int)((place.road >> 8) & 255), wb = (int)(place.road & 255);
      EXPECT_TRUE(std::abs(r - wr) <= 3 && std::abs(g - wg) <= 3 && std::abs(b - wb) <= 3)
          << place.page << " at " << sx << ", " << pt[1] << ": " << std::hex << got;
    }
    EXPECT_EQ(at(p, cx, cy - 0.3f * a * place.size), 0x0000FFu) << place.page << ": inside the ring";
  }
  trackScreen->Close();
  EXPECT_EQ(TrackScreenStep(trackScreen), nullptr);
  ClearButtons();
  GameState = savedState;
  world->currentPath = nullptr;
  CurrentWorld = nullptr;
  view->ViewedCar = nullptr;
  SetConfigDefaults();
}

// A big square track turned half a right angle reaches further from its
// centre than its path's radius: the small map still stays on the screen,
// and the message lines start below it.
TEST_F(RacePixels, TheTurnedSmallMapStaysOnTheScreenAboveTheMessages) {
  TrackPath path;
  const float half = 1000.0f;
  path.nodeCount = 400;
  path.nodes = new PathNode[400];
  path.flags = PATH_CLOSED;
  for (int i = 0; i < 400; ++i) {
    const int side = i / 100;
    const float t = -half + 2.0f * half * (float)(i % 100) / 100.0f;
    const float xs[4] = {t, half, -t, -half}, ys[4] = {-half, t, half, -t};
    const float dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
    PathNode& n = path.nodes[i];
    n.position = {MetresToFixed(xs[side]), MetresToFixed(ys[side]), 0};
    n.direction[0] = dx[side];
    n.direction[1] = dy[side];
    n.leftLimit = -8.0f;
    n.rightLimit = 8.0f;
  }
  path.centre = {0, 0, 0};
  path.radius = MetresToFixed(half + 32.0f);   // half the square's side and 32 m
  auto world = std::make_unique<World>();
  world->currentPath = &path;
  CurrentWorld = world.get();
  auto view = std::make_unique<RaceView>();
  auto car = std::make_unique<Car>();
  const float c = std::cos(PI_F / 4), s = std::sin(PI_F / 4);
  car->orientation.m[0] = c, car->orientation.m[1] = -s, car->orientation.m[3] = s, car->orientation.m[4] = c;
  car->orientation.m[8] = 1.0f;
  view->ViewedCar = car.get();
  Config.smallMap = 1;
  InitRaceViewDials(view.get());
  ViewType = 1;   // an outside view: the map is half black
  ShowInterface = 1;
  const int w = ScreenWidth, h = ScreenHeight;
  RenderEngine::BeginScene();
  RenderEngine::Clear(0xFFFFFFFFu, 1, 1);
  RenderEngine::SetRenderState(RS_ZENABLE, 0);
  DrawRaceInterface(view.get());
  RenderEngine::EndScene();
  std::vector<uint32_t> p((size_t)w * h);
  EngineDevice->ReadPixels(0, 0, w, h, p.data());
  auto road = [&](int x, int y) { return (p[(size_t)y * w + x] & 0xFF) < 200; };
  int lowest = -1, onEdge = 0;
  // The map's place at the top left, clear of the status line's text.
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 5; ++x)
      if (road(x, y)) {
        lowest = std::max(lowest, y);
        onEdge += x == 0 || y == 0;
      }
  ASSERT_GE(lowest, 0) << "no map";
  EXPECT_EQ(onEdge, 0) << "the map runs off the screen";
  EXPECT_GT((MessageLinesBelow + 1.0f) * 0.5f * (float)h, (float)lowest) << "the message lines start on the map";
  MessageLinesBelow = -1.0f;
  world->currentPath = nullptr;
  CurrentWorld = nullptr;
  view->ViewedCar = nullptr;
  ViewType = 0;
  SetConfigDefaults();
}

// The dedicated modes draw only the frame rate and the status line; both
// show as letters over the scene, as the same texts drawn on their own do.
TEST_F(RacePixels, DedicatedTextsBlendOverTheScene) {
  auto view = std::make_unique<RaceView>();
  ShowInterface = 1;
  Config.allowDrop = 0;
  const uint8_t white[3] = {255, 255, 255};
  memcpy(Config.splitText, white, 3);
  GamePaused = 1;
  TotalTimeMs = 0x400;   // the pause text's blink is on
  const int w = ScreenWidth, h = ScreenHeight;
  auto textPixels = [&](auto draw) {
    RenderEngine::BeginScene();
    RenderEngine::Clear(0xFF0000FFu, 1, 1);
    RenderEngine::SetRenderState(RS_ZENABLE, 0);
    RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 0);
    draw();
    RenderEngine::EndScene();
    std::vector<uint32_t> pixels((size_t)w * h);
    EngineDevice->ReadPixels(0, 0, w, h, pixels.data());
    int count = 0;
    for (uint32_t p : pixels) count += (p & 0xFFFFFF) != 0x0000FFu;
    return count;
  };
  const int dedicated = textPixels([&] { DrawDedicatedRaceTexts(view.get(), "888.8"); });
  const int alone = textPixels([] {
    DrawText2D("888.8", -0.98f, -0.98f, 0.03f, 0.06f, 0xFFFFFFFFu, CARET_NONE, 0);
    const float width = TextWidth("paused", STATUS_UPPER_SIZE, TextCodepage);
    DrawText2D("paused", -width / 2, -0.55f - STATUS_UPPER_HEIGHT / 2, STATUS_UPPER_SIZE, STATUS_UPPER_HEIGHT,
               0xFFFFFFFFu, CARET_NONE, TextCodepage);
  });
  EXPECT_GT(alone, 0);
  EXPECT_EQ(dedicated, alone);
  GamePaused = 0;
  TotalTimeMs = 0;
  SetConfigDefaults();
}

}  // namespace
