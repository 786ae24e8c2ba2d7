// The connections list's driver actions: the packets they send, saving a
// setup another driver sent (its refusals, its name entry and what it
// writes), and viewing a connection's car.
#include "race/connectionactions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "net/connection.h"
#include "net/packetbundle.h"
#include "race/raceview.h"
#include "race/tests/racetest.h"
#include "tools/testing/racerig.h"
#include "ui/popups.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string FileText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class ConnectionActions : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    MultiplayerHostFlag = 1;
    ConnectionCount = 3;
    GameConnections[1].id = 41;
    GameConnections[2].id = 57;
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    CopiedDriverSetup() = {};
    std::filesystem::create_directories("data/settings");
  }
  void TearDown() override {
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    for (int c : {1, 2}) GameConnections[c].setupSent = 0;
    RaceTest::TearDown();
  }
  std::string Box() {
    std::string text = PendingMessageBox.text;
    PendingMessageBox = {};
    return text;
  }
};

TEST_F(ConnectionActions, PacketsByteForByte) {
  SendSetupButton(nullptr, 0, 2);
  TakeOverButton(nullptr, 0, 2);
  HandOverButton(nullptr, 0, 1);
  SendSetupButton(nullptr, 0, 3);   // past the list: nothing
  TakeOverButton(nullptr, 0, -1);
  EXPECT_EQ(BundlePackets(), (std::vector<Bytes>{{35, 2, 0, 0}, {71, 1, 57, 0}, {71, 2, 41, 0}}));
  EXPECT_EQ(CountLines("Sent setup"), 1);
  DriverChangeRefused(nullptr, 0, 0);
  EXPECT_EQ(CountLines("You can only change drivers when a pit stop is finished"), 1);
}

// The setup of connection 1's driver, from the button to the file.
TEST_F(ConnectionActions, SavingAnotherDriversSetup) {
  RaceRig rig(2, 1);
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  ConnectionCount = 3;
  RaceSession* session = rig.session();
  Page* owner = rig.host();
  DriverSlot& slot = session->slots[1];
  slot.info.connectionIndex = 1;
  memcpy(GameConnections[1].name, slot.info.name, sizeof GameConnections[1].name);
  const std::string car = slot.setup.carName;
  const std::string path = "data/settings/" + car + "_fast.set";

  // Not sent: the button does nothing.
  SaveDriverSetupButton(owner, 0, 1);
  EXPECT_EQ(owner->Child, nullptr);
  GameConnections[1].setupSent = 1;
  GameConnections[2].setupSent = 1;

  // No driver of connection 2; a driver whose car has gone.
  SaveDriverSetupButton(owner, 0, 2);
  EXPECT_EQ(CountLines("Player not found"), 1);
  Car* car1 = slot.car;
  slot.car = nullptr;
  SaveDriverSetupButton(owner, 0, 1);
  slot.car = car1;
  EXPECT_EQ(CountLines("Player's car not found"), 1);
  EXPECT_EQ(owner->Child, nullptr);
  for (const MessageLine& line : CurrentLines) {
    if (strstr(line.text, "not found")) {
      EXPECT_EQ(line.colour, &BlinkColourRed) << line.text;
    }
  }

  // The entry, and its answer while no race view exists: nothing saved.
  SaveDriverSetupButton(owner, 0, 1);
  ASSERT_EQ(owner->Child, static_cast<Page*>(&TextEntryPopup));
  EXPECT_STREQ(TextEntryPopup.Title, "Name of SETUP to SAVE");
  EXPECT_EQ(TextEntryPopup.Entry.Limit, 16);
  EXPECT_EQ(TextEntryPopup.Entry.Mode, TEXT_ENTRY_NAME);
  EXPECT_EQ(TextEntryPopup.Tag, 1);
  EXPECT_EQ(TextEntryPopup.Callback, SaveDriverSetupDone);
  owner->DropChild();
  CurrentRaceView = nullptr;   // the race ended while the entry was open
  SaveDriverSetupDone(owner, "fast", 1);
  CurrentRaceView = view;
  EXPECT_FALSE(std::filesystem::exists(path));

  // A failed save keeps the right to try again.
  std::filesystem::remove_all("data/settings");
  SaveDriverSetupDone(owner, "fast", 1);
  EXPECT_EQ(Box(), "Could not save settings");
  EXPECT_EQ(GameConnections[1].setupSent, 1);
  std::filesystem::create_directories("data/settings");

  SaveDriverSetupDone(owner, "fast", 1);
  EXPECT_EQ(CountLines("Saved settings"), 1);
  EXPECT_EQ(GameConnections[1].setupSent, 0);
  CarSetup saved{};
  ASSERT_EQ(saved.Load(("data\\settings\\" + car + "_fast.set").c_str()), 1);
  EXPECT_EQ(saved.Differs(*slot.car->currentSetup), 0);

  // A name in use: the file stays as it is.
  GameConnections[1].setupSent = 1;
  SaveDriverSetupButton(owner, 0, 1);
  owner->DropChild();
  const std::string before = FileText(path);
  CopiedDriverSetup().setup.FinalDrive ^= 0x100;
  SaveDriverSetupDone(owner, "fast", 1);
  EXPECT_EQ(Box(), "Name is already used");
  EXPECT_EQ(FileText(path), before);

  // A car name that is no car type of this program makes no path.
  snprintf(CopiedDriverSetup().carName, 32, "..\\..\\x");
  SaveDriverSetupDone(owner, "other", 1);
  EXPECT_EQ(Box(), "Could not save settings");
  EXPECT_FALSE(std::filesystem::exists("../x_other.set"));
}

// A connection driving a human and an AI car is viewed in its human's car;
// one with AI drivers only in its first car.
TEST_F(ConnectionActions, ViewingAConnectionsCar) {
  RaceRig rig(3, 1);
  RaceSession* session = rig.session();
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  const uint8_t kinds[3] = {session->slots[0].info.kind, session->slots[1].info.kind, session->slots[2].info.kind};
  session->slots[0].info = Info("AI", 1, PLAYER_REMOTE_AI, 1);
  session->slots[1].info = Info("Human", 1, PLAYER_REMOTE_HUMAN, 2);
  session->slots[2].info.connectionIndex = 2;
  ViewDriverButton(nullptr, 0, 1);
  EXPECT_EQ(view->ViewedCar, session->slots[1].car);
  ViewDriverButton(nullptr, 0, 2);
  EXPECT_EQ(view->ViewedCar, session->slots[2].car);
  ViewDriverButton(nullptr, 0, 0);   // no car of its own: the view stays
  EXPECT_EQ(view->ViewedCar, session->slots[2].car);
  for (int i = 0; i < 3; ++i) {
    session->slots[i].info.kind = kinds[i];
    session->slots[i].info.connectionIndex = 0;
  }
}

}  // namespace
