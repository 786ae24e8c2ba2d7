// The garage on the kit's cars: choosing, creating, deleting and undoing
// personal setups and colours, the refusals and their texts, the read-only
// form, and leaving in a session. The popups' questions are answered by
// calling what their answers call.
#include <gtest/gtest.h>

#include "graphics/frameclear.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/cartables.h"
#include "core/datafile.h"
#include "core/filelist.h"
#include "core/messages.h"
#include "core/window.h"
#include "graphics/renderengine.h"
#include "graphics/font.h"
#include "graphics/madetextures.h"
#include "graphics/text.h"
#include "graphics/view.h"
#include "race/cardiagrams.h"
#include "race/previews.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/kitfont.h"
#include "tools/testing/pixelcheck.h"
#include "scene/cardraw.h"
#include "net/hostrequests.h"
#include "race/tests/racetest.h"
#include "race/typedcommands.h"
#include "screens/carselect.h"
#include "screens/garage.h"
#include "net/votes.h"
#include "race/racestatus.h"
#include "screens/tests/garagecars.h"
#include "screens/tests/layoutcheck.h"
#include "screens/garagesetup.h"
#include "ui/buttons.h"
#include "ui/popups.h"
#include "vehicle/car.h"
#include "tools/testing/observers.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char* const CAR = "FZN Formula Zenith";

std::vector<Bytes> ToHost;
void RecordToHost(const uint8_t* packet, int length, int sender) {
  if (sender == 0) ToHost.emplace_back(packet, packet + length);
}

std::string ReadStart(const std::string& path, size_t n) {
  std::ifstream f(path, std::ios::binary);
  std::string s(n, '\0');
  f.read(s.data(), (std::streamsize)n);
  s.resize((size_t)f.gcount());
  return s;
}

class GarageTest : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    PrepareKitCars();
    std::filesystem::create_directories("data/settings");
    snprintf(SelectedCar, sizeof SelectedCar, "%s", CAR);
    Config.setupIndex = 0;
    Config.coloursIndex = 0;
    SkipDrawing = 1;
    MultiplayerHostFlag = 1;
    ToHost.clear();
    ReceivedPacketObserver = RecordToHost;
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    ResetButtonList();
    owner_.Init(nullptr, nullptr, nullptr, nullptr, 0);
  }
  void TearDown() override {
    if (garage_) {
      // Children close through their own steps, which free them.
      while (Page* child = garage_->Child) {
        child->Close();
        garage_->StepChild();
        if (garage_->Child == child) garage_->DropChild();
      }
      garage_->Close();
      GarageStep(garage_);
      garage_ = nullptr;
    }
    ReceivedPacketObserver = nullptr;
    SkipDrawing = 0;
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    ReleaseKitCars();
    RaceTest::TearDown();
  }
  GaragePage* Open(int readOnly = 0) {
    garage_ = static_cast<GaragePage*>(OpenGarageScreen(&owner_, readOnly));
    return garage_;
  }
  void Step() {
    ClearButtons();
    ASSERT_EQ(GarageStep(garage_), garage_);
  }
  std::string Box() {
    std::string text = PendingMessageBox.text;
    PendingMessageBox = {};
    return text;
  }
  int BuiltIn() const { return garage_->car->builtInSetupCount; }
  int Personal(const char* name) const {
    for (int i = 0; i < garage_->setups.count; ++i)
      if (strcmp(garage_->setupNames[i], name) == 0) return BuiltIn() + i;
    return -1;
  }
  bool HasButton(const char* text) const {
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      if ((b.Type == BT_TEXT || b.Type == BT_BIG || b.Type == BT_LABEL) && b.Text.pointer &&
          strcmp(b.Text.Text(), text) == 0)
        return true;
    }
    return false;
  }
  static std::string SetPath(const char* name) { return std::string("data/settings/") + CAR + "_" + name + ".set"; }

  Page owner_{};
  GaragePage* garage_ = nullptr;
};

