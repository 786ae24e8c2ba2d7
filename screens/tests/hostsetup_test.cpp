// The host setup screen: the bandwidth estimate, the refusals of a start,
// the spinners' limits and the start itself, locally and through a scripted
// master server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/app.h"
#include "app/cmdline.h"
#include "core/config.h"
#include "core/crc.h"
#include "core/texts.h"
#include "net/dispatch.h"
#include "net/masterlink.h"
#include "net/masterreport.h"
#include "net/mpframe.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "net/skindownload.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "screens/hostsetup.h"
#include "screens/tests/scriptedpeer.h"
#include "tools/testing/testutil.h"
#include "ui/popups.h"

namespace {

// Each test opens the screen, writes its case into the global Config and calls the screen's
// functions directly. StartHost only accepts or refuses a start; the work follows in the frames
// that Step runs. The tests see state 0 for the form, 1 once a start is confirmed and 2 while a
// master server's answer is awaited. Config and the session variables are globals, so SetUp and
// TearDown have to put them back around each test.
class HostSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConfigDefaults();
    ResetTranslations();
    BuildCrcTable();
    InstallPopups();
    ResetMultiplayerState(1, 0);
    MultiplayerActive = 0;
    SkipDrawing = 1;
    RunMode = RUN_NORMAL;
    TotalTimeMs = 1000;
    StartAction = START_NONE;
    strcpy(Config.gameName, "Test host");
    strcpy(Config.gameIp, "127.0.0.1");
    // Port 0 asks the system for a free port, so a start here does not depend on a fixed one.
    strcpy(Config.gamePort, "0");
    Config.connToMaster = 0;
    Config.mpRules = 0x3FFFF;
    Config.carsPerHost = 1;
    Config.carsPerGuest = 1;
    std::filesystem::create_directories("data/misc");
  }
  void TearDown() override {
    // A test may end with the screen already gone, or with a popup still over it. The popup is
    // dropped first, then the screen closed, and one more frame run for the close to take effect.
    if (screen && CurrentHostScreen == screen) {
      if (screen->Child) screen->DropChild();
      screen->Close();
      Step();
    }
    EndMasterReportThread();
    ShutdownNetwork();
    SetMultiplayerActive(0);
    delete CurrentRaceSession;
    // Cleared because the next test's TearDown deletes it again; deleting null does nothing.
    CurrentRaceSession = nullptr;
    // The environment belongs to the whole process and would carry the scripted server's address
    // into later tests.
    unsetenv("ZVR_MASTER_ADDRESS");
    RunMode = RUN_NORMAL;
    SkipDrawing = 0;
  }
  void Open() { screen = (HostScreen*)OpenHostScreen(nullptr); }
  // Runs one frame with the clock moved on by ms. A frame that returns 0 ends the screen, so the
  // pointer is dropped; after that a Step moves only the clock.
  void Step(uint32_t ms = 1) {
    TotalTimeMs += ms;
    if (screen && !HostScreenFrame(screen)) screen = nullptr;
  }
  // Empty unless the message popup is the screen's child, so an open yes/no popup reads as empty
  // too.
  std::string Popup() {
    return screen && screen->Child == &MessagePopup ? std::string(MessagePopup.Text) : std::string();
  }

  TempFolder folder;
  HostScreen* screen = nullptr;
};

TEST_F(HostSetupTest, TheBandwidthEstimate) {
  struct Case {
    int modem;
    const char* custom;
    int packets, conns, cars, perGuest, hostCars, dedicated;
    int range;
    float cars_, required;
    // The expected bytes fit 96 per car and packet: 16 * 4 * 96 = 6144 is within the first modem's
    // 7168, while 16 * 6 * 96 = 9216 is not. Sixteen fits four guests each sent the four other
    // cars; without the host's car it is 4 * 3 = 12. For the custom rate, 15 is below the range,
    // 16 within it and 2049 above.
    int ok;
  } cases[] = {
      {0, "", 4, 5, 5, 1, 1, 0, 0, 16, 6144, 1},   // 6.0 KB/sec within 7.0
      {0, "", 6, 5, 5, 1, 1, 0, 0, 16, 9216, 0},   // exceeded
      {0, "", 4, 5, 5, 1, 1, 1, 0, 12, 4608, 1},   // a dedicated host uploads no car of its own
      {3, "15", 4, 5, 5, 1, 1, 0, -1, 0, 0, 0},
      {3, "2049", 4, 5, 5, 1, 1, 0, 1, 0, 0, 0},
      {3, "16", 3, 2, 1, 0, 1, 0, 0, 1, 288, 1},
  };
  for (const Case& c : cases) {
    Config.modemType = c.modem;
    strcpy(Config.uploadBandwidth, c.custom);
    Config.packsPerSec = c.packets;
    Config.maxConns = c.conns;
    Config.carsInRace = c.cars;
    Config.carsPerGuest = c.perGuest;
    Config.carsPerHost = c.hostCars;
    Config.dedicatedHost = c.dedicated;
    HostEstimate e;
    EstimateHostBandwidth(&e);
    EXPECT_EQ(e.uploadRange, c.range) << c.packets << c.custom;
    // Out of range, only uploadRange is checked; the zeros in those rows are fillers.
    if (c.range) continue;
    EXPECT_EQ(e.cars, c.cars_) << c.packets << c.dedicated;
    EXPECT_EQ(e.required, c.required) << c.packets << c.dedicated;
    EXPECT_EQ(e.ok, c.ok) << c.packets << c.dedicated;
  }
  EXPECT_EQ(HOST_UPLOAD_BYTES[0], 7168);
}

