// The place the timing panel shows follows the race order: four AI drivers
// race a lap of Ashgrove through the race view; once the finishers' timing
// messages have gone, each car's panel shows the place it finished in (the
// last finisher the last place), however the cars drive on after the line.
// At the green light the cars still on the grid stand behind one that has
// crossed the line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/colours.h"
#include "core/config.h"
#include "graphics/frameclear.h"
#include "graphics/madetextures.h"
#include "graphics/renderengine.h"
#include "graphics/view.h"
#include "race/raceinterface.h"
#include "race/raceview.h"
#include "race/tests/racetest.h"
#include "state/raceresults.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/kitfont.h"
#include "tools/testing/racerig.h"
#include "vehicle/car.h"
#include "world/lightmap.h"
#include "world/world.h"

namespace {

class RacePlace : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    ASSERT_TRUE(LoadKitFont());
    InitNamedColours();
    UseFreshRealGraphics();
    ASSERT_TRUE(OpenHiddenDevice(&window_, {.width = 320, .height = 240, .renderSize = true}));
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

// The timing panel's texts of one drawn frame, viewing the car.
std::vector<std::string> PanelTexts(RaceRig& rig, RaceView* view, Car* car) {
  RaceView::SetViewedCar(view, car);
  SkipDrawing = 0;
  RenderEngine::BeginScene();
  rig.Frame(0);
  RenderEngine::EndScene();
  SkipDrawing = 1;
  std::vector<std::string> texts;
  for (int i = 0; i < TimingLineCount; ++i) texts.push_back(TimingLines[i].text);
  return texts;
}

bool Shows(const std::vector<std::string>& texts, const std::string& text) {
  for (const std::string& t : texts)
    if (t == text) return true;
  return false;
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& t : texts) all += "[" + t + "] ";
  return all;
}

TEST_F(RacePlace, ThePanelShowsThePlaceEachCarFinishedIn) {
  ASSERT_STREQ(TrackNames[0], "Ashgrove");
  InitNamedColours();
  World* track = LoadKitTrack(0, folder_->path() + "/data");
  ASSERT_NE(track, nullptr);
  const int cars = 4;
  RaceRig rig(cars, 1, 12.0f, KIT_CLASS_TYPES[1], track);
  RaceSession* s = rig.session();
  RaceView* view = rig.Create(RACE_VIEW_RACE, 0);
  ASSERT_NE(view, nullptr);
  View camera;
  const float light[3] = {0.0f, 0.5f, 1.0f};
  CreateView(&camera, ZeroVector, FixedVector{0, 65536, 0}, 1.0f, 1000.0f, light);
  ShowInterface = 1;

  // The green light, and the first car over the line while another still
  // stands behind it.
  bool checkedStart = false;
  int frame = 0;
  for (; frame < 40000 && s->resultCount < cars; ++frame) {
    rig.Frame(10);
    if (checkedStart || s->stepClock < 700 || (s->stepClock & 127) != 1) continue;
    const Car *crossed = nullptr, *behind = nullptr;
    for (int i = 0; i < cars; ++i) {
      const Car* car = s->slots[i].car;
      if (car->raceStarted) crossed = car;
      else behind = car;
    }
    if (!crossed || !behind) continue;
    checkedStart = true;
    int placeCrossed = -1, placeBehind = -1;
    for (int k = 0; k < s->orderCount; ++k) {
      if (s->slots[s->order[k]].car == crossed) placeCrossed = k;
      if (s->slots[s->order[k]].car == behind) placeBehind = k;
    }
    EXPECT_GE(placeCrossed, 0);
    EXPECT_LT(placeCrossed, placeBehind) << "a car on the grid ahead of one over the line";
  }
  ASSERT_EQ(s->resultCount, cars) << "the race did not end";
  EXPECT_TRUE(checkedStart);

  // 15 s on: every timing message has gone, and the cars have driven on.
  for (int i = 0; i < 1500; ++i) rig.Frame(10);
  for (int r = 0; r < cars; ++r) {
    const std::string name(s->results[r].name, strnlen(s->results[r].name, 24));
    Car* car = nullptr;
    for (int i = 0; i < cars; ++i)
      if (!strncmp(s->slots[i].info.name, s->results[r].name, 24)) car = s->slots[i].car;
    ASSERT_NE(car, nullptr) << name;
    ASSERT_FALSE(car->TimingDisplayActive()) << name;
    char place[32];
    PlaceText(place, r + 1);
    const std::vector<std::string> texts = PanelTexts(rig, view, car);
    EXPECT_TRUE(Shows(texts, place)) << name << " finished " << place << ", the panel shows " << Joined(texts);
  }
  CurrentView = nullptr;
}

}  // namespace