TEST_F(GarageTest, OpensOnTheSelectedCarWithItsLists) {
  ASSERT_TRUE(Open());
  ASSERT_NE(garage_->car, nullptr);
  EXPECT_EQ(garage_->heading, 0xC000);
  EXPECT_EQ((int16_t)garage_->pitch, -15474);
  EXPECT_EQ(Garage, garage_);
  EXPECT_TRUE(GarageOpen());
  EXPECT_EQ(garage_->setups.count, 0);
  EXPECT_EQ(garage_->Child, nullptr);
  Step();
  EXPECT_TRUE(HasButton(Texts[TX_3A_SETS_HDR]));
  EXPECT_TRUE(HasButton(Texts[TX_3A_COLS_HDR]));
  EXPECT_TRUE(HasButton(Texts[TX_3A_NEW_SETB]));
  EXPECT_TRUE(HasButton(Texts[TX_3A_NEW_COLB]));
  EXPECT_TRUE(HasButton(Texts[TX_3A_GRGINFOP]));
  EXPECT_TRUE(ButtonList.BackButtonShown);
}

TEST_F(GarageTest, EveryTabKeepsItsRowsOnTheScreenAndClearOfTheButtons) {
  ASSERT_TRUE(Open());
  ASSERT_NE(garage_->car, nullptr);
  for (int tab = 0; tab < SETUP_TABS; ++tab) {
    if (!SetupTabShown(garage_->car, tab)) continue;
    SCOPED_TRACE("tab " + std::to_string(tab));
    SetupTab = tab;
    Step();
    EXPECT_TRUE(HasButton("Car"));
    EXPECT_EQ(layoutcheck::Faults(), "");
  }
  // The colours tab shows the skin's row, on the screen.
  SetupTab = SETUP_TAB_COLOURS;
  Step();
  EXPECT_TRUE(HasButton(Texts[TX_3A_TEXNAMET]));
  SetupTab = SETUP_TAB_INFO;
}

TEST_F(GarageTest, EditingABuiltInSetupIsRefusedWithTheHint) {
  ASSERT_TRUE(Open());
  const CarSetup before = garage_->setup;
  garage_->setup.BrakeTorque += 100.0f;
  GarageSetupEdited(garage_, 0, 0);
  EXPECT_EQ(Box(), Texts[TX_3A_NEWBTSET]);
  EXPECT_FALSE(garage_->setup.Differs(before));
  EXPECT_EQ(garage_->setupChanged, 0);

  // With a personal file the hint says to select it.
  GarageCreateSetup(garage_, "mine");
  GarageChooseSetup(garage_, 0);
  garage_->setup.BrakeTorque += 100.0f;
  GarageSetupEdited(garage_, 0, 0);
  EXPECT_EQ(Box(), Texts[TX_3A_SELPLSET]);
  EXPECT_FALSE(garage_->setup.Differs(before));
}

TEST_F(GarageTest, NewSetupWritesTheFileAndSelectsIt) {
  ASSERT_TRUE(Open());
  GarageNewSetup(garage_);
  ASSERT_EQ(garage_->Child, &TextEntryPopup);
  EXPECT_STREQ(TextEntryPopup.Title, Texts[TX_3A_NAMENSET]);
  EXPECT_EQ(TextEntryPopup.Entry.Mode, TEXT_ENTRY_NAME);
  garage_->DropChild();
  GarageCreateSetup(garage_, "mine");
  EXPECT_EQ(ReadStart(SetPath("mine"), 6), "QZSETT");
  EXPECT_EQ(Config.setupIndex, -1);
  EXPECT_STREQ(Config.setupName, "mine");
  EXPECT_GE(Personal("mine"), 0);

  // Empty and overlong names; 15 characters are taken.
  GarageCreateSetup(garage_, "");
  EXPECT_EQ(Box(), Texts[TX_3A_SETNONAM]);
  GarageCreateSetup(garage_, "sixteen-letters!");
  EXPECT_EQ(Box(), Texts[TX_3A_NAMELONG]);
  EXPECT_FALSE(std::filesystem::exists(SetPath("sixteen-letters!")));
  GarageCreateSetup(garage_, "fifteen-letters");
  EXPECT_EQ(Box(), "");
  EXPECT_TRUE(std::filesystem::exists(SetPath("fifteen-letters")));
  EXPECT_STREQ(Config.setupName, "fifteen-letters");
}

