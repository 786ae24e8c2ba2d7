// Races worked as the user works them: keys and clicks go
// through the real window layer (SDL offscreen) to the race view's host
// page, and the frames that show something are drawn on the recording
// device, so the pages list their Buttons and the panels their lines.
// - Lap data, on the kit's default track: the race played back at once with key 1, Escape, a click on
//   "Output lap data" in the replay's escape menu, the file's name typed
//   into the entry and Return; the viewed car's next lap of the replay is
//   written to data\raf\<name>.raf by the race step.
// - On the test oval, the pit and live settings panels: F12 and F11 open them, the arrow keys
//   change a value, and the panel drawn next shows it.
// - A restart: "Start race" clicked in the escape menu restarts the race,
//   and the trees the wind swayed stand still again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/font.h"
#include "graphics/madetextures.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "race/pitpanels.h"
#include "race/raceview.h"
#include "race/spr.h"
#include "state/racesettings.h"
#include "tools/datakit/datakit.h"
#include "race/tests/racetest.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/kitfont.h"
#include "tools/testing/racerig.h"
#include "tools/testing/windowrig.h"
#include "ui/buttons.h"
#include "ui/pages.h"
#include "ui/popups.h"
#include "world/lightmap.h"
#include "world/trees.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace windowrace_tests {

namespace {

using Bytes = std::vector<unsigned char>;

uint32_t U32(const Bytes& f, size_t at) {
  return (uint32_t)f[at] | ((uint32_t)f[at + 1] << 8) | ((uint32_t)f[at + 2] << 16) | ((uint32_t)f[at + 3] << 24);
}
int U16(const Bytes& f, size_t at) { return f[at] | (f[at + 1] << 8); }
float F32(const Bytes& f, size_t at) {
  uint32_t bits = U32(f, at);
  float v;
  memcpy(&v, &bits, 4);
  return v;
}

class WindowRace : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    InitNamedColours();
    ResetSprState();
    StartWindowTest();
    ResetButtonList();
    InstallPopups();
    ASSERT_TRUE(LoadKitFont());
    ASSERT_TRUE(OpenRecordingDevice());
    ASSERT_EQ(CreateSpecialTextures(), 1);
    RenderWidth = ScreenWidth = 640;
    RenderHeight = ScreenHeight = 480;
    ASSERT_TRUE(OpenMainWindowForTest());
  }
  void TearDown() override {
    SkipDrawing = 1;
    SetInputFocus(nullptr);
    DestroyMainWindow();
    // A race's light map outlives the race, not the device that holds it.
    DestroyWorldLightMap();
    CloseRecordingDevice();
    FreeFont();
    SysUseFakeClock(false);
    ResetSprState();
    RaceTest::TearDown();
  }
  // A key pressed and released through the window.
  static void Press(const char* name) {
    SysScriptKey(name, true);
    SysScriptKey(name, false);
    PumpMessages();
  }
  // One frame drawn, as the main loop draws it: the Buttons of the frame
  // are the pages' of this frame only.
  static void DrawnFrame(RaceRig& rig) {
    ClearButtons();
    const int runMode = RunMode;
    RunMode = RUN_NORMAL;
    SkipDrawing = 0;
    rig.Frame(0);
    SkipDrawing = 1;
    RunMode = runMode;
  }
  static const Button* Find(const char* text) {
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      if (b.Owner && b.Text.pointer && b.Type != BT_CYCLE && b.Type != BT_TOGGLE && b.Type < BT_FLOAT_SLIDER &&
          !strcmp(b.Text.Text(), text))
        return &b;
    }
    return nullptr;
  }
  static void Click(const Button* b) {
    const int x = (int)(((b->X1 + b->X2) / 2 + 1.0f) * 320.0f);
    const int y = (int)(((b->Y1 + b->Y2) / 2 + 1.0f) * 240.0f);
    SysScriptMouseButton(1, true, x, y);
    PumpMessages();
    SysScriptMouseButton(1, false, x, y);
    PumpMessages();
  }
};

