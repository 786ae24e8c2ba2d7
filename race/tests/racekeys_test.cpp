// The race view's keys as the user presses them: scripted keys through the
// real window layer (SDL offscreen) into a race view on a test host page
// that takes raw keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "audio/sound.h"
#include "core/app.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/window.h"
#include "graphics/view.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "race/layouteditor.h"
#include "race/mpreplay.h"
#include "race/nameentries.h"
#include "race/racecamera.h"
#include "race/raceservices.h"
#include "race/raceview.h"
#include "race/spr.h"
#include "race/tests/racetest.h"
#include "tools/testing/racerig.h"
#include "tools/testing/windowrig.h"
#include "ui/pages.h"
#include "ui/popups.h"

void AssignControlKey(int control, int key);

namespace {

class RaceKeys : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    StartWindowTest();
    ASSERT_TRUE(OpenMainWindowForTest());
  }
  void TearDown() override {
    SetInputFocus(nullptr);
    DestroyMainWindow();
    SysUseFakeClock(false);
    RaceTest::TearDown();
  }
  // The rig's host page takes raw keys and has the focus.
  RaceView* Open(RaceRig& rig, int mode = RACE_VIEW_RACE) {
    rig.host()->WantsRawKeys = 1;
    RaceView* view = rig.Create(mode);
    SetInputFocus(rig.host());
    return view;
  }
  // A key pressed and released, with the modifiers held around it.
  void Press(const char* name, const char* modifier = nullptr) {
    if (modifier) SysScriptKey(modifier, true);
    SysScriptKey(name, true);
    SysScriptKey(name, false);
    if (modifier) SysScriptKey(modifier, false);
    PumpMessages();
  }
  static void ClearBundle() { PacketBundle[0] = BUNDLE_HEADER_BYTES; }
  static std::string Bundle() {
    return std::string((const char*)PacketBundle + BUNDLE_HEADER_BYTES, PacketBundle[0] - BUNDLE_HEADER_BYTES);
  }
  static std::string Packet(int a, int b) { return std::string{4, (char)a, (char)b, 0, 0}; }
};

TEST_F(RaceKeys, ViewTypesForwardAndBack) {
  RaceRig rig(2, 1);
  rig.session()->slots[0].info.kind = PLAYER_LOCAL_HUMAN;
  RaceView* view = Open(rig);
  ASSERT_NE(view, nullptr);
  rig.Frame(10);
  SetViewType(0);
  // The driver's view steps through the car's camera points (the kit's cars
  // have two) before the next type: the eye is then the point's place.
  Car* car = view->ViewedCar;
  ASSERT_NE(car, nullptr);
  ASSERT_EQ(car->viewPointCount, 2);
  struct Step {
    int type, point;
  };
  for (Step expected : {Step{1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {4, 0}, {0, 0}}) {
    Press("V");
    EXPECT_EQ(ViewType, expected.type);
    EXPECT_EQ(ViewPointIndex, expected.point);
    if (expected.type != 3 || !expected.point) continue;
    // The frame's camera (the rig skips drawing, so it is placed here as
    // the frame would place it) looks from the point.
    View camera = {};
    const float light[3] = {0, 0, 1};
    CreateView(&camera, {0, 0, 0}, {0, 65536, 0}, 1.0f, 1.0f, light);
    UpdateRaceCamera(view);
    const Vec3& p = car->viewPoints[expected.point - 1];
    EXPECT_NEAR(InCarEye[0], p.x - view->HeadYaw * 0.04f, 0.02f);
    EXPECT_NEAR(InCarEye[1], p.y, 0.05f);
    EXPECT_NEAR(InCarEye[2], p.z, 0.05f);
    const float* m = car->orientation.m;
    const float at = FixedToMetres(car->position.z) + m[6] * InCarEye[0] + m[7] * InCarEye[1] + m[8] * InCarEye[2];
    EXPECT_NEAR(FixedToMetres(camera.position.z), at, 0.01f);
    CurrentView = nullptr;
  }
  for (Step expected : {Step{4, 0}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}, {0, 0}}) {
    Press("V", "Left Shift");
    EXPECT_EQ(ViewType, expected.type);
    EXPECT_EQ(ViewPointIndex, expected.point);
  }
  // F1 chooses the driver's own eye.
  Press("V", "Left Shift");
  Press("F1");
  EXPECT_EQ(ViewPointIndex, 0);
}