TEST_F(GarageTest, AnEditSavedBeforeASwitchAndUndoReloads) {
  ASSERT_TRUE(Open());
  GarageCreateSetup(garage_, "mine");
  const float original = garage_->setup.BrakeTorque;
  garage_->setup.BrakeTorque = original - 50.0f;
  GarageSetupEdited(garage_, 0, 0);
  EXPECT_EQ(Box(), "");
  EXPECT_EQ(garage_->setupChanged, 1);
  EXPECT_EQ(garage_->car->currentSetup, &garage_->setup);

  // Undo takes the file's values back.
  GarageUndoSetup(garage_);
  EXPECT_FLOAT_EQ(garage_->setup.BrakeTorque, original);
  EXPECT_EQ(garage_->setupChanged, 0);

  garage_->setup.BrakeTorque = original - 50.0f;
  GarageSetupEdited(garage_, 0, 0);
  ResetMessageLines();
  GarageChooseSetup(garage_, 0);
  EXPECT_EQ(CountLines(Texts[TX_3A_SAVEDSET]), 1);
  EXPECT_EQ(Config.setupIndex, 0);
  CarSetup saved = {};
  ASSERT_TRUE(saved.Load(SetPath("mine").c_str()));
  EXPECT_FLOAT_EQ(saved.BrakeTorque, original - 50.0f);
  // Back to the personal one by its row.
  GarageChooseSetup(garage_, Personal("mine"));
  EXPECT_EQ(Config.setupIndex, -1);
  EXPECT_FLOAT_EQ(garage_->setup.BrakeTorque, original - 50.0f);
}

TEST_F(GarageTest, DeleteAsksAndReportsAFailure) {
  ASSERT_TRUE(Open());
  GarageCreateSetup(garage_, "mine");
  GarageDeleteSetup(garage_);
  ASSERT_EQ(garage_->Child, &YesNoPopup);
  EXPECT_STREQ(YesNoPopup.Question, Texts[TX_3A_DELETSET]);
  EXPECT_STREQ(YesNoPopup.SecondText, "mine");
  garage_->DropChild();

  // The file went meanwhile: it cannot be deleted.
  std::filesystem::remove(SetPath("mine"));
  GarageDeleteSetupConfirmed(garage_);
  EXPECT_EQ(Box(), Texts[TX_3A_SETNODEL]);
  EXPECT_EQ(Config.setupIndex, -1);

  GarageCreateSetup(garage_, "other");
  GarageDeleteSetupConfirmed(garage_);
  EXPECT_EQ(Box(), "");
  EXPECT_FALSE(std::filesystem::exists(SetPath("other")));
  EXPECT_EQ(Config.setupIndex, 0);
  EXPECT_EQ(Personal("other"), -1);
}

TEST_F(GarageTest, ColourFilesHaveTheirLimitAndTexts) {
  for (int i = 0; i < GARAGE_FILE_LIMIT; ++i) {
    std::ofstream f(std::string("data/settings/") + CAR + "_c" + std::to_string(i) + ".col");
    f << "x";
  }
  ASSERT_TRUE(Open());
  EXPECT_EQ(garage_->colourFiles.count, GARAGE_FILE_LIMIT);
  GarageNewColours(garage_);
  EXPECT_EQ(Box(), Texts[TX_3A_MAX_COLS]);
  EXPECT_EQ(garage_->Child, nullptr);
  // Editing a built-in scheme with personal files: select one.
  garage_->colours.body[0].r = 99;
  GarageColoursEdited(garage_, 0, 0);
  EXPECT_EQ(Box(), Texts[TX_3A_SELPLCOL]);
  EXPECT_NE(garage_->colours.body[0].r, 99);
}

