// The race interface's rules: the cockpit's clock texture, the cockpit dials
// of a car without a turbo, the timing panel in qualifying, the results and
// race-order lists, letterboxing, and the lamp word.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/colours.h"
#include "graphics/frameclear.h"
#include "graphics/objectmodel.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "platform/recordinggraphics.h"
#include "state/gamestate.h"
#include "race/racescene.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "race/raceinterface.h"
#include "race/tests/racetest.h"
#include "race/raceview.h"
#include "race/racetime.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/kitfont.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "vehicle/car.h"
#include "vehicle/carsetup.h"
#include "world/world.h"

namespace {

class RaceInterfaceTest : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    ASSERT_TRUE(LoadKitFont());
    InitNamedColours();
    ASSERT_TRUE(OpenRecordingDevice());
    RenderWidth = ScreenWidth = 640;
    RenderHeight = ScreenHeight = 480;
    TextScale = 1.0f;
    view_ = std::make_unique<RaceView>();
    car_ = std::make_unique<Car>();
    view_->ViewedCar = car_.get();
    session_ = std::make_unique<RaceSession>();
    CurrentRaceSession = session_.get();
  }
  void TearDown() override {
    car_->bodyModel = nullptr;
    view_->ViewedCar = nullptr;
    CurrentRaceSession = nullptr;
    SessionType = 0;
    CloseRecordingDevice();
    FreeFont();
    RaceTest::TearDown();
  }
  std::unique_ptr<RaceView> view_;
  std::unique_ptr<Car> car_;
  std::unique_ptr<RaceSession> session_;
};

TEST_F(RaceInterfaceTest, ClockTextureIsTheLastOfTheModelsNames) {
  EXPECT_EQ(CarClockTexture(car_.get()), -1);   // no model
  ObjectNode root{}, child{};
  ModelMaterial materials[3] = {}, childMaterials[1] = {};
  root.materials.items = materials;
  root.children = &child;
  child.materials.items = childMaterials;
  car_->bodyModel = &root;
  strcpy(materials[0].textureName, "body");
  root.materials.count = 1;
  EXPECT_EQ(CarClockTexture(car_.get()), -1);
  strcpy(materials[1].textureName, "S_CLOCK_WHITE");
  strcpy(materials[2].textureName, "s_Clock");
  root.materials.count = 3;
  EXPECT_EQ(CarClockTexture(car_.get()), CLOCK_TEXTURE_BLACK);   // the last match, any case
  strcpy(childMaterials[0].textureName, "s_clock_formula");
  child.materials.count = 1;
  root.childCount = 1;
  EXPECT_EQ(CarClockTexture(car_.get()), CLOCK_TEXTURE_FORMULA);
  // Without a clock texture nothing is drawn into the cockpit.
  root.childCount = 0;
  root.materials.count = 1;
  ViewType = 3;
  Config.clocksInternal = 1;
  EXPECT_EQ(DrawCockpitDials(view_.get()), 0);
  root.materials.count = 3;
  EXPECT_EQ(DrawCockpitDials(view_.get()), 1);
  view_->LookMode = 1;   // looking around: none
  EXPECT_EQ(DrawCockpitDials(view_.get()), 0);
  root.materials.items = nullptr;
  child.materials.items = nullptr;
  root.children = nullptr;
  ViewType = 0;
}

TEST_F(RaceInterfaceTest, CockpitDialsOfACarWithoutATurbo) {
  RaceFrameRate = 250.0f;
  car_->engine.flags = 0;
  car_->engine.engineSpeed = 628.0f;
  car_->fuel = 20.0f;
  car_->fuelCapacity = 80.0f;
  SetCockpitDials(view_.get(), CLOCK_TEXTURE_WHITE);
  const Dial* d = view_->Dials;
  EXPECT_EQ(d[6].value, 100.0f);   // the frame-rate dial, capped
  EXPECT_EQ(d[6].x, 0.75f);
  EXPECT_EQ(d[6].y, 0.24f);
  EXPECT_FLOAT_EQ(d[1].value, 628.0f * 0.15923566f * 0.06f);   // 6.0 thousand rpm
  EXPECT_EQ(d[1].type, 3);
  EXPECT_FLOAT_EQ(d[4].value, 3.33f);                          // temperature, fixed
  EXPECT_FLOAT_EQ(d[5].value, 2.5f);                           // fuel, tenths of the tank
  EXPECT_EQ(d[0].type, 2);
  SetCockpitDials(view_.get(), CLOCK_TEXTURE_FORMULA);
  EXPECT_EQ(view_->Dials[0].type, 1);   // the formula clock: digital speed
  // A turbo: the boost dial instead, rounded full scale.
  car_->engine.flags = ENGINE_TURBO;
  car_->engine.maxBoost = 1.04f;
  car_->engine.boost = -0.2f;
  Config.psiBar = 1;
  SetCockpitDials(view_.get(), CLOCK_TEXTURE_WHITE);
  EXPECT_EQ(view_->Dials[2].fullScale, 10);
  EXPECT_EQ(view_->Dials[2].value, 0.0f);
  EXPECT_EQ(view_->Dials[2].type, 4);
}

