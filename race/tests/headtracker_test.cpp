// The head tracker in a race: a client library that answers 0 (success) to
// everything, loaded from ZVR_HEADTRACKER_PATH as the program loads the
// installed one, stays loaded when the race starts and ends; its yaw turns
// the driver's head and becomes the look code the other machines receive.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/app.h"
#include "core/config.h"
#include "graphics/frameclear.h"
#include "graphics/renderengine.h"
#include "graphics/view.h"
#include "input/headtracker.h"
#include "platform/library.h"
#include "race/raceview.h"
#include "race/tests/racetest.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/racerig.h"
#include "world/lightmap.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace headtracker_tests {

namespace {

constexpr float PI_F = 3.14159265358979f;

class HeadTrackerRace : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    UseFreshRealGraphics();
    ASSERT_TRUE(OpenHiddenDevice(&window_, {.width = 320, .height = 240, .renderSize = true}));
    folder_ = std::string(ZVR_BINARY_DIR) + "/fakeheadtracker/";
    setenv("ZVR_HEADTRACKER_PATH", folder_.c_str(), 1);
    // The test's own hold on the library the program loads.
    library_ = SysLoadLibrary((folder_ + HEAD_TRACKER_LIBRARY_NAME).c_str());
    ASSERT_NE(library_, nullptr);
    setLook_ = (void (*)(float, float))SysLibrarySymbol(library_, "FakeTrackerSetLook");
    starts_ = (int (*)())SysLibrarySymbol(library_, "FakeTrackerStarts");
    stops_ = (int (*)())SysLibrarySymbol(library_, "FakeTrackerStops");
    ASSERT_TRUE(setLook_ && starts_ && stops_);
  }
  void TearDown() override {
    UnloadHeadTracker();
    if (library_) SysFreeLibrary(library_);
    unsetenv("ZVR_HEADTRACKER_PATH");
    DestroyWorldLightMap();
    CloseHiddenDevice(window_);
    RaceTest::TearDown();
  }
  void* window_ = nullptr;
  std::string folder_;
  SysLibrary* library_ = nullptr;
  void (*setLook_)(float, float) = nullptr;
  int (*starts_)() = nullptr;
  int (*stops_)() = nullptr;
};

TEST_F(HeadTrackerRace, StaysLoadedThroughARaceAndTurnsTheDriversHead) {
  StartControllers();
  ASSERT_EQ(HeadTrackerState, TRACKER_RUNNING);
  RaceRig rig(1, 1);
  rig.session()->slots[0].info.kind = PLAYER_LOCAL_HUMAN;
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(HeadTrackerState, TRACKER_RUNNING);
  EXPECT_EQ(starts_(), 1);

  SkipDrawing = 0;
  View camera;
  const float light[3] = {0.0f, 0.5f, 1.0f};
  CreateView(&camera, ZeroVector, FixedVector{0, 65536, 0}, 1.0f, 1000.0f, light);
  PushBackgroundMode(2);
  Config.steerLook = 0;
  RaceView::SetViewType(view, 3);
  for (int i = 0; i < 80; ++i) rig.Frame(10);   // past the start hold
  const struct {
    float turn;   // of the tracker's half turn
    int code;
  } cases[] = {{0.6f, 4}, {-0.9f, 7}, {0.1f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.turn);
    setLook_(16383.0f * c.turn, 0.0f);
    for (int i = 0; i < 20; ++i) rig.Frame(10);
    ASSERT_NE(view->OwnCar, nullptr);
    ASSERT_EQ(view->ViewedCar, view->OwnCar);
    EXPECT_NEAR(view->HeadYaw, c.turn * PI_F, 1e-3f);
    EXPECT_EQ(view->Controls.words[15], c.code);
  }
  EXPECT_EQ(HeadTrackerState, TRACKER_RUNNING);

  RaceView::Stop(view);
  rig.Frame(10);
  EXPECT_EQ(stops_(), 1);
  EXPECT_EQ(HeadTrackerState, TRACKER_RUNNING);   // a stop that succeeded keeps it
  PopBackgroundMode();
  CurrentView = nullptr;
  SkipDrawing = 1;
  StopControllers();
}

}  // namespace

}  // namespace headtracker_tests
