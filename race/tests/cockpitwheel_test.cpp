// The driver's view of every kit car at 1024 x 768 and the default field of
// view, drawn by the race view's frame on offscreen OpenGL: the steering
// wheel turns in its own plane, so at full lock either way its rim shows
// the outline it shows straight ahead; the driver's hands and arms leave the
// gear, the speed and the revs in sight; and the instruments' numbers stand
// tall enough to read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <strings.h>
#include <vector>

#include "core/app.h"
#include "core/cartables.h"
#include "core/config.h"
#include "graphics/frameclear.h"
#include "graphics/madetextures.h"
#include "graphics/meshobject.h"
#include "graphics/objectmodel.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "graphics/text.h"
#include "graphics/view.h"
#include "race/dial.h"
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
namespace cockpitwheel_tests {

namespace {

constexpr int W = 1024, H = 768;
constexpr uint32_t TEXT = 0xFF00FF, NEEDLE = 0x00FF00;

class CockpitWheel : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    ASSERT_TRUE(LoadKitFont());
    UseFreshRealGraphics();
    ASSERT_TRUE(OpenHiddenDevice(&window_, {.width = W, .height = H, .renderSize = true}));
    ASSERT_EQ(CreateSpecialTextures(), 1);
    std::filesystem::create_directories("data/hmn");
    std::filesystem::create_directories("data/move");
    std::string error;
    ASSERT_EQ(WriteDefaultFigures("data", {"SALOON", "TOURING", "GTCAR", "FORMULA", "SFORMULA"}, &error), 1) << error;
    ASSERT_EQ(HumanSystem::Load(&Humans, nullptr), 1);
  }
  void TearDown() override {
    CurrentView = nullptr;
    SkipDrawing = 1;
    HumanSystem::Free(&Humans);
    DestroyWorldLightMap();
    CloseHiddenDevice(window_);
    FreeFont();
    RaceTest::TearDown();
  }
  void* window_ = nullptr;
};

bool Near(uint32_t p, uint32_t c, int tolerance = 60) {
  for (int s = 0; s < 24; s += 8) {
    const int d = (int)((p >> s) & 255) - (int)((c >> s) & 255);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

struct Box {
  int x1 = W, y1 = H, x2 = -1, y2 = -1;   // inclusive; empty when x2 < x1
  int count = 0;
  void Add(int x, int y) {
    x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
    ++count;
  }
  int Width() const { return x2 - x1 + 1; }
  int Height() const { return y2 - y1 + 1; }
};

// The pixels that differ between two frames.
Box Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  Box box;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if ((a[(size_t)y * W + x] & 0xFFFFFF) != (b[(size_t)y * W + x] & 0xFFFFFF)) box.Add(x, y);
  return box;
}

void Walk(const ObjectNode* node, Vec3 at, const std::function<void(const ObjectNode&, Vec3)>& f) {
  if (!node) return;
  at = {at.x + FixedToMetres(node->position.x), at.y + FixedToMetres(node->position.y),
        at.z + FixedToMetres(node->position.z)};
  f(*node, at);
  for (int c = 0; c < node->childCount && node->children; ++c) Walk(&node->children[c], at, f);
}

// Where the instruments' face lies on the screen: its corners in the car
// (nearest the seat) carried through the car's world frame and the view.
struct Face {
  float sx[2][2], sy[2][2];   // [top/bottom][left/right], screen units
  // The screen point of a place in the clock texture (its 2D units); the
  // face shows the texture's upper half.
  void At(float tx, float ty, float* x, float* y) const {
    const float u = (tx + 1) / 2, v = ty + 1;
    *x = (1 - v) * ((1 - u) * sx[0][0] + u * sx[0][1]) + v * ((1 - u) * sx[1][0] + u * sx[1][1]);
    *y = (1 - v) * ((1 - u) * sy[0][0] + u * sy[0][1]) + v * ((1 - u) * sy[1][0] + u * sy[1][1]);
  }
};

bool FindFace(const Car* car, Face* face) {
  float x1 = 1e9f, x2 = -1e9f, z1 = 1e9f, z2 = -1e9f, fy = 0;
  bool found = false;
  Walk(car->bodyModel, {0, 0, 0}, [&](const ObjectNode& n, Vec3 at) {
    bool clocks = false;
    for (uint32_t i = 0; i < n.materials.count; ++i)
      clocks = clocks || !strncasecmp(n.materials.items[i].textureName, "s_clock", 7);
    if (!clocks || n.pointCount <= 0) return;
    float least = 1e9f;
    for (int i = 0; i < n.pointCount; ++i) least = std::min(least, FixedToMetres(n.points[i].position.y));
    float lx1 = 1e9f, lx2 = -1e9f;
    for (int i = 0; i < n.pointCount; ++i) {
      const FixedVector& q = n.points[i].position;
      if (FixedToMetres(q.y) > least + 0.001f) continue;
      lx1 = std::min(lx1, FixedToMetres(q.x)), lx2 = std::max(lx2, FixedToMetres(q.x));
      z1 = std::min(z1, at.z + FixedToMetres(q.z)), z2 = std::max(z2, at.z + FixedToMetres(q.z));
    }
    if (lx1 >= 0.0f) lx1 = -lx2;   // a half kept with its mirror twin
    x1 = at.x + lx1, x2 = at.x + lx2, fy = at.y + least;
    found = true;
  });
  if (!found) return false;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) {
      const float local[3] = {c ? x2 : x1, fy, r ? z1 : z2};
      const FixedFrame& f = car->carWorldFrame;
      FixedVector world;
      world.x = f.origin.x;
      world.y = f.origin.y;
      world.z = f.origin.z;
      for (int k = 0; k < 3; ++k) {
        world.x += (Fixed)((double)f.matrix.m[k] * local[k]);
        world.y += (Fixed)((double)f.matrix.m[3 + k] * local[k]);
        world.z += (Fixed)((double)f.matrix.m[6 + k] * local[k]);
      }
      // A corner may lie off the screen (the value still holds); none lies
      // behind the eye.
      face->sx[r][c] = face->sy[r][c] = 99.0f;
      WorldToScreen(world, &face->sx[r][c], &face->sy[r][c]);
      if (face->sx[r][c] == 99.0f) return false;
    }
  return true;
}