TEST_F(GarageTest, NewColoursAreWrittenAndRecordedInTheProfile) {
  ASSERT_TRUE(Open());
  garage_->colours.body[0].r = 99;
  GarageColoursEdited(garage_, 0, 0);
  EXPECT_EQ(Box(), Texts[TX_3A_NEWBTCOL]);
  GarageCreateColours(garage_, "red");
  EXPECT_EQ(ReadStart(std::string("data/settings/") + CAR + "_red.col", 6), "ZVRCFG");
  EXPECT_EQ(Config.coloursIndex, -1);
  const CarColourChoice* record = SelectedCarColourRecord();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->colourIndex, -1);
  EXPECT_STREQ(record->colourSetName, "red");
  garage_->colours.body[0].r = 99;
  GarageColoursEdited(garage_, 0, 0);
  EXPECT_EQ(Box(), "");
  EXPECT_EQ(garage_->coloursChanged, 1);
  EXPECT_GT(garage_->skinCountdown, 0);
  ResetMessageLines();
  GarageChooseColours(garage_, 0);
  EXPECT_EQ(CountLines(Texts[TX_3A_SAVEDCOL]), 1);
  EXPECT_EQ(record->colourIndex, 0);
}

// A colour file typed by name while the garage is open is the garage's
// choice: its colours are loaded there.
TEST_F(GarageTest, TypedColoursGoToTheOpenGarage) {
  ASSERT_TRUE(Open());
  garage_->colours.body[0].r = 99;
  GarageColoursEdited(garage_, 0, 0);
  Box();
  GarageCreateColours(garage_, "red");
  garage_->colours.body[0].r = 99;
  GarageColoursEdited(garage_, 0, 0);
  GarageChooseColours(garage_, 0);   // saves red, then shows scheme 0
  ASSERT_NE(garage_->colours.body[0].r, 99);
  RunTextCommand(nullptr, "/colour red", 0);
  EXPECT_EQ(garage_->colours.body[0].r, 99);
  EXPECT_EQ(Config.coloursIndex, -1);
  EXPECT_STREQ(Config.coloursName, "red");
}

TEST_F(GarageTest, AnOldSetupFileTakesTheFirstBuiltInValues) {
  // A file of the older version: its differentials come out viscous.
  {
    DataFile s;
    ASSERT_TRUE(s.Create(nullptr, (std::string("data\\settings\\") + CAR + "_old.set").c_str(), "QZSETT", 0, 249));
    s.WriteFloat(1500.0f);                               // brake torque
    s.WriteFloat(0.0f);
    s.WriteWord(655 * 60);                               // balance
    s.WriteWord(0);
    s.WriteWord(0);
    s.WriteWord(0);
    s.WriteFloat(0.4f);                                  // lock, radians
    s.WriteFloat(0.5f);
    s.WriteFloat(5.0f);
    s.WriteWord(32768);
    s.WriteWord(30000);                                  // final drive
    for (int g = 0; g < 6; ++g) s.WriteWord(20000 - 2000 * g);
    s.WriteBytes("\0\0\0\0", 4);
    for (int a = 0; a < 2; ++a) {
      const float axle[6] = {0.0f, 60000.0f, 3000.0f, 6000.0f, 20000.0f, 0.0f};
      for (float v : axle) s.WriteFloat(v);
      s.WriteFloat(0.0f);                                // toe
      s.WriteFloat(0.0f);                                // camber
      s.WriteFloat(10.0f);                               // viscous
      s.WriteInt(1);                                     // tyre
      s.WriteFloat(180000.0f);                           // pressure, Pa
    }
    ASSERT_TRUE(s.Close());
  }
  Config.setupIndex = -1;
  strcpy(Config.setupName, "old");
  ResetMessageLines();
  ASSERT_TRUE(Open());
  ASSERT_NE(garage_->car, nullptr);
  EXPECT_EQ(CountLines(Texts[TX_3A_SAVEUPDT]), 1);
  const CarSetup& first = garage_->car->builtInSetups[0].Setup;
  EXPECT_EQ(garage_->setup.Axle[0].DiffType, first.Axle[0].DiffType);
  EXPECT_EQ(garage_->setup.Axle[1].LockingPower, first.Axle[1].LockingPower);
  EXPECT_FLOAT_EQ(garage_->setup.BrakeTorque, 1500.0f);
  // Saved again in the current version.
  EXPECT_EQ((uint8_t)ReadStart(SetPath("old"), 8)[7], SETUP_FILE_VERSION);
}

