// The layout editor in a race on the test oval: scripted keys through the
// real window layer (SDL offscreen), every edit a packet in the frame's
// bundle that comes back through the dispatch, as it does in a session.
#include "race/layouteditor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "core/app.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/window.h"
#include "graphics/renderengine.h"
#include "graphics/vertexlighting.h"
#include "graphics/view.h"
#include "platform/recordinggraphics.h"
#include "net/dispatch.h"
#include "net/insim.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "net/votes.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "state/racesettings.h"
#include "race/raceservices.h"
#include "race/tests/racetest.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/physicsbodies.h"
#include "tools/testing/racerig.h"
#include "tools/testing/windowrig.h"
#include "ui/buttons.h"
#include "ui/messagelines.h"
#include "ui/pages.h"
#include "ui/popups.h"
#include "world/layout.h"
#include "world/pathfollower.h"
#include "world/placedobject.h"
#include "world/startgrid.h"
#include "world/world.h"

namespace {

constexpr double PI = 3.14159265358979323846;

class LayoutEditorTest : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    StartWindowTest();
    ASSERT_TRUE(OpenMainWindowForTest());
    if (RenderWidth <= 0 || RenderHeight <= 0) {
      RenderWidth = 800;
      RenderHeight = 600;
    }
    LayoutState = LayoutStatus();
    LayoutCameraHeight = 2.6f;
    LayoutEditorCameraMode = 2;
    Config.editorOptions = EDITOR_PLACE_OBJECTS;
    Config.editorFov = 60.0f;
    Config.editorSoft = 0.5f;
    EditorFovTangent = 2.0f * std::tan(30.0f * (float)PI / 180.0f);
    RaceLaps = 5;
    MultiplayerHostFlag = 1;   // as outside multiplayer
    const float sun[3] = {0.0f, 0.0f, 1.0f};
    CreateView(&view_, {0, 0, 0}, {0, 65536, 0}, 1.0f, 1.0f, sun);
  }
  void TearDown() override {
    if (CurrentLayoutEditor && rig_) {
      CurrentLayoutEditor->Close();
      GameState = GAME_RACING;
      rig_->Frame(0);
    }
    rig_.reset();
    CurrentView = nullptr;
    SetInputFocus(nullptr);
    DestroyMainWindow();
    SysUseFakeClock(false);
    ExternalCameraRequest = {};
    RaceVoteState = 0;
    memset(KeyStates, 0, sizeof KeyStates);
    RaceTest::TearDown();
  }

  // A race on the oval with one human driver, the editor opened by
  // Shift+U and the mouse at the screen's centre.
  LayoutEditor* Open() {
    rig_ = std::make_unique<RaceRig>(1, 1);
    rig_->session()->slots[0].info.kind = PLAYER_LOCAL_HUMAN;
    World* w = rig_->world();
    w->duplicators[0].flagBytes[2] = 1;   // the cone goes into layouts
    // Room for every object, as a loaded world has.
    TrackObject** objects = new TrackObject*[WORLD_MAX_OBJECTS]{};
    for (int i = 0; i < w->objectCount; ++i) objects[i] = w->objects[i];
    delete[] w->objects;
    w->objects = objects;
    GameState = GAME_RACING;
    std::filesystem::create_directories("data/layout");
    rig_->host()->WantsRawKeys = 1;
    if (!rig_->Create()) return nullptr;
    SetInputFocus(rig_->host());
    Frame();
    SysScriptMouseMove(RenderWidth / 2, RenderHeight / 2);
    Press("U", "Left Shift");
    MouseState.x = RenderWidth / 2;
    MouseState.y = RenderHeight / 2;
    Frame();
    return CurrentLayoutEditor;
  }
  void Frame() {
    ClearButtons();
    rig_->Frame(10);
    Loop();
  }
  // The bundle handled here as the dispatch will when it comes back.
  void Loop() {
    const int n = PacketBundle[0] - BUNDLE_HEADER_BYTES;
    std::vector<uint8_t> bytes(PacketBundle + BUNDLE_HEADER_BYTES, PacketBundle + BUNDLE_HEADER_BYTES + n);
    sent_.insert(sent_.end(), bytes.begin(), bytes.end());
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    if (n > 0) HandleGamePackets(nullptr, 0, n, bytes.data());
  }
  // A key goes down; a printable one types its character as well, as the
  // system's text input does.
  static void Down(const char* name) {
    SysScriptKey(name, true);
    if (name[0] && !name[1]) {
      const char text[2] = {(char)tolower((unsigned char)name[0]), 0};
      SysScriptText(text);
    }
  }
  void Press(const char* name, const char* modifier = nullptr) {
    if (modifier) SysScriptKey(modifier, true);
    Down(name);
    SysScriptKey(name, false);
    if (modifier) SysScriptKey(modifier, false);
    PumpMessages();
  }
  // A key held down over one frame, then let go.
  void Tap(const char* name, const char* modifier = nullptr) {
    Hold(name, modifier);
    Frame();
    Let(name, modifier);
    Frame();
  }
  void Hold(const char* name, const char* modifier = nullptr) {
    if (modifier) SysScriptKey(modifier, true);
    Down(name);
    PumpMessages();
  }
  void Let(const char* name, const char* modifier = nullptr) {
    SysScriptKey(name, false);
    if (modifier) SysScriptKey(modifier, false);
    PumpMessages();
  }
  // The packets sent since the last call, each as its bytes.
  std::vector<std::string> Sent() {
    std::vector<std::string> out;
    for (size_t i = 0; i < sent_.size();) {
      const int n = sent_[i];
      out.emplace_back((const char*)sent_.data() + i + 1, n);
      i += 1 + n;
    }
    sent_.clear();
    return out;
  }
  static std::string Edit(int sub, const LayoutObjectRecord& r) {
    uint8_t bytes[12] = {45, (uint8_t)sub, 0, 0};
    EncodeLayoutRecord(r, bytes + 4);
    return std::string((const char*)bytes, 12);
  }
  static std::string Small(int a, int b) { return std::string{(char)a, (char)b, 0, 0}; }
  static std::string LastLine() {
    std::string last;
    for (const MessageLine& line : CurrentLines)
      if (line.text[0]) last = line.text;
    return last;
  }
  static int ButtonWithText(const char* text) {
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      if ((b.Type == BT_TEXT || b.Type == BT_LABEL) && b.Text.Text() && !strcmp(b.Text.Text(), text)) return i;
    }
    return -1;
  }
  World* world() { return rig_->world(); }

  View view_;
  std::unique_ptr<RaceRig> rig_;
  std::vector<uint8_t> sent_;
};