// The pixels of a colour inside the screen area of a box of the clock
// texture, and the rows between the first and last of them.
struct Ink {
  int pixels = 0, rows = 0;
};
Ink InkIn(const std::vector<uint32_t>& frame, const Face& face, float tx1, float ty1, float tx2, float ty2,
          uint32_t colour) {
  float ax, ay, bx, by;
  face.At(tx1, ty1, &ax, &ay);
  face.At(tx2, ty2, &bx, &by);
  const ScreenFrame f{frame, W, H};
  Ink ink;
  int first = -1, last = -1;
  for (int y = f.Py(std::min(ay, by)); y < f.Py(std::max(ay, by)); ++y)
    for (int x = f.Px(std::min(ax, bx)); x < f.Px(std::max(ax, bx)); ++x)
      if (Near(frame[(size_t)y * W + x] & 0xFFFFFF, colour)) {
        ++ink.pixels;
        if (first < 0) first = y;
        last = y;
      }
  ink.rows = first < 0 ? 0 : last - first + 1;
  return ink;
}

TEST_F(CockpitWheel, TheWheelTurnsInItsPlaneAndTheInstrumentsReadAtFullLock) {
  Config.clocksInternal = 1;
  Config.mirrorMode = 0;
  Config.steerLook = 0;
  Config.digitalSpeedo = 0;
  Use2xTex = 0;
  memcpy(Config.clockText, "\xFF\x00\xFF", 3);
  memcpy(Config.clockNeedle, "\x00\xFF\x00", 3);
  ASSERT_FLOAT_EQ(Config.driverFov, 90.0f);   // the default field of view
  for (int type = 0; type < NUM_CAR_TYPES; ++type) {
    SCOPED_TRACE(CarNames[type]);
    // The last car's camera went with its turn of the loop.
    CurrentView = nullptr;
    RaceRig rig(1, 1, 12.0f, type);
    RaceView* view = rig.Create();
    ASSERT_NE(view, nullptr);
    SkipDrawing = 0;
    View camera;
    const float light[3] = {0.0f, 0.5f, 1.0f};
    CreateView(&camera, ZeroVector, FixedVector{0, 65536, 0}, 1.0f, 1000.0f, light);
    // Daylight, as a track's light scheme gives the view.
    for (int c = 0; c < 3; ++c) camera.skyChannels[c] = 200;
    camera.ground = {140, 140, 140, 255};
    FovTangent = FovTangentOf(Config.driverFov);
    Car* car = rig.session()->slots[0].car;
    ASSERT_NE(car, nullptr);
    RaceView::SetViewedCar(view, car);
    RaceView::SetViewType(view, 3);
    // Past the start hold, which takes down the loading's background; then
    // the race's own, as its loading leaves it.
    for (int i = 0; i < 200 && view->StartHold; ++i) rig.Frame(10);
    ASSERT_EQ(view->StartHold, 0);
    PushBackgroundMode(2);
    ASSERT_NE(car->currentSetup, nullptr);
    const float lock = (float)car->currentSetup->MaxLock * 3.14159265f / 180.0f;
    ASSERT_GT(lock, 0.0f);
    // A frame that runs no step (the race clock caught up): the steering
    // and the gear as set here; no interface over the cockpit; the frame
    // cleared first, as the main loop clears it.
    Config.showFps = 0;
    auto draw = [&](float steering, int internalShow) {
      Config.internalShow = internalShow;
      for (int tries = 0; tries < 100; ++tries) {
        car->steeringAngle = steering;
        car->gear = 3;   // "2"
        car->engine.engineSpeed = 5.0f / (0.15923566f * 0.06f);
        const int steps = view->StepCount;
        ShowInterface = 0;
        RenderEngine::BeginScene();
        RenderEngine::Clear(0xFF8090A0u, 1, 1);
        rig.Frame(0);
        RenderEngine::EndScene();
        ShowInterface = 1;
        if (view->StepCount == steps) break;
      }
      std::vector<uint32_t> frame((size_t)W * H);
      EngineDevice->ReadPixels(0, 0, W, H, frame.data());
      return frame;
    };
    // The wheel: what its drawing adds to the cockpit without the driver.
    const std::vector<uint32_t> bare = draw(0.0f, 2);
    const std::vector<uint32_t> withWheel = draw(0.0f, 1);
    const Box straight = Differing(withWheel, bare);
    ASSERT_GT(straight.count, 50) << "no wheel in sight";
    for (float side : {1.0f, -1.0f}) {
      SCOPED_TRACE(side > 0 ? "full lock left" : "full lock right");
      const Box turned = Differing(draw(side * lock, 1), draw(side * lock, 2));
      EXPECT_NEAR(turned.Width(), straight.Width(), 0.08 * straight.Width()) << "the rim narrows";
      EXPECT_NEAR(turned.Height(), straight.Height(), 0.08 * straight.Height()) << "the rim flattens";
    }

    // The instruments, seen with nothing in front of them and at full lock
    // with the driver's hands on the wheel.
    Face face;
    draw(0.0f, 2);
    ASSERT_TRUE(FindFace(car, &face));
    const Dial& rpm = view->Dials[1];
    const Dial& speed = view->Dials[0];
    ASSERT_EQ(CarClockTexture(car) >= 0, true);
    const bool dark = CarClockTexture(car) == 0;
    const uint32_t text = dark ? TEXT : 0x000000, needle = dark ? NEEDLE : 0x000000;
    const float th = 2.4f * 0.1f;   // the gear letter's line
    const float gx = rpm.x + rpm.radiusX / 2, gy = rpm.y + 1.36f * rpm.radiusY - 1.6f * th;
    struct Area {
      const char* what;
      float x1, y1, x2, y2;
      uint32_t colour;
    };
    const Area areas[] = {
        {"gear", gx - th / 2, gy, gx + th / 2, gy + th, text},
        {"revs", rpm.x - rpm.radiusX, rpm.y - rpm.radiusY, rpm.x + rpm.radiusX, rpm.y + rpm.radiusY, needle},
        {"speed", speed.x - 1.4f * speed.radiusX, speed.y - 1.4f * speed.radiusY, speed.x + 1.4f * speed.radiusX,
         speed.y + 1.4f * speed.radiusY, speed.type == DIAL_DIGITAL_SPEED ? text : needle},
    };
    const std::vector<uint32_t> clear = draw(0.0f, 2);
    for (float side : {1.0f, -1.0f}) {
      const std::vector<uint32_t> seated = draw(side * lock, 0);
      for (const Area& a : areas) {
        SCOPED_TRACE(a.what);
        const Ink seen = InkIn(clear, face, a.x1, a.y1, a.x2, a.y2, a.colour);
        ASSERT_GT(seen.pixels, 4) << "not drawn";
        const Ink hidden = InkIn(seated, face, a.x1, a.y1, a.x2, a.y2, a.colour);
        EXPECT_GE(hidden.pixels, 0.8 * seen.pixels) << (side > 0 ? "left" : "right") << " lock hides it";
      }
    }
    // The numbers stand at least 8 pixels high: the gear and the engine
    // speed's and the speed's labels.
    if (dark) {
      EXPECT_GE(InkIn(clear, face, gx - th / 2, gy, gx + th / 2, gy + th, text).rows, 8) << "the gear";
      for (const Dial* d : {&rpm, &speed}) {
        if (d->type == DIAL_DIGITAL_SPEED) continue;
        int tallest = 0;
        // Placed as in the pass, whose render area is the texture.
        const int renderHeight = RenderHeight;
        RenderHeight = ClockTextures[CarClockTexture(car)]->height;
        for (int i = 0; i <= DialDivisions(*d); ++i) {
          float lx, ly, lw, line;
          if (!DialLabelPlace(*d, i, d == &rpm ? 2.4f : 2.2f, 1.0f, &lx, &ly, &lw, &line)) continue;
          tallest = std::max(tallest, InkIn(clear, face, lx + lw * 0.2f, ly, lx + lw * 0.8f, ly + line, text).rows);
        }
        RenderHeight = renderHeight;
        EXPECT_GE(tallest, 8) << (d == &rpm ? "the engine speed's numbers" : "the speed's numbers");
      }
    }
    PopBackgroundMode();
  }
}

}  // namespace

}  // namespace cockpitwheel_tests