TEST_F(WindowRace, TheReplaysMenuRowAndATypedNameWriteTheViewedCarsNextLap) {
  // The kit's default track, named as the race settings name it (a replay
  // names its track).
  World* track = LoadKitTrack(0, folder_->path() + "/data");
  ASSERT_NE(track, nullptr);
  snprintf(Config.mapName, sizeof Config.mapName, "%s", TrackNames[0]);
  snprintf(RaceTrackName, sizeof RaceTrackName, "%s", TrackNames[0]);
  RaceTrackConfig = 1;
  RaceReversed = 0;
  Config.sprAutoSave = 1;
  RaceRig rig(1, 10, 12.0f, KIT_CLASS_TYPES[1], track);
  snprintf(rig.session()->trackName, sizeof rig.session()->trackName, "%s", TrackNames[0]);
  rig.session()->config = 1;
  rig.host()->WantsRawKeys = 1;
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  SetInputFocus(rig.host());
  Car* car = rig.session()->slots[0].car;
  ASSERT_EQ(view->ViewedCar, car);
  // Two laps and a bit, so that the replay holds a whole lap after its first.
  for (int frames = 0; frames < 60000 && car->lapsDone < 2; ++frames) rig.Frame(10);
  ASSERT_GE(car->lapsDone, 2);
  for (int frames = 0; frames < 300; ++frames) rig.Frame(10);

  Press("1");   // the race played back at once
  ASSERT_TRUE(view->ReplayPlaying);
  // The replay's cars are built afresh.
  car = rig.session()->slots[0].car;
  ASSERT_EQ(view->ViewedCar, car);
  rig.Frame(10);
  Press("Escape");
  ASSERT_NE(rig.host()->Child, nullptr) << "no escape menu";
  DrawnFrame(rig);
  const Button* row = Find("Output lap data");
  ASSERT_NE(row, nullptr) << "the replay's escape menu has no lap data row";
  Click(row);
  rig.Frame(10);   // the menu closes and asks for the name
  rig.Frame(10);   // the race view opens the entry
  ASSERT_EQ(rig.host()->Child, static_cast<Page*>(&TextEntryPopup));
  EXPECT_STREQ(TextEntryPopup.Title, "Name of next lap data file");
  DrawnFrame(rig);
  SysScriptText("replaylap");
  PumpMessages();
  Press("Return");
  rig.Frame(10);
  EXPECT_EQ(rig.host()->Child, nullptr);
  EXPECT_EQ(CountLines("Next lap data output to file replaylap.raf"), 1);
  EXPECT_EQ(car->telemetryState, 1);

  // The replay runs on: the next line crossing opens the file, the one after
  // finishes it.
  int lapSteps = 0;
  for (int frames = 0; frames < 60000 && car->telemetryState != 0; ++frames) rig.Frame(10);
  ASSERT_EQ(car->telemetryState, 0);
  lapSteps = car->lastTime;
  EXPECT_EQ(CountLines("Output : Started lap"), 1);
  EXPECT_EQ(CountLines("Output : Finished"), 1);

  const Bytes f = ReadWholeFile("data/raf/replaylap.raf");
  ASSERT_GE(f.size(), 1024u);
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 9), (Bytes{'Z', 'V', 'R', 'R', 'A', 'F', 0, 246, 2}));
  EXPECT_EQ(U16(f, 12), 1024);
  EXPECT_EQ(U16(f, 14), 192);
  const uint32_t frames = U32(f, 20);
  EXPECT_EQ(frames, (uint32_t)lapSteps) << "one frame a step of the lap";
  EXPECT_EQ(f.size(), 1024u + 192u * frames);
  EXPECT_EQ(std::string((const char*)&f[32]), "Driver A");
  EXPECT_EQ(std::string((const char*)&f[64]), CarNames[KIT_CLASS_TYPES[1]]);
  EXPECT_EQ(std::string((const char*)&f[96]), TrackNames[0]);
  const float lap = F32(f, 28);
  EXPECT_GT(lap, 500.0f) << "the lap length of the track's path";
  // The lap's time is among its split times, in milliseconds.
  bool lapTime = false;
  for (int i = 0; i < 4; ++i) lapTime |= U32(f, 172 + 4 * i) == (uint32_t)lapSteps * 10;
  EXPECT_TRUE(lapTime) << lapSteps;
  ASSERT_GT(frames, 100u);
  // Mid-lap the car goes, in a forward gear; by the last frame it has driven
  // about a lap.
  const size_t mid = 1024 + 192 * (frames / 2);
  EXPECT_GT(F32(f, mid + 24), 5.0f);
  EXPECT_GE(f[mid + 20], 2);
  EXPECT_NEAR(F32(f, 1024 + 192 * (frames - 1) + 28), lap, lap * 0.05f);
}

// The lines of the info panel as the last drawn frame drew them.
std::string PanelText() {
  std::string out;
  for (int i = 0; i < PanelLineCount; ++i) out += std::string(PanelLines[i].text) + "|";
  return out;
}