TEST_F(LayoutEditorTest, MarkersObjectsAndTheirLines) {
  LayoutEditor* page = Open();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(InputFocus, page);
  EXPECT_EQ(LayoutEditorCameraMode, 0);
  EXPECT_TRUE(page->editingAllowed);
  Sent();
  const int base = world()->objectCount;

  // S places the start position (and sets one lap); a second S is refused.
  Tap("S");
  std::vector<std::string> sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ((uint8_t)sent[0][0], 45);
  EXPECT_EQ((uint8_t)sent[0][9], 0x80);
  EXPECT_EQ(sent[1], Small(52, 1));
  EXPECT_EQ(world()->objectCount, base + 1);
  EXPECT_EQ(RaceLaps, 1);
  EXPECT_EQ(LayoutState.mode, 3);
  Tap("S");
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(LastLine(), "A start position has already been created");

  // A finish line 13 m wide goes out with size 6 and reads back as 12 m.
  page->checkpointWidth = 13.0f;
  Tap("F");
  sent = Sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ((uint8_t)sent[0][9], 0x80 + 4 * 6 + 0);
  ASSERT_EQ(world()->objectCount, base + 2);
  page->checkpointWidth = 20.0f;
  page->selectedObject = -1;
  SelectLayoutObject(page, 0, base + 1);
  EXPECT_EQ(page->checkpointWidth, 12.0f);
  EXPECT_EQ(page->selectedTemplate, -1);
  SelectLayoutObject(page, 0, base + 1);   // again: cleared
  EXPECT_EQ(page->selectedObject, -1);

  // O without a template; Delete and M without a selection.
  Tap("O");
  EXPECT_EQ(LastLine(), "No object type is selected");
  Tap("Delete");
  EXPECT_EQ(LastLine(), "No object is selected to delete");
  Tap("M");
  EXPECT_EQ(LastLine(), "No object is selected to move");
  EXPECT_TRUE(Sent().empty());

  // O with the cone: the new object is selected; M sends the delete, then
  // the add, and selects the re-added object.
  SelectTemplate(page, 0, 0);
  Tap("O");
  sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(page->selectedObject, base + 2);
  ASSERT_EQ(world()->objectCount, base + 3);
  LayoutObjectRecord cone;
  PackLayoutObject(&cone, static_cast<PlacedObject*>(world()->objects[base + 2]));
  EXPECT_EQ(sent[0], Edit(LAYOUT_EDIT_ADD, cone));
  page->heading = 0.5f;
  Tap("M");
  sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], Edit(LAYOUT_EDIT_DELETE, cone));
  EXPECT_EQ((uint8_t)sent[1][1], LAYOUT_EDIT_ADD);
  EXPECT_EQ((uint8_t)sent[1][11], LayoutHeadingByte(0.5f));
  EXPECT_EQ(page->selectedObject, base + 2);
  EXPECT_EQ(world()->objectCount, base + 3);

  // A held key acts once.
  Hold("O");
  Frame();
  Frame();
  Frame();
  Let("O");
  EXPECT_EQ(Sent().size(), 1u);

  // A key held while a popup closes does not act.
  ShowYesNoBox(page, nullptr, "?", nullptr, 0, 0);
  Hold("O");
  Frame();
  page->DropChild();
  Frame();
  Let("O");
  Frame();
  EXPECT_TRUE(Sent().empty());

  // 512 layout objects: no more.
  while (world()->layoutObjectCount < LAYOUT_MAX_OBJECTS) {
    LayoutObjectRecord r = {(int16_t)(world()->layoutObjectCount * 4), 3000, 0, 0, 0, 128};
    int needsBody = 0;
    ASSERT_TRUE(AddLayoutObject(r, 0, 0, &needsBody));
  }
  Tap("O");
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(LastLine(), "Can't add more objects");
}