TEST_F(RaceInterfaceTest, QualifyingPastItsTimeShowsZeroInOrange) {
  SessionType = 2;
  session_->qualifyMinutes = 1;
  session_->stepClock = 6000 + 600 + 50;   // half a second past
  car_->bestLap = 6543;
  car_->penaltyTime = 0;
  car_->lapsDone = 2;
  DrawTimingPanel(view_.get(), car_.get(), -1, 1.0f);
  ASSERT_GE(TimingLineCount, 2);
  const uint32_t orange = PackColourXRGB(255, 150, 20);
  EXPECT_EQ(std::string(TimingLines[0].text), "qualify 0:00.00");
  EXPECT_EQ(TimingLines[0].colour, orange);
  EXPECT_EQ(std::string(TimingLines[1].text), "best 1:05.43");
  EXPECT_EQ(TimingLines[1].colour, orange);
  EXPECT_FLOAT_EQ(TimingLines[0].y, 0.02f - 1.0f);
  // Time left: white, and the value lines up at 0.82.
  session_->stepClock = 700;
  DrawTimingPanel(view_.get(), car_.get(), -1, 0.75f);
  EXPECT_EQ(std::string(TimingLines[0].text), "qualify 0:59.00");
  EXPECT_EQ(TimingLines[0].colour, PackColourXRGB(255, 255, 255));
  EXPECT_FLOAT_EQ(TimingLines[0].y, 0.02f - 0.75f);   // letterboxed: 0.25 lower on the screen's top
}

// A hot-lap attempt lists the splits under the lap time: the first as it
// is, each further one as the time since the one before, then the last.
TEST_F(RaceInterfaceTest, HotLapSplitsUnderTheLapTime) {
  session_->hotLapFlag = 1;
  car_->lapStartStep = 100;
  car_->stepCounter = 100 + 4000;
  car_->splits[0] = 1500, car_->splits[1] = 2600, car_->splits[2] = 3300;
  auto texts = [&]() {
    std::vector<std::string> out;
    for (int i = 0; i < TimingLineCount; ++i) out.push_back(TimingLines[i].text);
    return out;
  };
  // The world has three timing lines: the lap's time is the third "split".
  struct Case {
    int next;
    int32_t lastTime;   // 0: nothing timed since the car's timing began
    std::vector<std::string> lines;
  } cases[] = {
      {2, 0, {"total 0:41.00", "lap 0:40.00", "1/5"}},      // a first lap before its first split
      {3, 1500, {"total 0:41.00", "lap 0:40.00", "1/5"}},   // one split: no list
      {4, 2600, {"total 0:41.00", "lap 0:40.00", " 0:15.00", "+ 0:11.00", "split 0:26.00", "1/5"}},
      {5, 3300, {"total 0:41.00", "lap 0:40.00", " 0:15.00", "+ 0:11.00", "+ 0:07.00", "split 0:33.00", "1/5"}},
      // The line crossed: the last lap's splits, its time the last.
      {2, 3300, {"total 0:41.00", "lap 0:40.00", " 0:15.00", "+ 0:11.00", "+ 0:07.00", "split 0:33.00", "1/5"}},
  };
  World world;
  world.timingLineCount = 3;
  CurrentWorld = &world;
  session_->started = 1;
  car_->raceStartStep = 0;
  for (const Case& c : cases) {
    car_->nextTimingPoint = c.next;
    car_->lastTime = c.lastTime;
    if (c.lastTime == 0) memset(car_->splits, 0, sizeof car_->splits);
    DrawTimingPanel(view_.get(), car_.get(), -1, 1.0f);
    EXPECT_EQ(texts(), c.lines) << c.next << " " << c.lastTime;
    car_->splits[0] = 1500, car_->splits[1] = 2600, car_->splits[2] = 3300;
  }
  session_->hotLapFlag = 0;
  DrawTimingPanel(view_.get(), car_.get(), -1, 1.0f);
  EXPECT_EQ(texts(), (std::vector<std::string>{"total 0:41.00", "lap 0:40.00", "1/5"}));
  CurrentWorld = nullptr;
}