// Every host run mode, the one with graphics too, is a dedicated one: N
// toggles the names between off and the connection list, Shift+U opens no
// editor, a slot's car is not viewed, the step finds no nearest cars and a
// qualifying placement keeps no grid wait.
TEST_F(RaceKeys, EveryHostRunModeIsDedicated) {
  const int savedState = GameState;
  for (int mode : {RUN_HOST_GRAPHICS, RUN_HOST_WINDOW, RUN_HOST_INVISIBLE}) {
    RunMode = RUN_NORMAL;
    RaceRig rig(2, 1);
    rig.session()->slots[0].info.kind = PLAYER_LOCAL_HUMAN;
    RaceView* view = Open(rig);
    ASSERT_NE(view, nullptr);
    rig.Frame(10);
    RaceSession* s = rig.session();
    RaceView::SetViewedCar(view, s->slots[0].car);
    RunMode = mode;
    if (mode == RUN_HOST_GRAPHICS) {   // the only host mode whose window takes keys
      Config.showNames = 0;
      for (int expected : {1, 0, 1}) {
        Press("N");
        EXPECT_EQ(Config.showNames, expected) << mode;
      }
      Press("U", "Left Shift");
      EXPECT_EQ(CurrentLayoutEditor, nullptr) << mode;
    }
    ViewCarInSlot(1);
    EXPECT_EQ(view->ViewedCar, s->slots[0].car) << mode;
    // A host's step (a session of its own): the cars are carried on from
    // their last packets, and no car is near a viewer.
    GameState = GAME_RACING;
    MultiplayerActive = 1;
    MultiplayerHostFlag = 1;
    NearestCarCount = 3;
    const uint32_t clock = s->stepClock;
    while (s->stepClock == clock && TotalTimeMs < 1000000) rig.Frame(10);
    ASSERT_NE(s->stepClock, clock) << mode;
    EXPECT_EQ(NearestCarCount, 0) << mode;
    MultiplayerActive = 0;
    view->QualifyPlacement = 1;
    Car* car = s->slots[1].car;
    car->gridWait = 500;
    FixedVector position;
    float heading;
    GetCarStartPosition(view, &position, &heading, 1, car);
    EXPECT_EQ(car->gridWait, 0) << mode;
    view->QualifyPlacement = 0;
    RunMode = RUN_NORMAL;
  }
  GameState = savedState;
}

TEST_F(RaceKeys, TabViewsTheNextCarAndShiftTabThePrevious) {
  RaceRig rig(3, 1);
  rig.session()->slots[0].info.kind = PLAYER_LOCAL_HUMAN;
  RaceView* view = Open(rig);
  ASSERT_NE(view, nullptr);
  rig.Frame(10);
  RaceSession* s = rig.session();
  RaceView::SetViewedCar(view, s->slots[0].car);
  // The cars in slot order (no race order yet), wrapping at the end.
  s->orderCount = 0;
  for (int expected : {1, 2, 0}) {
    Press("Tab");
    EXPECT_EQ(view->ViewedCar, s->slots[expected].car) << expected;
  }
  for (int expected : {2, 1, 0}) {
    Press("Tab", "Left Shift");
    EXPECT_EQ(view->ViewedCar, s->slots[expected].car) << expected;
  }
}

TEST_F(RaceKeys, ControlKeysNeedShiftAndTheInvalidSample) {
  RaceRig rig(1, 1);
  DriverSlot* slot = &rig.session()->slots[0];
  slot->info.kind = PLAYER_LOCAL_HUMAN;
  RaceView* view = Open(rig);
  ASSERT_NE(view, nullptr);
  rig.Frame(10);
  // The throttle key on S: no pit request or spectate without Shift.
  AssignControlKey(4, 'S');
  ClearBundle();
  LastPlayedSample = {};
  Press("S");
  EXPECT_EQ(Bundle(), "");
  EXPECT_EQ(LastPlayedSample.sample, 0);

  // With Shift: spectate while the slot's plate is not the player's, else
  // the pit request.
  Press("S", "Left Shift");
  EXPECT_EQ(Bundle(), Packet(17, 7));
  ClearBundle();
  memcpy(slot->info.plate, LocalPlayer.plate, sizeof slot->info.plate);
  Press("S", "Left Shift");
  EXPECT_EQ(Bundle(), Packet(18, 0));

  // A key nothing uses plays the invalid sample.
  LastPlayedSample = {};
  Press("Z");
  EXPECT_EQ(LastPlayedSample.sample, 14);
  EXPECT_EQ(LastPlayedSample.left, 0.5f);
}