TEST_F(LayoutEditorTest, HeadingKeysAndPlacementRecords) {
  LayoutEditor* page = Open();
  ASSERT_NE(page, nullptr);
  // ',' and '.' turn the heading; the key events themselves are taken
  // whether they come as characters or as key codes.
  page->heading = 0.0f;
  Hold(",");
  FrameRealMs = 100;
  rig_->Frame(100);
  Let(",");
  EXPECT_NEAR(page->heading, 0.1f, 1e-4f);
  Hold(".");
  rig_->Frame(100);
  rig_->Frame(100);
  Let(".");
  EXPECT_NEAR(page->heading, -0.1f, 1e-4f);
  LastPlayedSample = {};
  for (int code : {44, 46, 188, 190}) {
    int32_t key = code;
    EXPECT_EQ(LayoutEditor::Key(page, PAGE_EVENT_KEY, &key), 1);
  }
  EXPECT_EQ(LastPlayedSample.sample, 0);
  int32_t unknown = 'Q';
  LayoutEditor::Key(page, PAGE_EVENT_KEY, &unknown);
  EXPECT_EQ(LastPlayedSample.sample, 14);
  EXPECT_EQ(LastPlayedSample.left, 0.5f);

  // The records of kinds 0-5 at the point under the mouse.
  FixedVector ground;
  ASSERT_TRUE(PickGroundPointAt(&ground, FixedSub(CurrentView->position.z, MetresToFixed(LayoutCameraHeight))));
  page->selectedTemplate = 3;
  page->heading = (float)(PI / 2);
  page->checkpointWidth = 9.0f;   // half 4.5: the even 4
  struct Case {
    int kind, flags, templateByte;
  } cases[] = {{0, 0, 3}, {1, 0x80, 0}, {2, 0x80 + 16, 0}, {3, 0x81 + 16, 0}, {4, 0x82 + 16, 0}, {5, 0x83 + 16, 0}};
  for (const Case& c : cases) {
    LayoutObjectRecord r;
    ASSERT_TRUE(LayoutEditor::BuildPlacementRecord(page, &r, c.kind));
    EXPECT_EQ(r.flags, c.flags) << c.kind;
    EXPECT_EQ(r.templateIndex, c.templateByte) << c.kind;
    EXPECT_EQ(r.x, ground.x >> 12) << c.kind;
    EXPECT_EQ(r.y, ground.y >> 12) << c.kind;
    EXPECT_EQ(r.z, ground.z >> 14) << c.kind;
    EXPECT_EQ(r.heading, 192) << c.kind;
  }

  // A point 40 m up does not fit the record: the error sample, nothing sent.
  Sent();
  LastPlayedSample = {};
  const Fixed savedZ = CurrentView->position.z;
  const float savedTarget = EditorEase[5].target;
  CurrentView->position.z = MetresToFixed(42.6f);
  EditorEase[5].target = 42.6f;
  KeyStates['S'] = 1;
  page->keyEdges[EDGE_START] = 0;
  LayoutEditor::EditKeys(page);
  KeyStates['S'] = 0;
  Loop();
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(LastPlayedSample.sample, 14);
  CurrentView->position.z = savedZ;
  EditorEase[5].target = savedTarget;

  // A tap that goes down and up between two frames still acts, once.
  Frame();
  Sent();
  Press("S");
  Frame();
  Frame();
  EXPECT_EQ(Sent().size(), 2u);   // the start position and one lap
}

// A start position faces along the track until the driver turns the
// heading (the slider then starts from the track's direction); once turned,
// a new start position keeps the driver's heading and the slider stays.
TEST_F(LayoutEditorTest, AStartPositionKeepsTheHeadingTheDriverSet) {
  LayoutEditor* page = Open();
  ASSERT_NE(page, nullptr);
  Sent();
  const float opening = 1.0f;   // where the slider stands, never moved by the driver
  page->heading = opening;
  Tap("S");
  std::vector<std::string> sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  const float along = page->heading;
  EXPECT_NE(LayoutHeadingByte(along), LayoutHeadingByte(opening));   // the camera looks across the oval
  EXPECT_EQ(DecodeLayoutRecord((const uint8_t*)sent[0].data() + 4).heading, LayoutHeadingByte(along));
  Tap("Delete");
  ASSERT_EQ(Sent().size(), 1u);

  // Turned by the keys: kept.
  Hold(",");
  FrameRealMs = 500;
  rig_->Frame(100);
  Let(",");
  FrameRealMs = 10;
  const float turned = page->heading;
  ASSERT_NE(LayoutHeadingByte(turned), LayoutHeadingByte(along));
  Tap("S");
  sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(DecodeLayoutRecord((const uint8_t*)sent[0].data() + 4).heading, LayoutHeadingByte(turned));
  EXPECT_EQ(page->heading, turned);
  Tap("Delete");
  Sent();

  // Set on the slider (here a typed value, as the slider's right click
  // asks for one): kept as well.
  page->headingSet = 0;
  int slider = -1;
  for (int i = 0; i < ButtonList.Count; ++i)
    if (ButtonList.Buttons[i].Type == BT_ANGLE_SLIDER) slider = i;
  ASSERT_GE(slider, 0);
  TypedValueButton = ButtonList.Buttons[slider];
  TypedValueEntered(page, "-45", BT_ANGLE_SLIDER);
  Tap("S");
  sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(DecodeLayoutRecord((const uint8_t*)sent[0].data() + 4).heading, LayoutHeadingByte((float)(-PI / 4)));
  EXPECT_NEAR(page->heading, -PI / 4, 1e-5);
}