// The lap counter and the place (here the lap's status text) stand left of
// the timing lines, where the virtual mirror may be: while the mirror shows
// they go below the lines, to the right edge, and no timing text crosses
// the mirror.
TEST_F(RaceInterfaceTest, TheLapCounterAndPlaceKeepOffTheVirtualMirror) {
  session_->started = 1;
  session_->stepClock = 5000;
  car_->raceStartStep = 0;
  car_->stepCounter = 4100;
  car_->lapStartStep = 4000;
  car_->lapsDone = 1;
  car_->nextTimingPoint = 2;
  car_->bestLap = 6543;
  // Shown in the place's stead while the lap's time is on display.
  snprintf(car_->statusText, sizeof car_->statusText, "%s", "Lap 1 : 1:05.43 (best)");
  session_->slots[0].car = car_.get();
  session_->orderCount = 2;
  session_->order[0] = 0;
  session_->order[1] = 1;
  Material mirror = {};
  MirrorMaterial = &mirror;
  ShowInterface = 1;
  auto counter = [&]() -> const TimingLine* {
    for (int i = 0; i < TimingLineCount; ++i)
      if (std::string(TimingLines[i].text) == "2/5") return &TimingLines[i];
    return nullptr;
  };
  for (const int shown : {0, 1}) {
    SCOPED_TRACE(shown ? "mirror" : "no mirror");
    MirrorPassRan = shown;
    Config.mirrorMode = 2;
    DrawRaceInterface(view_.get());
    const TimingLine* c = counter();
    ASSERT_NE(c, nullptr);
    bool place = false, crossed = false;
    for (int i = 0; i < TimingLineCount; ++i) {
      const TimingLine& l = TimingLines[i];
      place = place || std::string(l.text) == car_->statusText;
      const float x2 = l.x + TextWidth(l.text, l.width, 0), y2 = l.y + l.height;
      const bool over = l.x < 0.306f && x2 > -0.306f && l.y < -0.744f && y2 > -0.923f;
      if (shown) EXPECT_FALSE(over) << l.text << " over the mirror";
      crossed = crossed || over;
    }
    EXPECT_TRUE(place);
    if (shown) EXPECT_GT(c->y, TimingLines[0].y) << "below the timing lines";
    else EXPECT_FLOAT_EQ(c->y, TimingLines[0].y) << "beside the first timing line";
    if (!shown) EXPECT_TRUE(crossed) << "the place's text reaches the mirror's place";
  }
  MirrorPassRan = 0;
  MirrorMaterial = nullptr;
  session_->slots[0].car = nullptr;
  session_->orderCount = 0;
  car_->statusText[0] = 0;
}

// The interface lies over the scene: every draw of it is made with the
// depth test off, whatever the scene left (the crowns of trees near the
// camera hid the small map and the boxes behind them), nothing of it is
// left waiting for a later flush under the scene's states, and the scene's
// depth test is as it was afterwards.
TEST_F(RaceInterfaceTest, TheInterfaceIsDrawnWithoutTheDepthTest) {
  session_->started = 1;
  session_->stepClock = 5000;
  car_->stepCounter = 4100;
  car_->lapStartStep = 4000;
  car_->lapsDone = 1;
  session_->slots[0].car = car_.get();
  session_->orderCount = 1;
  session_->order[0] = 0;
  ShowInterface = 1;
  RenderEngine::SetRenderState(RS_ZENABLE, 1);
  RenderEngine::ApplyStates();
  SysRecordedCalls().clear();
  DrawRaceInterface(view_.get());
  const size_t drawn = SysRecordedCalls().size();
  RenderEngine::FlushScreenBatch();
  RenderEngine::FlushWorldBatch();
  RenderEngine::ApplyStates();
  int depthTest = 1, draws = 0, tested = 0, late = 0;
  for (size_t i = 0; i < SysRecordedCalls().size(); ++i) {
    const RecordedCall& c = SysRecordedCalls()[i];
    if (c.op == REC_SET_RENDER_STATE && c.a == RS_ZENABLE) depthTest = (int)c.b;
    if (c.op != REC_DRAW && c.op != REC_DRAW_INDEXED) continue;
    if (i >= drawn) {
      ++late;
      continue;
    }
    ++draws;
    tested += depthTest != 0;
  }
  EXPECT_GT(draws, 0);
  EXPECT_EQ(tested, 0) << "of " << draws << " draws";
  EXPECT_EQ(late, 0);
  EXPECT_EQ(depthTest, 1);
  session_->slots[0].car = nullptr;
  session_->orderCount = 0;
}