TEST_F(GarageTest, ACarThatDoesNotLoadOpensTheCarSelection) {
  snprintf(SelectedCar, sizeof SelectedCar, "No Such Car");
  ASSERT_TRUE(Open());
  EXPECT_EQ(garage_->car, nullptr);
  EXPECT_EQ(Config.setupIndex, 0);
  ASSERT_NE(garage_->Child, nullptr);
  EXPECT_TRUE(MenuPictureHidden);
}

TEST_F(GarageTest, ReadOnlyShowsNoChanges) {
  ASSERT_TRUE(Open(1));
  Step();
  EXPECT_FALSE(ButtonList.BackButtonShown);
  EXPECT_FALSE(HasButton(Texts[TX_3A_NEW_SETB]));
  EXPECT_FALSE(HasButton(Texts[TX_3A_NEW_COLB]));
  EXPECT_FALSE(HasButton(Texts[TX_3A_DEL_BUTT]));
  EXPECT_FALSE(HasButton(Texts[TX_3A_GRGINFOP]));
  EXPECT_TRUE(HasButton(Texts[TX_3A_SETS_HDR]));
  // Keys do nothing and leaving is refused.
  int enter = 13;
  EXPECT_EQ(GarageInput(garage_, 1, &enter), 0);
  GarageLeave(garage_, 0, 0);
  EXPECT_TRUE(garage_->IsOpen);
}

TEST_F(GarageTest, TheCarSelectionsChoiceSavesTheChangedSetupFirst) {
  ASSERT_TRUE(Open());
  GarageCreateSetup(garage_, "mine");
  garage_->setup.BrakeTorque -= 10.0f;
  GarageSetupEdited(garage_, 0, 0);
  ResetMessageLines();
  GarageSelectCar(garage_, CarNames[0]);
  EXPECT_EQ(CountLines(Texts[TX_3A_SAVEDSET]), 1);
  EXPECT_STREQ(SelectedCar, CarNames[0]);
  CarSetup saved = {};
  ASSERT_TRUE(saved.Load(SetPath("mine").c_str()));
  EXPECT_FLOAT_EQ(saved.BrakeTorque, garage_->setup.BrakeTorque);
  // The next frame loads the new car with its first setup.
  Step();
  EXPECT_STREQ(garage_->loadedCar, CarNames[0]);
  EXPECT_EQ(Config.setupIndex, 0);
  ASSERT_NE(garage_->car, nullptr);
  EXPECT_STREQ(garage_->car->carCode, CarCodes[0]);
}

TEST_F(GarageTest, LeavingWithoutASessionSlotCloses) {
  ASSERT_TRUE(Open());
  GarageCreateSetup(garage_, "mine");
  garage_->setup.BrakeTorque -= 10.0f;
  GarageSetupEdited(garage_, 0, 0);
  GarageLeave(garage_, 0, 0);
  EXPECT_FALSE(garage_->IsOpen);
  CarSetup saved = {};
  ASSERT_TRUE(saved.Load(SetPath("mine").c_str()));
  EXPECT_FLOAT_EQ(saved.BrakeTorque, garage_->setup.BrakeTorque);
  EXPECT_EQ(GarageStep(garage_), nullptr);
  garage_ = nullptr;
  EXPECT_EQ(Garage, nullptr);
  EXPECT_EQ(CarOverlayMode, 0);
}