// The pointer shows over the editor while its rows and the ground can be
// pointed at; with the interface hidden (Space's option) the mouse only
// moves the camera and the pointer goes; closing the editor gives it back.
TEST_F(LayoutEditorTest, ThePointerGoesWithTheHiddenInterface) {
  LayoutEditor* page = Open();
  ASSERT_NE(page, nullptr);
  RaceView* view = CurrentRaceView;
  Frame();
  EXPECT_EQ(view->CursorHidden, 0);
  for (int hidden : {1, 0, 1}) {
    if (hidden) Config.editorOptions |= EDITOR_HIDE_INTERFACE;
    else Config.editorOptions &= ~EDITOR_HIDE_INTERFACE;
    Frame();
    Frame();
    EXPECT_EQ(view->CursorHidden, hidden);
  }
  page->Close();
  Frame();
  Frame();
  EXPECT_EQ(CursorWanted, 1);
  Config.editorOptions &= ~EDITOR_HIDE_INTERFACE;
}

TEST_F(LayoutEditorTest, LapButtonsStopAtOneAndAHundredAndNinety) {
  LayoutEditor* page = Open();
  ASSERT_NE(page, nullptr);
  Sent();
  struct Case {
    int code, up, sent;
  } cases[] = {{1, 0, 1}, {2, 0, 1}, {190, 1, 190}, {189, 1, 190}, {5, 1, 6}};
  for (const Case& c : cases) {
    RaceLaps = c.code;
    OnLapsButton(page, 0, c.up);
    Loop();
    std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], Small(52, c.sent)) << c.code;
    EXPECT_EQ(RaceLaps, c.sent);
  }
  EXPECT_EQ(LayoutState.mode, 3);
}

TEST_F(LayoutEditorTest, TheMessageLinesStartBelowTheRows) {
  LayoutEditor* page = Open();
  ASSERT_NE(page, nullptr);
  // The rows of the left column as the page lays them out in a frame.
  ClearButtons();
  MessageLinesBelow = -1.0f;
  LayoutEditor::Frame(page);
  float bottom = -1.0f;
  int rows = 0;
  for (int i = 0; i < ButtonList.Count; ++i) {
    const Button& b = ButtonList.Buttons[i];
    if (b.X1 > -0.99f || b.Y1 < -0.95f) continue;
    bottom = std::max(bottom, b.Y2);
    ++rows;
  }
  ASSERT_GT(rows, 3);
  EXPECT_GE(MessageLinesBelow, bottom);
  EXPECT_LE(MessageLinesBelow + 4.0f * Config.msgTextSize, 1.0f);
}

TEST_F(LayoutEditorTest, ExitQuestionsSavingAndTheClosing) {
  FrameHookFunction hookBefore = FrameHook;
  ShowInterface = 1;
  LayoutEditor* page = Open();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(FrameHook, LayoutEditor::DrawScene);
  EXPECT_EQ(ShowInterface, 0);

  struct Case {
    int mode, loading;
    const char* question;
    const char* line;
  } cases[] = {{3, 0, "Changes are not saved", nullptr},
               {2, 0, "Not set as default", nullptr},
               {3, 5, nullptr, "Can't exit while loading"}};
  for (const Case& c : cases) {
    LayoutState.mode = c.mode;
    LayoutState.objectsToSend = c.loading;
    LayoutEditor::RequestExit();
    if (c.question) {
      ASSERT_NE(page->Child, nullptr) << c.mode;
      EXPECT_STREQ(YesNoPopup.Question, c.question);
      page->DropChild();
    } else {
      EXPECT_EQ(page->Child, nullptr);
      EXPECT_EQ(LastLine(), c.line);
    }
    EXPECT_TRUE(page->IsOpen);
  }
  LayoutState.objectsToSend = 0;

  // Saving an existing name asks first; at the entry screen nothing saves
  // or loads.
  LayoutState.mode = 1;
  SaveLayoutAs(page, "bars", 0);
  EXPECT_TRUE(std::filesystem::exists("data/layout/bars.lyt"));
  SaveLayoutAs(page, "bars", 0);
  ASSERT_NE(page->Child, nullptr);
  EXPECT_STREQ(YesNoPopup.Question, "Overwrite existing file?");
  page->DropChild();
  const int savedState = GameState;
  GameState = GAME_MENUS;
  SaveLayoutAs(page, "other", 1);
  EXPECT_EQ(LastLine(), "Can't save layout from entry screen");
  OnLayoutFileChosen(page, "bars", 0);
  EXPECT_EQ(LastLine(), "Can't load layout from entry screen");
  GameState = savedState;
  EXPECT_FALSE(std::filesystem::exists("data/layout/other.lyt"));

  // Escape in mode 1 closes: the hook, the interface and view mode 2 come back.
  LayoutState.mode = 1;
  Press("Escape");
  Frame();
  EXPECT_EQ(CurrentLayoutEditor, nullptr);
  EXPECT_EQ(FrameHook, hookBefore);
  EXPECT_EQ(ShowInterface, 1);
  EXPECT_EQ(LayoutEditorCameraMode, 2);
  EXPECT_EQ(LayoutVisibilityStates, nullptr);
}