// The steering dial's scale ends at the lock of the car's setup; a car
// without a setup keeps the dial's own default.
TEST_F(RaceInterfaceTest, SteeringDialScaleIsTheSetupsLock) {
  InitRaceViewDials(view_.get());
  const float initial = view_->SteerDial[2];
  CarSetup setup = {};
  const int savedTab = OptionsTabOpen;
  OptionsTabOpen = 5;   // the controls tab shows the dial in any view
  const struct {
    bool withSetup;
    int lock;
    float expected;
  } cases[] = {{false, 0, initial}, {true, 30, 30.0f * 3.14159265f / 180.0f},
               {true, 45, 45.0f * 3.14159265f / 180.0f}, {true, 0, 45.0f * 3.14159265f / 180.0f}};
  for (const auto& c : cases) {
    setup.MaxLock = (uint8_t)c.lock;
    car_->currentSetup = c.withSetup ? &setup : nullptr;
    RenderEngine::BeginScene();
    DrawRaceInterface(view_.get());
    RenderEngine::EndScene();
    EXPECT_NEAR(view_->SteerDial[2], c.expected, 1e-5) << c.withSetup << " " << c.lock;
  }
  car_->currentSetup = nullptr;
  OptionsTabOpen = savedTab;
}

TEST_F(RaceInterfaceTest, ListsAndLetterboxing) {
  EXPECT_FLOAT_EQ(ResultRowHeight(20), 0.032f);
  EXPECT_FLOAT_EQ(ResultRowHeight(16), 0.04f);
  struct Penalty {
    int flags;
    const char* text;
  } penalties[] = {{0, ""}, {16, "[30]"}, {32, "[45]"}, {4, "[DT]"}, {8, "[SG]"}, {64, "[PIT]"}, {16 | 4, "[30]"},
                   {8 | 64, "[SG]"}};
  for (const Penalty& p : penalties) EXPECT_STREQ(ResultPenaltyText(p.flags), p.text) << p.flags;
  struct Gap {
    int gap;
    const Colour* colour;
  } gaps[] = {{-120, &ColourPaleYellow}, {0, &ColourPaleYellow}, {1, &ColourPaleBlue}};
  for (const Gap& g : gaps) EXPECT_EQ(RaceOrderGapColour(g.gap), g.colour) << g.gap;
  char text[8];
  ResultPositionText(text, sizeof text, 0x4C, 3, 1);
  EXPECT_EQ((unsigned char)text[0], 149);
  ResultPositionText(text, sizeof text, 2, 3, 1);
  EXPECT_STREQ(text, "4");
  ResultPositionText(text, sizeof text, 0, 3, 0);
  EXPECT_STREQ(text, "?");
  struct Header {
    int laps;
    const char* text;
  } headers[] = {{0, "TOTAL"}, {1, "TOTAL"}, {2, "2 LAPS"}, {27, "27 LAPS"}};
  for (const Header& h : headers) {
    char header[16];
    ResultTotalHeader(header, sizeof header, h.laps);
    EXPECT_STREQ(header, h.text) << h.laps;
  }

  // Letterboxed in the intro (not in the wide view): extent 0.75, dials,
  // lists and the frame-rate text follow.
  float e, y0;
  InterfaceExtent(view_.get(), &e, &y0);
  EXPECT_EQ(e, 1.0f);
  EXPECT_EQ(FrameRateColour(0), PackColourXRGB(255, 255, 255));
  SetScreenDials(view_.get(), e);
  const float speedY = view_->Dials[0].y, rpmY = view_->Dials[1].y;
  view_->IntroMode = 1;
  InterfaceExtent(view_.get(), &e, &y0);
  EXPECT_EQ(e, 0.75f);
  EXPECT_EQ(y0, -0.75f);
  SetScreenDials(view_.get(), e);
  EXPECT_FLOAT_EQ(speedY - view_->Dials[0].y, 0.25f);
  EXPECT_FLOAT_EQ(rpmY - view_->Dials[1].y, 0.25f);
  EXPECT_EQ(FrameRateColour(1), PackColourXRGB(160, 160, 160));
  EXPECT_FLOAT_EQ(RaceOrderBottom(1, 0, 0, 0, 0) - RaceOrderBottom(1, 1, 0, 0, 0), 0.25f);
  EXPECT_FLOAT_EQ(RaceOrderBottom(0, 0, 0, 0, 0), 0.95f);
  EXPECT_FLOAT_EQ(RaceOrderBottom(0, 0, 0, 0, 9), 0.79f);
  EXPECT_FLOAT_EQ(RaceOrderBottom(0, 0, 1, 4, 0), 0.85f - 0.2f);   // above the connection list
  EXPECT_NEAR(RaceOrderBottom(0, 0, 1, 20, 0), 0.05f, 1e-5);      // 0.8 / 20 a row
  WideView = 1;
  EXPECT_EQ(InterfaceLetterboxed(view_.get()), 0);
  WideView = 0;
}