TEST_F(RaceKeys, TheFilterKeyActsOnceIn500Ms) {
  RaceRig rig(1, 1);
  rig.session()->slots[0].info.kind = PLAYER_LOCAL_HUMAN;
  ASSERT_NE(Open(rig), nullptr);
  rig.Frame(10);
  MessageFilter = 0;
  SysAdvanceFakeClock(1000);
  ClearBundle();
  LastPlayedSample = {};
  Press("-");
  EXPECT_EQ(MessageFilter, 1);
  EXPECT_EQ(LastPlayedSample.sample, 0);
  SysAdvanceFakeClock(200);
  Press("-");
  EXPECT_EQ(MessageFilter, 1);
  EXPECT_EQ(LastPlayedSample.sample, 14);
  SysAdvanceFakeClock(600);
  Press("-", "Left Shift");   // "_"
  EXPECT_EQ(MessageFilter, 2);
  MessageFilter = 0;
}

TEST_F(RaceKeys, RaceControlPacketsOfflineAndNoneOnline) {
  RaceRig rig(1, 1);
  rig.session()->slots[0].info.kind = PLAYER_LOCAL_HUMAN;
  ASSERT_NE(Open(rig), nullptr);
  rig.Frame(10);
  const struct {
    const char* key;
    const char* modifier;
    int subCode;
  } cases[] = {{"P", nullptr, 4}, {"F2", "Left Shift", 5}, {"F3", "Left Shift", 6}};
  for (const auto& c : cases) {
    ClearBundle();
    Press(c.key, c.modifier);
    EXPECT_EQ(Bundle(), Packet(17, c.subCode)) << c.key;
  }
  MultiplayerActive = 1;
  for (const auto& c : cases) {
    ClearBundle();
    Press(c.key, c.modifier);
    EXPECT_EQ(Bundle(), "") << c.key;
  }
  MultiplayerActive = 0;
}

// In multiplayer replay playback F2/F3 change the time factor at once,
// within its limits, with the message, and a factor near 1 becomes 1.
TEST_F(RaceKeys, ReplaySpeedKeysInMultiplayerPlayback) {
  RaceRig rig(1, 1);
  ASSERT_NE(Open(rig), nullptr);
  rig.Frame(10);
  MultiplayerReplayPlaying = 1;
  const struct {
    float before;
    const char* key;
    float after;
    const char* line;
  } cases[] = {
      {1.0f, "F3", 2.0f, "Time x 2.000"},     {16.0f, "F3", 32.0f, "Time x 32.000"},
      {32.0f, "F3", 32.0f, "Time x 32.000"},  // at the top: kept, still shown
      {1.0f, "F2", 0.5f, "Time x 0.500"},     {0.25f, "F2", 0.25f, "Time x 0.250"},
      {0.5f, "F2", 0.25f, "Time x 0.250"},    {0.52f, "F3", 1.0f, "Time x 1.000"},   // 1.04 snaps to 1
      {1.9f, "F2", 1.0f, "Time x 1.000"},     // 0.95 snaps to 1
  };
  for (const auto& c : cases) {
    const int shown = CountLines(c.line);
    TimeFactor = c.before;
    ClearBundle();
    Press(c.key);
    EXPECT_FLOAT_EQ(TimeFactor, c.after) << c.key << " from " << c.before;
    EXPECT_EQ(CountLines(c.line), shown + 1) << c.key << " from " << c.before;
    EXPECT_EQ(Bundle(), "") << "no race-control packet in playback";
  }
  MultiplayerReplayPlaying = 0;
  TimeFactor = 1.0f;
}

TEST_F(RaceKeys, MirrorModeAndTheChatLine) {
  RaceRig rig(1, 1);
  rig.session()->slots[0].info.kind = PLAYER_LOCAL_HUMAN;
  RaceView* view = Open(rig);
  ASSERT_NE(view, nullptr);
  rig.Frame(10);
  Config.mirrorMode = 0;
  const char* words[] = {"real", "virtual", "off"};
  for (int i = 0; i < 3; ++i) {
    Press("M", "Left Shift");
    EXPECT_EQ(Config.mirrorMode, (i + 1) % 3);
    EXPECT_EQ(CountLines(std::string("mirror : ") + words[i]), 1) << words[i];
  }
  Press("T");
  EXPECT_NE(rig.host()->Child, nullptr);
  EXPECT_EQ(view->ChatOpen, 1);
  rig.Frame(10);
  EXPECT_EQ(view->ChatOpen, 1);   // kept while the entry is open
}

