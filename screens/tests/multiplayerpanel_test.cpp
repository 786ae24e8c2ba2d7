// The host's multiplayer panel: the master-server link through a fake master
// server, and in a session the rows whose changes go to the guests at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/cartables.h"
#include "core/crc.h"
#include "net/bans.h"
#include "net/masterlink.h"
#include "net/masterreport.h"
#include "net/sessionhelpers.h"
#include "net/tests/nettest.h"
#include "screens/baneditor.h"
#include "screens/multiplayerpanel.h"
#include "screens/tests/pagerig.h"
#include "vehicle/tests/packetcapture.h"

namespace {

// Drives the host's panel page frame by frame and judges it by its state, the Buttons it shows,
// Config and the packets it sends. Each test creates its PacketCapture before Open, and the tests
// that connect also point the link at a fake server first. The link's answer comes from a worker
// in real time, so those tests reply by hand and then run frames until the state is 0 again. Bans,
// Config and the link are global, so the fixture sets or resets them around each test.
typedef std::vector<uint8_t> Bytes;

class MultiplayerPanelTest : public PageRig {
 protected:
  void SetUp() override {
    PageRig::SetUp();
    // The session's transport has the sockets started.
    ASSERT_EQ(SysSocketStartup(), 0);
    BuildCrcTable();
    ClearBans();
    strcpy(Config.gameName, "Panel host");
    strcpy(Config.gamePort, "29997");
    Config.connToMaster = 0;
    // Bits 0 to 17 set, one for each car: the session test clears bit 0 and expects seventeen ones
    // left.
    Config.mpRules = 0x3FFFF;
    Config.mpFlags = 0;
    Config.packsPerSec = 4;
  }
  // The link and the report thread are ended while the sockets are still started. The variable
  // would otherwise stay set for later tests in the same process.
  void TearDown() override {
    PageRig::TearDown();
    ResetMasterLink();
    EndMasterReportThread();
    unsetenv("ZVR_MASTER_ADDRESS");
    ClearBans();
    SysSocketCleanup();
  }
  // Nothing here clears panel when the page closes, so a test that clicks OK must look at
  // root.Child afterwards.
  void Open() {
    panel = (MultiplayerPanelPage*)OpenMultiplayerPanel(&root);
    Show(panel);
  }
  // Frames until the panel leaves its waiting state (ten seconds at most).
  void WaitForState0() {
    for (int i = 0; i < 10000 && panel->state != 0; ++i) {
      Frame();
      // The worker runs in real time.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The state can turn 0 after that frame's Buttons were added, so one more frame shows the rows
    // of the new state.
    Frame();
  }
  // MessagePopup is shared and may hold an older text, so it counts only while it is the panel's
  // child.
  std::string Popup() const {
    return panel->Child == &MessagePopup ? std::string(MessagePopup.Text) : std::string();
  }
  // The clickable Button right of a row's label.
  const Button* ControlOf(const char* label, const char* text = nullptr) {
    const Button* l = Find(label);
    if (!l) return nullptr;
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      if (b.Y1 == l->Y1 && b.X1 >= l->X2 && b.Owner && (!text || (Shown(b) && strcmp(Shown(b), text) == 0)))
        return &b;
    }
    return nullptr;
  }
  void UseFakeMaster(FakeMaster& master) {
    setenv("ZVR_MASTER_ADDRESS", master.address().c_str(), 1);
    Config.connToMaster = 1;
  }