// The marks the interface draws come from the kit's font: the balance
// arrows (139, 155), the dot (149) and the up and down arrows (143, 144).
TEST_F(RaceInterfaceTest, MarkGlyphsDraw) {
  for (int c : {139, 143, 144, 149, 155}) {
    const char text[2] = {(char)c, 0};
    EXPECT_GT(TextWidth(text, 0.02f, 0), 0.0f) << c;
  }
}

TEST_F(RaceInterfaceTest, LampWord) {
  view_->OwnCar = car_.get();
  EXPECT_EQ(RaceLamps(view_.get()), 0);
  car_->handbrake = 0.5f;
  car_->lights[LIGHT_INDICATOR_SECOND].on = 1;
  car_->pitLimiter = 80;
  EXPECT_EQ(RaceLamps(view_.get()), LAMP_INDICATOR | LAMP_HANDBRAKE | LAMP_LIMITER);
  EXPECT_EQ(ViewedCarSlot(view_.get()), nullptr);
  session_->slotCount = 2;
  session_->slots[1].car = car_.get();
  EXPECT_EQ(ViewedCarSlot(view_.get()), &session_->slots[1]);
  session_->slots[1].car = nullptr;
}


// The text a list Button shows.
std::string Shown(const Button& b) {
  char out[64];
  if (b.Type == BT_INT_LABEL) snprintf(out, sizeof out, b.Text.Text(), b.Value.Int());
  else if (b.Type == BT_TIME_LABEL) FormatRaceTime(out, sizeof out, b.Text.Text(), 0, b.Value.Int());
  else return b.Text.Text();
  return out;
}

const Button* FindShown(const std::string& text) {
  for (int i = 0; i < ButtonList.Count; ++i)
    if (Shown(ButtonList.Buttons[i]) == text) return &ButtonList.Buttons[i];
  return nullptr;
}