// A multiplayer race of the local player (its panels change values only
// there): F12 opens the pit panel, Right adds 5 % to the fuel at the pit
// stop, and the next frame's panel shows it; Down Right on the tyre row
// raises the limit. F11 gives the live panel, whose Left takes 1 % off the
// brake balance the panel shows and the car keeps.
TEST_F(WindowRace, TheFunctionKeysPanelsTakeTheArrowKeysAndShowTheChange) {
  MultiplayerActive = 1;
  MultiplayerHostFlag = 1;
  Config.fuelPit = 50;
  Config.tyreLimit = 0;
  RaceRig rig(1, 10);
  ASSERT_NE(rig.AddLocalPlayer(), nullptr);
  rig.host()->WantsRawKeys = 1;
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  SetInputFocus(rig.host());
  Car* car = view->OwnCar;
  ASSERT_NE(car, nullptr);
  ASSERT_EQ(view->ViewedCar, car);
  // Past the first 400 steps, when a multiplayer race shows its list of
  // connections in the panels' place.
  for (int frames = 0; frames < 450; ++frames) rig.Frame(10);

  Press("F12");
  ASSERT_EQ(InfoPanel, 4);
  DrawnFrame(rig);
  EXPECT_NE(PanelText().find("Pit Instructions|"), std::string::npos) << PanelText();
  EXPECT_NE(PanelText().find("FUEL load at pit stop : 50%|"), std::string::npos) << PanelText();
  EXPECT_EQ(PanelText().find("[multiplayer only]"), std::string::npos) << PanelText();
  Press("Right");
  Press("Down");
  Press("Right");
  Press("Right");
  DrawnFrame(rig);
  EXPECT_EQ(Config.fuelPit, 55);
  EXPECT_EQ(Config.tyreLimit, 20);
  EXPECT_NE(PanelText().find("FUEL load at pit stop : 55%|"), std::string::npos) << PanelText();
  EXPECT_NE(PanelText().find("TYRE change : if wear > 20%|"), std::string::npos) << PanelText();

  Press("F11");
  ASSERT_EQ(InfoPanel, 3);
  DrawnFrame(rig);
  char before[64], after[64];
  const float balance = car->liveBrakeBalance;
  snprintf(before, sizeof before, "Brake Balance (front) %.0f%%|", balance);
  snprintf(after, sizeof after, "Brake Balance (front) %.0f%%|", balance - 1.0f);
  EXPECT_NE(PanelText().find("Live Settings|"), std::string::npos) << PanelText();
  EXPECT_NE(PanelText().find(before), std::string::npos) << PanelText();
  Press("Left");
  DrawnFrame(rig);
  EXPECT_EQ(car->liveBrakeBalance, balance - 1.0f);
  EXPECT_NE(PanelText().find(after), std::string::npos) << PanelText();
  Press("F11");
  EXPECT_EQ(InfoPanel, 0);
}

// "Start race" in the escape menu of an offline race: the race restarts a
// hundred frames later (the vote's wait), and the tree crowns the wind
// swayed during the race are back at rest, as at the first start.
TEST_F(WindowRace, StartRaceInTheEscapeMenuStandsTheSwayedTreesStillAgain) {
  BuildTreeCrownTable();   // as the program's start-up builds it
  RaceRig rig(1, 10);
  rig.host()->WantsRawKeys = 1;
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  SetInputFocus(rig.host());
  for (int frames = 0; frames < 300; ++frames) rig.Frame(10);
  const uint32_t clock = rig.session()->stepClock;
  ASSERT_GT(clock, 200u);
  // The wind has swayed a crown.
  TreeCrownTable[30].currentPoint.x += 4000;
  TreeCrownTable[30].velocity[1] = 0.5f;

  Press("Escape");
  DrawnFrame(rig);
  const Button* row = Find("Start race");
  ASSERT_NE(row, nullptr) << "no start race row";
  Click(row);
  bool restarted = false;
  for (int frames = 0; frames < 400 && !restarted; ++frames) {
    rig.Frame(10);
    restarted = rig.session()->stepClock < 50;
  }
  ASSERT_TRUE(restarted) << rig.session()->stepClock;
  EXPECT_EQ(TreeCrownTable[30].currentPoint.x, TreeCrownTable[30].restPoint.x);
  EXPECT_EQ(TreeCrownTable[30].velocity[1], 0.0f);
}

}  // namespace

}  // namespace windowrace_tests