// The replay key asks for the name of the replay being recorded; the
// entry's answer is the race view's name callback.
TEST_F(RaceKeys, TheReplayKeyAsksForTheReplaysName) {
  RaceRig rig(1, 1);
  RaceView* view = Open(rig);
  ASSERT_NE(view, nullptr);
  rig.Frame(10);
  const int recording = SpReplayRecording;
  const struct {
    int multiplayer;
    const char* title;
    void (*callback)(Page*, const char*, int);
  } cases[] = {{0, "Name of SPR replay to SAVE", SprNameEntered}, {1, "Name of MPR replay to SAVE", MprNameEntered}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    view->StepCount = 500;
    SpReplayRecording = !c.multiplayer;
    MultiplayerActive = MprRecording = c.multiplayer;
    Press("2");
    SpReplayRecording = recording;
    MultiplayerActive = MprRecording = 0;
    ASSERT_EQ(rig.host()->Child, static_cast<Page*>(&TextEntryPopup));
    EXPECT_STREQ(TextEntryPopup.Title, c.title);
    EXPECT_EQ(TextEntryPopup.Callback, c.callback);
    rig.host()->DropChild();
  }
}

TEST_F(RaceKeys, EscapeEndsTheIntroOnTheNextFrame) {
  RaceRig rig(1, 1);
  RaceView* view = Open(rig, RACE_VIEW_INTRO);
  ASSERT_NE(view, nullptr);
  rig.Forget();   // the intro's teardown frees the session
  rig.Frame(10);
  Press("Escape");
  EXPECT_EQ(view->Running, 0);
  EXPECT_EQ(CurrentRaceView, view);
  rig.Frame(10);
  EXPECT_EQ(CurrentRaceView, nullptr);
  EXPECT_EQ(SessionType, 0);
}

// Shift+P (and, in the intro, Shift+U) are no commands in the intro and in
// replays: they make no invalid sound there, where the race plays it.
TEST_F(RaceKeys, KeysMarkedInvalidSoundOnlyInTheRace) {
  const struct {
    int mode, multiplayerReplay, sound;
  } cases[] = {{RACE_VIEW_INTRO, 0, 0}, {RACE_VIEW_MENU_REPLAY, 0, 0}, {RACE_VIEW_RACE, 1, 0}, {RACE_VIEW_RACE, 0, 14}};
  for (const auto& c : cases) {
    RaceRig rig(1, 1);
    ASSERT_NE(Open(rig, c.mode), nullptr);
    rig.Frame(10);
    MultiplayerReplayPlaying = c.multiplayerReplay;
    for (const char* key : {"P", "U"}) {
      if (key[0] == 'U' && c.mode != RACE_VIEW_INTRO) continue;  // elsewhere it opens the layout editor
      LastPlayedSample = {};
      Press(key, "Left Shift");
      EXPECT_EQ(LastPlayedSample.sample, c.sound) << c.mode << " " << c.multiplayerReplay << " " << key;
    }
    MultiplayerReplayPlaying = 0;
    ClearBundle();
  }
}

// A right press that no button used centres the mouse when the mouse looks
// round ("Steer Look " 2 or more); nothing else does.
class RaceMouse : public RaceTest {};

TEST_F(RaceMouse, AnUnusedRightPressCentresTheMouseForMouseLook) {
  RaceRig rig(1, 1);
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  const int savedWidth = RenderWidth, savedHeight = RenderHeight;
  RenderWidth = 640;
  RenderHeight = 480;
  const struct {
    int steerLook, press, centred;
  } cases[] = {{2, 2, 1}, {3, 2, 1}, {1, 2, 0}, {2, 1, 0}, {2, 0, 0}};
  for (const auto& c : cases) {
    Config.steerLook = c.steerLook;
    MouseState.x = 10;
    MouseState.y = 20;
    MouseStateRecord event = {};
    event.x = 10;
    event.y = 20;
    event.press = c.press;
    EXPECT_EQ(RaceView::Key(view, PAGE_EVENT_MOUSE, &event), c.centred) << c.steerLook << " " << c.press;
    EXPECT_EQ(MouseState.x, c.centred ? 320 : 10) << c.steerLook << " " << c.press;
    EXPECT_EQ(MouseState.y, c.centred ? 240 : 20) << c.steerLook << " " << c.press;
  }
  RenderWidth = savedWidth;
  RenderHeight = savedHeight;
}

}  // namespace