TEST_F(HostSetupTest, AStartBeyondTheBandwidthIsConfirmedFirst) {
  // The figures of the exceeded row above: 9216 bytes needed against 7168.
  Config.packsPerSec = 6;
  Config.maxConns = 5;
  Config.carsInRace = 5;
  Open();
  HostScreenButton(screen, 0, 2);
  ASSERT_EQ(screen->Child, &YesNoPopup);
  EXPECT_STREQ(YesNoPopup.Question, "Are you sure you wish to proceed?");
  EXPECT_STREQ(YesNoPopup.SecondText, "Maximum bandwidth may be exceeded");
  // Calls the popup's callback with its own two words, as accepting the question would; no frame
  // runs before the state is checked.
  YesNoPopup.Callback(screen, YesNoPopup.FirstWord, YesNoPopup.SecondWord);
  EXPECT_EQ(screen->state, 1);
}

TEST_F(HostSetupTest, RefusalsLeaveTheForm) {
  struct Case {
    const char* name;
    int rules, perHost, perGuest;
    // Each row breaks one rule and keeps the others, so the popup's text shows which check
    // refused.
    const char* popup;
  } cases[] = {
      {"", 0x3FFFF, 1, 1, "Game name must not be empty"},
      {"Host", 0, 1, 1, "At least one car model must be allowed"},
      {"Host", 0x3FFFF, 0, 0, "Host or guest players must be allowed"},
  };
  for (const Case& c : cases) {
    // Opened before the settings are written, so that nothing done on opening can replace the
    // case's values.
    Open();
    strcpy(Config.gameName, c.name);
    Config.mpRules = c.rules;
    Config.carsPerHost = c.perHost;
    Config.carsPerGuest = c.perGuest;
    EXPECT_EQ(StartHost(screen), 0);
    EXPECT_EQ(Popup(), c.popup);
    EXPECT_EQ(screen->state, 0);
    screen->DropChild();
    screen->Close();
    Step();
  }
  // A dedicated host has no cars of its own: guests must be allowed some.
  Open();
  Config.dedicatedHost = 1;
  Config.carsPerHost = 3;
  Config.carsPerGuest = 0;
  EXPECT_EQ(StartHost(screen), 0);
  EXPECT_EQ(Popup(), "Host or guest players must be allowed");
}

TEST_F(HostSetupTest, AnUnknownTrackBecomesTheFirstAndTheLimitsAreCapped) {
  strcpy(RaceTrackName, "Nowhere");
  RaceTrackConfig = 3;
  Config.maxConns = 40;
  Config.carsInRace = 24;
  Open();
  EXPECT_EQ(SlotLimit, 12);
  ASSERT_EQ(StartHost(screen), 1);
  EXPECT_STREQ(RaceTrackName, TrackNames[0]);
  EXPECT_EQ(RaceTrackConfig, 1);
  EXPECT_EQ(SlotLimit, MaxPlayerCount);
  EXPECT_EQ(Config.maxConns, 24);
  EXPECT_EQ(Config.carsInRace, 20);
}