// In the garage during a race, a decided vote's countdown shows over the
// preview as it does over the race; in the lobby nothing does.
TEST_F(GarageTest, DuringARaceTheVoteCountdownIsDrawnOverThePreview) {
  static std::vector<std::string> drawn;
  drawn.clear();
  const StatusTextDrawer saved = StatusLineDrawer;
  StatusLineDrawer = [](const char* text, float, float, uint32_t, int) { drawn.push_back(text); };
  ASSERT_TRUE(Open());
  struct Case {
    int gameState, kind, countdown, sessionType;
    std::vector<std::string> lines;
  } cases[] = {
      {GAME_RACING, RACE_VOTE_RESTART, 250, 1, {"Race RESTARTS : 3"}},
      {GAME_RACING, RACE_VOTE_END, 0, 1, {"Race ENDS : 1"}},
      {GAME_RACING, RACE_VOTE_QUALIFY, 120, 1, {"Qualifying STARTS : 2"}},
      {GAME_RACING, 0, 0, 1, {}},
      {GAME_MENUS, RACE_VOTE_RESTART, 250, 0, {}},
  };
  for (const Case& c : cases) {
    GameState = c.gameState;
    SessionType = c.sessionType;
    DecidedVoteKind = c.kind;
    DecidedVoteCountdown = c.countdown;
    drawn.clear();
    Step();
    EXPECT_EQ(drawn, c.lines) << c.kind << " " << c.gameState;
  }
  DecidedVoteKind = DecidedVoteCountdown = 0;
  GameState = GAME_MENUS;
  SessionType = 0;
  StatusLineDrawer = saved;
}

TEST_F(GarageTest, LeavingInASessionSendsTheCar) {
  RaceSession session;
  CurrentRaceSession = &session;
  session.AddSlot(Info("Driver", 0, PLAYER_LOCAL_HUMAN, 7));
  ASSERT_TRUE(Open());

  SessionBusy = 1;
  GarageLeave(garage_, 0, 0);
  EXPECT_EQ(Box(), Texts[TX_3G_WAITPLYC]);
  EXPECT_TRUE(ToHost.empty());
  SessionBusy = 0;

  Config.fuelStart = 40;
  GarageLeave(garage_, 0, 0);
  ASSERT_EQ(ToHost.size(), 1u);
  EXPECT_EQ(ToHost[0], (Bytes{56, 7, 0, 0, 40, Config.fuelPit, Config.tyreLimit, Config.strategy}));
  EXPECT_EQ(garage_->leaving, 1);
  // The car and setup went out (packet 5 marks the slot waiting for it).
  EXPECT_EQ(session.slots[0].carAndSetupSent, 1);

  // Leaving again sends nothing; the page stays while the car is on its way.
  GarageLeave(garage_, 0, 0);
  EXPECT_EQ(ToHost.size(), 1u);
  Step();
  EXPECT_TRUE(garage_->IsOpen);
  session.slots[0].carAndSetupSent = 0;
  ClearButtons();
  GarageStep(garage_);
  EXPECT_FALSE(garage_->IsOpen);
  CurrentRaceSession = nullptr;
}

}  // namespace