// A layout chosen in "Load layout" is the track's default only when it is
// the one saved last: an older one offers "Set as default" and leaving asks;
// setting it as default saves it again, and then it is the default.
TEST_F(LayoutEditorTest, AnOlderLayoutLoadsAsNotTheDefault) {
  LayoutEditor* page = Open();
  ASSERT_NE(page, nullptr);
  int needsBody = 0;
  ASSERT_TRUE(AddLayoutObject({0, 0, 0, 0x80, 0, 128}, 0, 0, &needsBody));
  char code[32] = {};
  TrackConfigCode(code);
  const std::string older = std::string(code) + "_older", newer = std::string(code) + "_newer";
  SaveLayoutAs(page, older.c_str(), 1);
  SaveLayoutAs(page, newer.c_str(), 1);
  namespace fs = std::filesystem;
  const fs::path olderFile = "data/layout/" + older + ".lyt", newerFile = "data/layout/" + newer + ".lyt";
  ASSERT_TRUE(fs::exists(olderFile) && fs::exists(newerFile));
  fs::last_write_time(olderFile, fs::last_write_time(newerFile) - std::chrono::hours(1));
  // Presses the button of that text that a page owns.
  auto press = [&](Page* owner, const char* text) {
    const Button* found = nullptr;
    for (int i = 0; i < ButtonList.Count && !found; ++i) {
      const Button& b = ButtonList.Buttons[i];
      if (b.Owner == owner && b.Callback && (b.Type == BT_TEXT || b.Type == BT_TEXT_ARG) && b.Text.pointer &&
          !strcmp(b.Text.Text(), text))
        found = &b;
    }
    ASSERT_NE(found, nullptr) << text;
    const Button b = *found;
    b.Callback(b.Owner, b.Arg1.Int(), b.Value.Int());
    Frame();
  };
  auto load = [&](const std::string& name) {
    Frame();
    press(page, "Load layout");
    ASSERT_NE(page->Child, nullptr);
    SkipDrawing = 0;   // the selector lists its rows on frames it draws
    Frame();
    SkipDrawing = 1;
    press(page->Child, name.c_str());
    ASSERT_EQ(page->Child, nullptr);
    Frame();
  };
  struct Case {
    const std::string& name;
    int mode;
  } cases[] = {{older, 2}, {newer, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.name);
    EXPECT_EQ(LayoutState.mode, c.mode);
    EXPECT_EQ(ButtonWithText("Set as default") >= 0, c.mode == 2);
    Press("Escape");
    Frame();
    if (c.mode == 2) {
      ASSERT_EQ(page->Child, &YesNoPopup);
      EXPECT_STREQ(YesNoPopup.Question, "Not set as default");
      page->DropChild();
      Frame();
      press(page, "Set as default");
      EXPECT_EQ(LayoutState.mode, 1);
      EXPECT_GT(fs::last_write_time(olderFile), fs::last_write_time(newerFile));
      fs::last_write_time(olderFile, fs::last_write_time(newerFile) - std::chrono::hours(1));
    } else {
      EXPECT_EQ(CurrentLayoutEditor, nullptr);
    }
  }
}

// T and "/" as the keyboard gives them (the key-down, then its character)
// open the typed line empty and with one slash: in the editor, and in the
// race under it, whose host page takes raw keys.
TEST_F(LayoutEditorTest, TheTypedLineOpensEmptyOrWithOneSlash) {
  SysUseFakeClock(true, 0);
  LayoutEditor* page = Open();
  ASSERT_NE(page, nullptr);
  const char* keys[2][2] = {{"T", ""}, {"/", "/"}};
  auto typedLines = [&](Page* owner) {
    for (const auto& k : keys) {
      SCOPED_TRACE(k[0]);
      SysAdvanceFakeClock(600);   // past the pause between two actions
      Press(k[0]);
      Frame();
      ASSERT_EQ(owner->Child, &TextEntryPopup);
      EXPECT_STREQ(TextEntryPopup.Entry.Text, k[1]);
      Press("Escape");
      Frame();
      ASSERT_EQ(owner->Child, nullptr);
    }
  };
  {
    SCOPED_TRACE("editor");
    typedLines(page);
  }
  LayoutState.mode = 0;
  Press("Escape");
  Frame();
  ASSERT_EQ(CurrentLayoutEditor, nullptr);
  SetInputFocus(rig_->host());
  {
    SCOPED_TRACE("race");
    typedLines(rig_->host());
  }
}

TEST_F(LayoutEditorTest, AGuestOnlyFliesAndSaves) {
  MultiplayerHostFlag = 0;   // this machine is a guest
  LayoutEditor* page = Open();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->editingAllowed);
  Sent();
  Tap("S");
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(ButtonWithText("Save layout"), -1);   // nothing to save yet
  EXPECT_EQ(ButtonWithText("Place objects :"), -1);
  int needsBody = 0;
  LayoutObjectRecord r = {0, 0, 0, 0x80, 0, 128};
  ASSERT_TRUE(AddLayoutObject(r, 0, 0, &needsBody));
  Frame();
  EXPECT_GE(ButtonWithText("Save layout"), 0);
  EXPECT_EQ(ButtonWithText("Load layout"), -1);
  EXPECT_EQ(ButtonWithText("edit keys"), -1);
  EXPECT_GE(ButtonWithText("keys"), 0);
  // Leaving asks nothing, whatever the layout's mode.
  LayoutState.mode = 3;
  LayoutEditor::RequestExit();
  EXPECT_FALSE(page->IsOpen);
}