TEST_F(HostSetupTest, SpinnersKeepTheirLimits) {
  Open();
  struct Case {
    int code, step, start, inSession, slotLimit;
    int* value;
    // Most rows start on a limit and step against it; only 23 to 24 moves. That row also passes a
    // SlotLimit of 12, which binds only in a session: with inSession 1 and SlotLimit 8, maxConns
    // stays at 8.
    int expected;
  } cases[] = {
      {1, 1, 24, 0, 12, &Config.maxConns, 24},   {1, 1, 23, 0, 12, &Config.maxConns, 24},
      {1, -1, 2, 0, 12, &Config.maxConns, 2},    {1, 1, 8, 1, 8, &Config.maxConns, 8},
      {2, 1, 20, 0, 24, &Config.carsInRace, 20}, {2, -1, 1, 0, 24, &Config.carsInRace, 1},
      {2, 1, 6, 1, 6, &Config.carsInRace, 6},    {3, 1, 3, 0, 24, &Config.carsPerGuest, 3},
      {4, -1, 0, 0, 24, &Config.carsPerHost, 0}, {5, 1, 6, 0, 24, &Config.packsPerSec, 6},
      {5, -1, 3, 0, 24, &Config.packsPerSec, 3}, {0, 1, 3, 0, 24, &Config.modemType, 3},
  };
  for (const Case& c : cases) {
    *c.value = c.start;
    SlotLimit = c.slotLimit;
    HostSpinner(screen, c.code, c.step, c.inSession);
    EXPECT_EQ(*c.value, c.expected) << c.code << " " << c.start;
  }
  // A change of the guests rewrites the host's status file.
  MultiplayerHostFlag = 1;
  MultiplayerActive = 1;
  strcpy(Config.gamePort, "29998");
  Config.maxConns = 5;
  SlotLimit = 24;
  HostSpinner(screen, 1, 1, 0);
  std::string file = ReadTextFile("host29998.txt");
  EXPECT_NE(file.find("maxguests=5"), std::string::npos) << file;
  // The flag was set by hand with no session started, so it is cleared before TearDown.
  MultiplayerActive = 0;
}

TEST_F(HostSetupTest, ATakenPortGivesTheSocketsPopup) {
  // Holds its port until the test ends, so the host's own bind to that number must fail.
  ScriptedHost taken;
  ASSERT_TRUE(taken.Open());
  snprintf(Config.gamePort, sizeof Config.gamePort, "%d", taken.port);
  Open();
  // The start is still accepted, since the port is first tried in the next frame, which brings the
  // form back with the popup.
  ASSERT_EQ(StartHost(screen), 1);
  Step();
  EXPECT_EQ(screen->state, 0);
  EXPECT_EQ(Popup(), "SetupServerSocket : bind failed");
  EXPECT_EQ(MultiplayerActive, 0);
}

TEST_F(HostSetupTest, ALocalStartTurnsMultiplayerOn) {
  Open();
  ASSERT_EQ(StartHost(screen), 1);
  Step();
  EXPECT_EQ(MultiplayerActive, 1);
  EXPECT_EQ(MultiplayerHostFlag, 1);
  EXPECT_EQ(SessionOnline, 0);
  // The first frame turned multiplayer on; this second one ends the screen, and Step then clears
  // the pointer.
  Step();
  EXPECT_EQ(screen, nullptr);
  EXPECT_EQ(FrameDelay, 50);
  EXPECT_NE(CurrentRaceSession, nullptr);
  EXPECT_EQ(ConnectionCount, 1);
  EXPECT_EQ(AllowedCars, 0x3FFFFu);
  EXPECT_EQ(MasterReportOnly, 0);
}

TEST_F(HostSetupTest, AMasterServerRefusingTheNameReturnsToTheForm) {
  ScriptedHost master;
  ASSERT_TRUE(master.Open());
  std::string address = "127.0.0.1:" + std::to_string(master.port);
  // Set before the screen opens and the start is made, so that the registration goes to the
  // scripted server.
  setenv("ZVR_MASTER_ADDRESS", address.c_str(), 1);
  Config.connToMaster = 1;
  Open();
  EXPECT_EQ(MasterReportOnly, 1);
  ASSERT_EQ(StartHost(screen), 1);
  Step();
  EXPECT_EQ(screen->state, 2);
  ASSERT_TRUE(master.Accept());
  Bytes request = master.Next();
  ASSERT_EQ(request.size(), (size_t)MASTER_REQUEST_BYTES);
  EXPECT_EQ(request[6], MR_REGISTER_HOST);
  // The scripted answer that the screen reports as a name already in use.
  master.Send({1, 0, 0, 0});
  // The answer arrives over a real socket, so the loop sleeps between frames and gives up after
  // 5000 of them, about five seconds or more.
  for (int i = 0; i < 5000 && screen->state == 2; ++i) {
    Step();
    SysSleep(1);
  }
  EXPECT_EQ(screen->state, 0);
  EXPECT_EQ(Popup(), "Game name is already in use");
  EXPECT_EQ(MultiplayerActive, 0);
  EXPECT_EQ(TransportInitialised, 0);
}

}  // namespace