  MultiplayerPanelPage* panel = nullptr;
};

TEST_F(MultiplayerPanelTest, ConnectListsTheHostOnTheMasterServer) {
  FakeMaster master;
  UseFakeMaster(master);
  PacketCapture session;
  Open();
  EXPECT_NE(Find("Panel host"), nullptr);
  EXPECT_NE(Find("Not connected to master"), nullptr);
  EXPECT_NE(Find("Game name :"), nullptr);
  ClickOn("connect");
  EXPECT_EQ(panel->state, 1);
  EXPECT_NE(Find("Connecting to master server"), nullptr);
  EXPECT_EQ(Find("OK"), nullptr);
  ASSERT_TRUE(master.Accept());
  Bytes request = master.Read();
  ASSERT_EQ(request.size(), (size_t)MASTER_REQUEST_BYTES);
  EXPECT_EQ(request[6], MR_REGISTER_HOST);
  // Four zero bytes accept the host; a first byte of 1, as in the next test, refuses the name.
  master.Send({0, 0, 0, 0});
  WaitForState0();
  EXPECT_EQ(Popup(), "");
  EXPECT_NE(Find("Connected to master"), nullptr);
  EXPECT_EQ(Find("connect"), nullptr);
  // Connected: three empty rows take the place of the name rows.
  EXPECT_EQ(Find("Game name :"), nullptr);
}

TEST_F(MultiplayerPanelTest, AGameNameInUseIsShownAndTheRowsReturn) {
  FakeMaster master;
  UseFakeMaster(master);
  PacketCapture session;
  Open();
  ClickOn("connect");
  ASSERT_TRUE(master.Accept());
  master.Read();
  master.Send({1, 0, 0, 0});
  WaitForState0();
  EXPECT_EQ(panel->state, 0);
  EXPECT_EQ(Popup(), "Game name is already in use");
  EXPECT_EQ(MasterConnected, 0);
}

TEST_F(MultiplayerPanelTest, AReportWorkerThatCannotStartIsReported) {
  Config.connToMaster = 1;
  PacketCapture session;
  // A worker still running: the label says so and no second one starts.
  MasterReportRunning = 1;
  Open();
  EXPECT_NE(Find("Auto reconnecting to master"), nullptr);
  EXPECT_EQ(Find("connect"), nullptr);
  // With no "connect" Button to click, its handler is called directly.
  PanelConnectButton(panel, 0, 0);
  // No real thread stands behind the flag, so it is cleared before TearDown ends the report
  // thread.
  MasterReportRunning = 0;
  EXPECT_EQ(panel->state, 0);
  EXPECT_EQ(Popup(), "Could not create master thread");
}

TEST_F(MultiplayerPanelTest, SessionChangesGoToTheGuests) {
  PacketCapture session;
  Open();
  EXPECT_EQ(Find("connect"), nullptr);   // visibility local: no master server
  EXPECT_NE(Find("Local"), nullptr);

  ClickButton(ControlOf(Texts[TX_3A_SMOTHPPS], "+"));
  EXPECT_EQ(Config.packsPerSec, 5);
  EXPECT_EQ(session.Packets(), (std::vector<Bytes>{{42, 5, 0, 0}}));

  session.Clear();
  ClickOn(CarCodes[0]);
  // 0x3FFFE, sent low byte first: FE FF 03 00 after the packet's first four bytes.
  const uint32_t rules = 0x3FFFF & ~1u;
  EXPECT_EQ(session.Packets(),
            (std::vector<Bytes>{{53, 0, 0, 0, (uint8_t)rules, (uint8_t)(rules >> 8), (uint8_t)(rules >> 16), 0}}));
  // The file name carries the port set in SetUp, and car 0 is the leftmost digit.
  const std::string status = ReadTextFile("host29997.txt");
  EXPECT_NE(status.find("cars=011111111111111111"), std::string::npos) << status;

  session.Clear();
  ClickButton(ControlOf(Texts[TX_3A_GUESTVOT]));
  EXPECT_EQ(Config.mpFlags & 1, 1);
  EXPECT_EQ(session.Packets(), (std::vector<Bytes>{{54, 0, 0, 0, 1, 0, 0, 0}}));
}

TEST_F(MultiplayerPanelTest, TheBansLineFollowsTheTableAndOpensTheEditor) {
  PacketCapture session;
  Open();
  EXPECT_NE(Find("No bans"), nullptr);
  BanName("one", 0);
  BanName("two", 1);
  // The line's count is made anew in a frame, so the bans show only after this one.
  Frame();
  EXPECT_NE(Find("2 banned"), nullptr);
  ClickOn("edit bans");
  ASSERT_NE(panel->Child, nullptr);
  EXPECT_EQ(panel->Child->Step, BanEditorFrame);
  // The editor alone adds Buttons meanwhile.
  EXPECT_NE(Find("Ban Editor"), nullptr);
  EXPECT_EQ(Find("edit bans"), nullptr);
  EXPECT_EQ(Find("Panel host"), nullptr);
  ClickOn("del");
  Key("Escape");
  EXPECT_EQ(panel->Child, nullptr);
  EXPECT_NE(Find("1 banned"), nullptr);
  ClickOn("OK");
  EXPECT_EQ(root.Child, nullptr);
}

}  // namespace