TEST_F(LayoutEditorTest, TheHostCancelsARaceVoteOnceASecond) {
  LayoutEditor* page = Open();
  ASSERT_NE(page, nullptr);
  MultiplayerActive = 1;
  MultiplayerHostFlag = 1;
  RaceVoteState = 1;
  int cancels = 0;
  // The editor's own frames (a host's race view would send the bundle).
  for (int i = 0; i < 150; ++i) {
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    TotalTimeMs += 10;
    FrameStepMs = FrameRealMs = 10;
    ASSERT_EQ(LayoutEditor::Frame(page), page);
    for (int k = BUNDLE_HEADER_BYTES; k < PacketBundle[0]; k += 1 + PacketBundle[k])
      cancels += PacketBundle[k] == 4 && PacketBundle[k + 1] == 17 && PacketBundle[k + 2] == 8;
  }
  EXPECT_EQ(cancels, 2);   // at once and a second later
  PacketBundle[0] = BUNDLE_HEADER_BYTES;
  MultiplayerActive = 0;
  MultiplayerHostFlag = 0;
}

// ---- the camera

TEST_F(LayoutEditorTest, FieldOfViewAndHeightKeys) {
  LayoutEditor* page = Open();
  ASSERT_NE(page, nullptr);
  Config.editorFov = 60.0f;
  Hold("7");
  for (int i = 0; i < 10; ++i) rig_->Frame(100);
  Let("7");
  EXPECT_NEAR(Config.editorFov, 2.0 * std::asin(0.7) * 180.0 / PI, 0.05);

  // View 0 stops at 2.6 m and 0.4 m.
  Hold("Up", "Left Ctrl");
  for (int i = 0; i < 20; ++i) rig_->Frame(100);
  Let("Up", "Left Ctrl");
  EXPECT_FLOAT_EQ(LayoutCameraHeight, 2.6f);
  Hold("Down", "Left Ctrl");
  for (int i = 0; i < 40; ++i) rig_->Frame(100);
  Let("Down", "Left Ctrl");
  EXPECT_FLOAT_EQ(LayoutCameraHeight, 0.4f);
  // View 1 has its own height and pitch; view 0 gets its own back.
  const Angle16 lowPitch = CurrentView->pitch;
  Press("V");
  EXPECT_EQ(LayoutEditorCameraMode, 1);
  EXPECT_FLOAT_EQ(LayoutCameraHeight, 30.0f);
  EXPECT_EQ(CurrentView->pitch, 15474);
  Press("V");
  EXPECT_EQ(LayoutEditorCameraMode, 0);
  EXPECT_FLOAT_EQ(LayoutCameraHeight, 0.4f);
  EXPECT_EQ(CurrentView->pitch, lowPitch);
}

TEST_F(LayoutEditorTest, ExternalRequestsAtOnceAndEased) {
  LayoutEditor* page = Open();
  ASSERT_NE(page, nullptr);
  const FixedVector place = {MetresToFixed(OVAL_RADIUS), MetresToFixed(100.0f), MetresToFixed(5.0f)};
  ExternalCameraRequest = {place, 0, 2185, 50.0f, 0, 0, 1};
  Frame();
  EXPECT_EQ(ExternalCameraRequest.pending, 0);
  EXPECT_EQ(CurrentView->position.x, place.x);
  EXPECT_EQ(CurrentView->position.y, place.y);
  EXPECT_NEAR(LayoutCameraHeight, 5.0f, 0.01f);
  EXPECT_FLOAT_EQ(Config.editorFov, 50.0f);

  // With 1000 ms: height and field of view ease over a second to rest.
  ExternalCameraRequest = {{place.x, place.y, MetresToFixed(10.0f)}, 0, 2185, 90.0f, 1000, 0, 1};
  Frame();
  for (int i = 0; i < 49; ++i) rig_->Frame(10);
  EXPECT_GT(page->fovEase.value, 50.0f);
  EXPECT_LT(page->fovEase.value, 90.0f);
  EXPECT_GT(page->heightEase.speed, 0.0f);
  for (int i = 0; i < 60; ++i) rig_->Frame(10);
  EXPECT_FLOAT_EQ(Config.editorFov, 90.0f);
  EXPECT_NEAR(LayoutCameraHeight, 10.0f, 0.01f);
  EXPECT_EQ(page->fovEase.speed, 0.0f);
}