// Every cell of the results table is a display-only label Button in its
// column and row, with the colour of its rule.
TEST_F(RaceInterfaceTest, ResultsTableIsLabelButtons) {
  ReadInterfaceColours();
  ResetButtonList();
  struct Row {
    const char* name;
    int laps, flags, total, best, pits;
  } rows[] = {
      {"Ann", 5, 2, 30000, 5900, 1},
      {"bob", 5, 2 | 16, 30150, 5800, 0},
      {"Cy", 4, 2, 29000, 6000, 7},
      {"Di", 2, 64, 12000, -1, 0},
  };
  session_->resultCount = 4;
  for (int i = 0; i < 4; ++i) {
    RaceResult& r = session_->results[i];
    snprintf(r.name, sizeof r.name, "%s", rows[i].name);
    snprintf(r.carCode, sizeof r.carCode, "XR%d", i);
    r.laps = (uint16_t)rows[i].laps, r.flags = (uint8_t)rows[i].flags, r.totalTime = rows[i].total;
    r.bestLap = rows[i].best, r.pitStops = (uint8_t)rows[i].pits;
  }
  session_->slotCount = 2;
  session_->slots[1].car = car_.get();
  snprintf(session_->slots[1].info.name, 24, "BOB");
  AddResultButtons(view_.get(), 0);
  for (int i = 0; i < ButtonList.Count; ++i) {
    const Button& b = ButtonList.Buttons[i];
    EXPECT_EQ(b.Owner, nullptr);
    EXPECT_LT(b.X1, b.X2) << Shown(b);   // a width: boxed over the 3D view
  }
  const Colour *title = &InterfaceColours.TitleGrey, *plain = &InterfaceColours.TextUnselected;
  const float rh = 0.04f, top = -0.66f;
  struct Cell {
    std::string text;
    float x1, x2, y1;
    const Colour* colour;
  } cells[] = {
      {"DRIVER", 0.45f, 0.65f, -0.7f, &ColourWhite},
      {"5 LAPS", 0.8f, 0.9f, -0.7f, &ColourWhite},
      {"PTY", 0.95f, 1.0f, -0.7f, &ColourWhite},
      {"1", 0.4f, 0.45f, top, &ColourLightGrey},
      {"Ann", 0.45f, 0.65f, top, plain},
      {"bob", 0.45f, 0.65f, top + rh, title},          // the viewed car's name, any case
      {"XR1", 0.65f, 0.7f, top + rh, &ColourLightGrey},
      {"0:58.00", 0.7f, 0.8f, top + rh, title},        // the table's best lap
      {"0:59.00", 0.7f, 0.8f, top, plain},
      {"5:00.00", 0.8f, 0.9f, top, title},             // the winner's total
      {"+0:01.50", 0.8f, 0.9f, top + rh, &ColourWhite},
      {"+1 lap", 0.8f, 0.9f, top + 2 * rh, &ColourWhite},
      {"DISQUALIFIED", 0.8f, 0.9f, top + 3 * rh, &ColourWhite},
      {"[30]", 0.95f, 1.0f, top + rh, &ColourLightGrey},
      {"7", 0.9f, 0.95f, top + 2 * rh, &ColourLightGrey},   // pit stops
  };
  for (const Cell& c : cells) {
    const Button* b = FindShown(c.text);
    ASSERT_NE(b, nullptr) << c.text;
    EXPECT_FLOAT_EQ(b->X1, c.x1) << c.text;
    EXPECT_FLOAT_EQ(b->X2, c.x2) << c.text;
    EXPECT_NEAR(b->Y1, c.y1, 1e-5) << c.text;
    EXPECT_EQ(b->Colour, c.colour) << c.text;
  }
  EXPECT_EQ(FindShown("?"), nullptr);
  const char dot[2] = {(char)149, 0};
  EXPECT_NEAR(FindShown(dot)->Y1, top + 3 * rh, 1e-5);   // disqualified position

  // Qualifying: columns 0.2 to the right, no total, pit or penalty columns;
  // letterboxed the header moves down to -0.45.
  ResetButtonList();
  SessionType = 2;
  AddResultButtons(view_.get(), 1);
  EXPECT_FLOAT_EQ(FindShown("DRIVER")->X1, 0.65f);
  EXPECT_FLOAT_EQ(FindShown("DRIVER")->Y1, -0.45f);
  EXPECT_EQ(FindShown("PIT"), nullptr);
  EXPECT_EQ(FindShown("+1 lap"), nullptr);
  EXPECT_EQ(FindShown("0:59.00")->Colour, title);   // the first row's best in qualifying

  // Over the in-car view the cells get translucent "Big Col" boxes and the
  // texts that are not "Title Grey" take the "Big Text" colour.
  auto coloured = [](uint32_t colour) {
    int n = 0;
    for (const RecordedDraw& d : SysRecordedDraws())
      for (size_t at = 0; at + 20 <= d.vertices.size(); at += (size_t)d.stride) {
        uint32_t c;
        memcpy(&c, &d.vertices[at + 16], 4);
        n += c == colour;
      }
    return n;
  };
  // Over the 3D view the boxes are at least 0.7 opaque.
  const uint32_t boxes = std::max(BigAlphaWord, 0xB3000000u) |
                         (PackColourXRGB(InterfaceColours.BigCol.r, InterfaceColours.BigCol.g,
                                         InterfaceColours.BigCol.b) & 0xFFFFFF);
  const uint32_t bigText = PackColourXRGB(InterfaceColours.BigText.r, InterfaceColours.BigText.g,
                                          InterfaceColours.BigText.b);
  const uint32_t grey = PackColourXRGB(ColourLightGrey.r, ColourLightGrey.g, ColourLightGrey.b);
  for (int mode : {0, 2}) {
    PushBackgroundMode(mode);
    SysRecordedDraws().clear();
    DrawInterfaceOverlay();
    EXPECT_EQ(coloured(boxes) > 0, mode == 2) << mode;
    EXPECT_EQ(coloured(bigText) > 0, mode == 2) << mode;
    EXPECT_EQ(coloured(grey) > 0, mode == 0) << mode;
    PopBackgroundMode();
  }
  session_->slots[1].car = nullptr;
  ResetButtonList();
}