namespace {

// The garage's own drawing on offscreen OpenGL, in the suspension view.
class GaragePixels : public GarageTest {
 protected:
  static constexpr int W = 800, H = 600;
  static constexpr uint32_t BACKGROUND = 0xFF000040u;
  void SetUp() override {
    GarageTest::SetUp();
    InitNamedColours();
    UseFreshRealGraphics();
    ASSERT_TRUE(OpenHiddenDevice(&window_, {.width = W, .height = H, .renderSize = true}));
    ASSERT_TRUE(LoadKitFont());   // its pages are textures of this device
    ASSERT_EQ(CreateSpecialTextures(), 1);
    ASSERT_NE(FontPages[0], nullptr);
    ClearMessageLines();   // the kit has none of the interface's pictures: no notes over the page
    TextScale = 1.0f;
    const float light[3] = {0.5f, -1.0f, 2.0f};
    CreateView(&PreviewView, {0, 0, 0}, {0, 65536, 0}, 1.0f, 10.0f, light);
    SkipDrawing = 0;
  }
  void TearDown() override {
    SkipDrawing = 1;
    GarageTest::TearDown();
    CurrentView = nullptr;
    CloseHiddenDevice(window_);
    FreeFont();
  }
  std::vector<uint32_t> Frame(bool buttons = false) {
    RenderEngine::BeginScene();
    RenderEngine::Clear(BACKGROUND, 1, 1);
    Step();
    RenderEngine::FlushWorldBatch();
    if (buttons) DrawInterfaceOverlay();
    RenderEngine::EndScene();
    std::vector<uint32_t> pixels((size_t)W * H);
    EngineDevice->ReadPixels(0, 0, W, H, pixels.data());
    return pixels;
  }
  // Pixels of the screen rectangle (x -1 .. 1, y -1 .. 1 down) that pass.
  template <class Test>
  static int Count(const std::vector<uint32_t>& p, float x1, float y1, float x2, float y2, Test test) {
    int n = 0;
    for (int py = (int)((y1 + 1) * 0.5f * H); py < (int)((y2 + 1) * 0.5f * H); ++py)
      for (int px = (int)((x1 + 1) * 0.5f * W); px < (int)((x2 + 1) * 0.5f * W); ++px)
        n += test(p[(size_t)py * W + px]) ? 1 : 0;
    return n;
  }
  void* window_ = nullptr;
};

// Each car's two views fit the page: the front view between the two axle
// diagrams, the side view under them, and neither reaches into a Button of
// the page (its title, its option buttons, the setup tabs and rows). The
// Buttons are not drawn in this frame, so every drawn pixel inside one is
// the car's.
TEST_F(GaragePixels, SuspensionViewShowsTheCarFromTheFrontAndTheSide) {
  ASSERT_NE(Open(), nullptr);
  Step();
  garage_->suspensionView = 1;
  OrthoZoom = 6 * 65536;
  SetupTab = SETUP_TAB_SUSPENSION;   // the tab whose rows the side view reached
  auto drawn = [](uint32_t c) { return (c & 0xFFFFFFu) != (BACKGROUND & 0xFFFFFFu); };
  // A formula car, a long saloon and a long coupe.
  for (const char* car : {CAR, "SLX Saloon Luxe", "GTL Granite Lemans"}) {
    SCOPED_TRACE(car);
    snprintf(SelectedCar, sizeof SelectedCar, "%s", car);
    Step();
    ASSERT_NE(garage_->car, nullptr);
    const std::vector<uint32_t> p = Frame();
    bool ok = true;
    const int front = Count(p, -0.35f, -0.83f, 0.35f, 0.2f, drawn);
    const int side = Count(p, -0.95f, 0.2f, 0.95f, 0.42f, drawn);
    EXPECT_GT(front, 2000);
    EXPECT_GT(side, 2000);
    ok = front > 2000 && side > 2000;
    for (const layoutcheck::Box& b : layoutcheck::DrawnBoxes()) {
      const int over = Count(p, b.x1, b.y1, b.x2, b.y2, drawn);
      EXPECT_EQ(over, 0) << b.what;
      ok = ok && over == 0;
    }
    if (!ok) WritePpm(std::string(::testing::TempDir()) + "garage_suspension_" + car + ".ppm", p, W, H);
  }
  SetupTab = SETUP_TAB_INFO;
  OrthoZoom = 0;
}

// Each built-in scheme's swatch pair shows the scheme's paint: on the kit's
// cars the first two body colours are the skin's untinted grey, so the pair
// shows the two that tint, not that grey. Inside each swatch the drawn colour is
// the shown colour's (the button's shading scales all channels alike).
TEST_F(GaragePixels, SchemeSwatchesShowTheSchemesPaint) {
  ASSERT_NE(Open(), nullptr);
  Step();
  const std::vector<uint32_t> p = Frame(true);
  ASSERT_NE(garage_->car, nullptr);
  ASSERT_GE(garage_->car->colourSchemeCount, 2);
  int swatches = 0;
  bool ok = true;
  for (int i = 0; i < ButtonList.Count; ++i) {
    const Button& b = ButtonList.Buttons[i];
    if (b.Type != BT_SWATCH) continue;
    ++swatches;
    const Colour& c = *b.Colour;
    // The mean of the swatch's middle half.
    const float dx = (b.X2 - b.X1) * 0.25f, dy = (b.Y2 - b.Y1) * 0.25f;
    double sum[3] = {}, n = 0;
    for (int py = (int)((b.Y1 + dy + 1) * 0.5f * H); py < (int)((b.Y2 - dy + 1) * 0.5f * H); ++py)
      for (int px = (int)((b.X1 + dx + 1) * 0.5f * W); px < (int)((b.X2 - dx + 1) * 0.5f * W); ++px) {
        const uint32_t v = p[(size_t)py * W + px];
        sum[0] += (v >> 16) & 255, sum[1] += (v >> 8) & 255, sum[2] += v & 255, ++n;
      }
    ASSERT_GT(n, 0);
    const double mean[3] = {sum[0] / n, sum[1] / n, sum[2] / n}, want[3] = {(double)c.r, (double)c.g, (double)c.b};
    const double k = (mean[0] + mean[1] + mean[2]) / (want[0] + want[1] + want[2]);
    SCOPED_TRACE(::testing::Message() << "scheme " << b.Value.integer << " colour " << (int)c.r << " " << (int)c.g
                                      << " " << (int)c.b);
    const int top = CAR_COLOUR_HIGHEST;
    EXPECT_FALSE(c.r == top && c.g == top && c.b == top) << "the skin's untinted grey";
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_NEAR(mean[ch], k * want[ch], 8.0) << "channel " << ch;
      ok = ok && fabs(mean[ch] - k * want[ch]) <= 8.0;
    }
  }
  EXPECT_EQ(swatches, 2 * garage_->car->colourSchemeCount);
  if (!ok) WritePpm(std::string(::testing::TempDir()) + "garage_swatches.ppm", p, W, H);
}