// A camera request off the track, where no follower finds the path: the
// camera goes to the first place of the track's start grid, a start-grid
// object as every track made by the kit has, and the editor stays open.
TEST_F(LayoutEditorTest, ACameraRequestOffTheTrackGoesToTheFirstGridPlace) {
  LayoutEditor* page = Open();
  ASSERT_NE(page, nullptr);
  World* w = world();
  StartGridObject* grid = new StartGridObject(MetresToFixed(OVAL_RADIUS), MetresToFixed(120.0f));
  grid->width = 4.0f;
  w->objects[w->objectCount++] = grid;
  w->startGrid = grid;
  for (int i = 0; i < w->gridMarkerCount; ++i) w->gridMarkers[i] = nullptr;
  w->gridMarkerCount = 0;
  FixedVector first;
  float heading = 0.0f;
  grid->SlotPosition(0, &first, &heading);

  ExternalCameraRequest = {{0, 0, MetresToFixed(20.0f)}, 0, 2185, 60.0f, 0, 0, 1};
  Frame();
  Frame();
  EXPECT_EQ(CurrentLayoutEditor, page);
  EXPECT_EQ(CurrentView->position.x, first.x);
  EXPECT_EQ(CurrentView->position.y, first.y);
  EXPECT_FALSE(PathFollower::IsLost(page->cameraFollower, CurrentView->position));

  // Closed, and opened again with Shift+U from a view off the track (no
  // car viewed, no layout start: the origin): the same place.
  page->Close();
  Frame();
  ASSERT_EQ(CurrentLayoutEditor, nullptr);
  CurrentRaceView->ViewedCar = nullptr;
  CurrentView->position = {0, 0, MetresToFixed(20.0f)};
  Press("U", "Left Shift");
  Frame();
  Frame();
  ASSERT_NE(CurrentLayoutEditor, nullptr);
  EXPECT_EQ(CurrentView->position.x, first.x);
  EXPECT_EQ(CurrentView->position.y, first.y);
}

TEST_F(LayoutEditorTest, FollowingACarKeepsTheOffset) {
  Config.editorOptions |= EDITOR_FOLLOW_CAR;
  LayoutEditor* page = Open();
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->followedCar, nullptr);
  Car* car = page->followedCar;
  FixedVector target, direction;
  EditorCameraTarget(&target, &direction);
  const int64_t dx = (int64_t)target.x - car->position.x, dy = (int64_t)target.y - car->position.y;
  car->velocity = {0.0f, 10.0f, 0.0f};
  StoreCarReference(page);
  for (int i = 0; i < 100; ++i) {
    car->position.y = FixedAdd(car->position.y, MetresToFixed(0.1f));
    LayoutEditor::UpdateCamera();
  }
  EditorCameraTarget(&target, &direction);
  EXPECT_NEAR((double)((int64_t)target.x - car->position.x), (double)dx, 64.0);
  EXPECT_NEAR((double)((int64_t)target.y - car->position.y), (double)dy, 64.0);
}

TEST_F(LayoutEditorTest, VisibilityArrayByHeight) {
  LayoutEditor* page = Open();
  ASSERT_NE(page, nullptr);
  struct Case {
    float height;
    int array;
  } cases[] = {{1.19f, 0}, {1.2f, 1}, {2.6f, 1}, {2.61f, -1}};
  for (const Case& c : cases) {
    LayoutCameraHeight = c.height;
    LayoutEditor::PlaceCameraOnGround(page);
    const uint8_t* expected = c.array < 0 ? nullptr : page->visibilityFollower->states[c.array];
    EXPECT_EQ(LayoutVisibilityStates, expected) << c.height;
    EXPECT_NEAR((double)CurrentView->position.z / 65536.0, c.height, 0.01) << c.height;
  }
}

TEST_F(LayoutEditorTest, TheFreeCameraStaysOnAnOpenPath) {
  LayoutEditor* page = Open();
  ASSERT_NE(page, nullptr);
  // A straight open path of three nodes up the y axis, limits 5 m each side.
  TrackPath path;
  path.nodeCount = 3;
  path.nodes = new PathNode[3];
  for (int i = 0; i < 3; ++i) {
    path.nodes[i].position = {0, MetresToFixed(10.0f * (float)i), 0};
    path.nodes[i].leftLimit = -5.0f;
    path.nodes[i].rightLimit = 5.0f;
  }
  PathFollower f;
  f.path = &path;
  f.node = 1;
  struct Case {
    float x, y, heldX, heldY;
  } cases[] = {{0, 25, 0, 22}, {0, -10, 0, -2}, {9, 5, 4, 5}, {-9, 15, -4, 15}, {2, 12, 2, 12}};
  for (const Case& c : cases) {
    FixedVector p = {MetresToFixed(c.x), MetresToFixed(c.y), 0};
    ASSERT_TRUE(LayoutEditor::TrackFollower(page, &f, &p, nullptr, 0));
    EXPECT_NEAR((double)p.x / 65536.0, c.heldX, 1e-3) << c.x << "," << c.y;
    EXPECT_NEAR((double)p.y / 65536.0, c.heldY, 1e-3) << c.x << "," << c.y;
  }
  f.path = nullptr;
}

}  // namespace

// ---- the scene on the recording device