// The race order: rows ending at the bottom given, the viewed car white with
// its mark, another car on its lap and timing line with the gap.
TEST_F(RaceInterfaceTest, RaceOrderIsLabelButtons) {
  ResetButtonList();
  Car ahead, behind, apart;
  Car* cars[] = {&ahead, car_.get(), &behind, &apart};
  const char* names[] = {"A", "V", "B", "C"};
  session_->slotCount = session_->orderCount = 4;
  for (int i = 0; i < 4; ++i) {
    session_->slots[i].car = cars[i];
    snprintf(session_->slots[i].info.name, 24, "%s", names[i]);
    session_->order[i] = (uint8_t)i;
    cars[i]->lapsDone = 2, cars[i]->nextTimingPoint = 3;
  }
  apart.nextTimingPoint = 2;
  car_->lastTimingTime = 5000, ahead.lastTimingTime = 4870, behind.lastTimingTime = 5025;
  car_->lapStartStep = car_->stepCounter = 0;   // laps done: the viewed car shows its timing
  AddRaceOrderButtons(car_.get(), 0.5f);
  const float top = 0.5f - 4 * 0.04f;
  struct Cell {
    std::string text;
    float x1, y1;
    const Colour* colour;
  } cells[] = {
      {"A", 0.8f, top, &ColourLightGrey},
      {"V", 0.8f, top + 0.04f, &ColourWhite},
      {std::string(1, (char)155), 0.775f, top + 0.04f, &ColourWhite},
      {"0:01.30", 0.7f, top, &ColourPaleYellow},   // ahead
      {"0:00.25", 0.7f, top + 0.08f, &ColourPaleBlue},
      {"C", 0.8f, top + 0.12f, &ColourLightGrey},
  };
  for (const Cell& c : cells) {
    const Button* b = FindShown(c.text);
    ASSERT_NE(b, nullptr) << c.text;
    EXPECT_FLOAT_EQ(b->X1, c.x1) << c.text;
    EXPECT_NEAR(b->Y1, c.y1, 1e-5) << c.text;
    EXPECT_EQ(b->Colour, c.colour) << c.text;
    EXPECT_EQ(b->Owner, nullptr);
  }
  EXPECT_EQ(ButtonList.Count, 7);   // no gap for the car on another timing line
  for (int i = 0; i < 4; ++i) session_->slots[i].car = nullptr;
  ResetButtonList();
}


// The suspension panel's two balance values: unsigned, the side by the mark.
TEST_F(RaceInterfaceTest, BalanceTexts) {
  struct Case {
    float value;
    int second;
    std::string text;
  } cases[] = {
      {0.25f, 0, "0.25 \x9B"}, {-0.25f, 0, "0.25 \x8B"}, {0.004f, 0, "0.00 \x95"}, {-0.005f, 0, "0.00 \x8B"},
      {1.5f, 1, "\x8F 1.50"},  {-1.5f, 1, "\x90 1.50"},  {-0.004f, 1, "\x95 0.00"},
  };
  for (const Case& c : cases) {
    char text[32];
    BalanceText(text, sizeof text, c.value, c.second);
    EXPECT_EQ(std::string(text), c.text) << c.value << " " << c.second;
  }
  // The box under the tyre panel: its texts in (192, 192, 0).
  car_->balance[0] = 0.3f;
  SysRecordedDraws().clear();
  DrawBalanceBox(car_.get());
  int yellow = 0;
  for (const RecordedDraw& d : SysRecordedDraws())
    for (size_t at = 0; at + 20 <= d.vertices.size(); at += (size_t)d.stride) {
      uint32_t c;
      memcpy(&c, &d.vertices[at + 16], 4);
      yellow += c == PackColourXRGB(192, 192, 0);
    }
  EXPECT_GT(yellow, 0);
}

}  // namespace