// The axle diagrams' values are letters on the grey panel, not solid boxes:
// inside each text's glyph band both the text's white and the panel's grey
// occur, and the white covers well under half the band (a solid
// box covers most of it).
TEST_F(GaragePixels, SuspensionViewTextsAreLettersNotBlocks) {
  ASSERT_NE(Open(), nullptr);
  Step();
  garage_->suspensionView = 1;
  OrthoZoom = 6 * 65536;
  const std::vector<uint32_t> p = Frame();
  OrthoZoom = 0;
  // The right panel (the rear axle) is the last drawn: its texts are listed.
  ASSERT_GE(DiagramTextCount, 5);
  const float size = 0.6f * 0.02f, height = 0.5f * 0.04f;
  auto white = [](uint32_t c) { return ((c >> 16) & 255) > 200 && ((c >> 8) & 255) > 200 && (c & 255) > 200; };
  auto grey = [](uint32_t c) { return PixelWithin(c, 148, 148, 148); };
  bool ok = true;
  for (int i = 0; i < DiagramTextCount; ++i) {
    const DiagramText& t = DiagramTexts[i];
    const float x1 = t.x, x2 = t.x + TextWidth(t.text, size, 0);
    const float y1 = t.y + height * 0.15f, y2 = t.y + height;
    const int area = Count(p, x1, y1, x2, y2, [](uint32_t) { return true; });
    const int letters = Count(p, x1, y1, x2, y2, white), panel = Count(p, x1, y1, x2, y2, grey);
    SCOPED_TRACE(t.text);
    ASSERT_GT(area, 0);
    EXPECT_GT(letters, 0);
    EXPECT_GT(panel, 0);
    EXPECT_LT(letters, area * 2 / 5);
    ok = ok && letters > 0 && panel > 0 && letters < area * 2 / 5;
  }
  // Both wheels' outlines are drawn, the second's as the first's (not
  // through the font page its values left bound).
  auto outline = [](uint32_t c) { return PixelWithin(c, 64, 64, 64); };
  const int first = Count(p, 0.35f, -0.3f, 0.65f, 0.2f, outline), second = Count(p, 0.65f, -0.3f, 0.95f, 0.2f, outline);
  EXPECT_GT(first, 20);
  EXPECT_GT(second, first / 2);
  ok = ok && first > 20 && second > first / 2;
  if (!ok) WritePpm(std::string(::testing::TempDir()) + "garage_suspension_texts.ppm", p, W, H);
}

}  // namespace