class LayoutEditorScene : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshRecordingGraphics();
    SetConfigDefaults();
    ASSERT_TRUE(StartWindowlessDevice());
    BuildTrigTables();
    ResetIdentityFrame();
    ResetTranslations();
    InitNamedColours();
    TrackObject* ground = new FlatGround(1000.0f, 0.0f, 0);
    world_ = MakeWorld(1000.0f, 1, &ground);
    delete[] world_->objects;
    world_->objects = new TrackObject*[WORLD_MAX_OBJECTS]{};
    world_->objects[0] = ground;
    world_->duplicators[0].flagBytes[2] = 1;
    world_->BuildMapSquares();
    CurrentWorld = world_;
    LayoutState = LayoutStatus();
    RenderWidth = 800;
    RenderHeight = 600;
    MouseState.x = 400;
    MouseState.y = 300;
    EditorFovTangent = 1.0f;
    LayoutCameraHeight = 2.6f;
    LayoutEditorCameraMode = 0;
    Config.editorOptions = EDITOR_PLACE_OBJECTS;
    const float sun[3] = {0.0f, 0.0f, 1.0f};
    CreateView(&view_, {0, MetresToFixed(-20.0f), MetresToFixed(2.6f)}, {0, 65536, 0}, 1.0f, 1.0f, sun);
    view_.heading = 0;
    view_.pitch = 2185;
    ResetEditorCamera();
    UpdateViewAxes();
    page_.editingAllowed = 1;
    page_.selectedTemplate = page_.selectedObject = -1;
    page_.checkpointWidth = 12.0f;
    SysRecordedDraws().clear();
  }
  void TearDown() override {
    CurrentView = nullptr;
    CurrentWorld = nullptr;
    delete world_;
    CloseRecordingDevice();
  }
  void Add(int x, int y, int flags) {
    int needsBody = 0;
    ASSERT_TRUE(AddLayoutObject({(int16_t)x, (int16_t)y, 0, (uint8_t)flags, 0, 128}, 0, 0, &needsBody));
  }
  // Triangles drawn in the colour, counted by their first vertex.
  static int Triangles(const Colour& c) {
    const uint32_t want = PackColourXRGB(c.r, c.g, c.b);
    int n = 0;
    for (const RecordedDraw& d : SysRecordedDraws())
      for (size_t i = 0; i + 3 * (size_t)d.stride <= d.vertices.size(); i += 3 * (size_t)d.stride) {
        uint32_t colour;
        memcpy(&colour, &d.vertices[i + 12], 4);
        n += colour == want;
      }
    return n;
  }
  void Draw() {
    R::BeginScene();
    LayoutEditor::DrawScene(&page_);
    R::EndScene();
  }
  using R = RenderEngine;
  View view_;
  World* world_ = nullptr;
  LayoutEditor page_{};
};

TEST_F(LayoutEditorScene, MarkersSticksAndThePreview) {
  Add(0, 16 * 10, 0x80);                 // start position
  Add(0, 16 * 20, 0x80 + 4 * 5 + 0);     // finish line, 10 m
  Add(0, 16 * 30, 0x80 + 4 * 5 + 1);     // checkpoints 1-3
  Add(16 * 10, 16 * 30, 0x80 + 4 * 5 + 2);
  Add(16 * 20, 16 * 30, 0x80 + 4 * 5 + 3);
  Draw();
  // The arrow: a shaft quad and a head triangle, both faces; each line: the
  // bar and two posts.
  EXPECT_EQ(Triangles(ColourLeafGreen), 6);
  EXPECT_EQ(Triangles(ColourSalmon), 12);
  EXPECT_EQ(Triangles(ColourBlue), 12);
  EXPECT_EQ(Triangles(ColourPaleBlue), 12);
  EXPECT_EQ(Triangles(ColourCyan), 12);
  EXPECT_EQ(Triangles(ColourBlack), 0);

  // Nothing of it with the interface hidden or without place objects.
  for (int options : {EDITOR_PLACE_OBJECTS | EDITOR_HIDE_INTERFACE, 0}) {
    Config.editorOptions = options;
    SysRecordedDraws().clear();
    Draw();
    EXPECT_EQ(Triangles(ColourLeafGreen) + Triangles(ColourSalmon), 0) << options;
  }
  Config.editorOptions = EDITOR_PLACE_OBJECTS;

  // The measure: the first stick, and the second at the mouse; each a black
  // tube of sixteen triangles topped by a black disc of eight, black under
  // the sky's light too.
  Config.editorOptions = EDITOR_PLACE_OBJECTS | EDITOR_HIDE_INTERFACE;
  page_.measureState = 1;
  page_.measureFirst = {0, MetresToFixed(5.0f), 0};
  SysRecordedDraws().clear();
  uint8_t ground[3];
  memcpy(ground, HemisphereGround, 3);
  memset(HemisphereGround, 120, 3);
  Draw();
  memcpy(HemisphereGround, ground, 3);
  EXPECT_EQ(page_.measureState, 2);
  int all = 0;
  for (const RecordedDraw& d : SysRecordedDraws()) all += d.triangleCount;
  EXPECT_EQ(all, 2 * (16 + 8));
  EXPECT_EQ(Triangles(ColourBlack), 2 * (16 + 8));
  page_.measureState = 0;
  Config.editorOptions = EDITOR_PLACE_OBJECTS;

  // A selected finish line shows again at the mouse with the current width.
  page_.selectedObject = world_->objectCount - 4;
  SysRecordedDraws().clear();
  Draw();
  EXPECT_EQ(Triangles(ColourSalmon), 24);
}
