/*
 * Checks how removing connections, switching multiplayer on and off and making a new race object
 * change the session globals. The fixture fills the connection, peer and driver slot tables in
 * memory, and the tests call the session functions directly and read the same globals back.
 * Removal fills the gap with the last connection, so peers, slots and the own index have to follow
 * it.
 */
#include "net/session.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/config.h"
#include "core/profile.h"
#include "net/connection.h"
#include "net/sessionhelpers.h"
#include "net/tests/nettest.h"
#include "net/tests/sessiontest.h"
#include "state/gamestate.h"
#include "state/racesession.h"


namespace {

class SessionTest : public ::testing::Test {
 protected:
  // Four connections; peers for 1..3 (no sockets); two slots each.
  void SetUpSession(int host, int own) {
    // CountMessages is compared with exact counts, so lines left by an earlier test have to go.
    memset(CurrentLines, 0, sizeof CurrentLines);
    memset(MessageHistory, 0, sizeof MessageHistory);
    StartSession(host, 4, own);
    IPClientCount = host ? 3 : 1;
    for (int i = 0; i < IPClientCount; ++i) {
      ClearPeerRecord(&IPClientTable[i]);
      // A host has one peer per guest, so peer 0 belongs to connection 1; a guest's only peer is
      // the host, connection 0.
      IPClientTable[i].connIndex = host ? i + 1 : 0;
    }
    session = new RaceSession();
    CurrentRaceSession = session;
    for (int c = 0; c < 4; ++c) {
      for (int k = 0; k < 2; ++k) {
        DriverSlot* slot = &session->slots[session->slotCount++];
        slot->info.connectionIndex = (uint8_t)c;
        // Connection 2, for example, owns players 104 and 105, which lets a test follow its slots
        // after the index changes.
        slot->info.playerId = (uint8_t)(100 + c * 2 + k);
      }
    }
  }
  void TearDown() override {
    delete CurrentRaceSession;
    CurrentRaceSession = nullptr;
    IPClientCount = 0;
  }
  int SlotsOf(int c) { return CountConnectionSlots(c); }
  TempFolder folder;
  RaceSession* session = nullptr;
};

TEST_F(SessionTest, RemovingAConnectionMovesTheLastIntoItsPlace) {
  SetUpSession(1, 0);
  RemoveConnection(3);  // the last: the others stay
  EXPECT_EQ(ConnectionCount, 3);
  EXPECT_EQ(GameConnections[1].id, 11);
  EXPECT_EQ(GameConnections[2].id, 12);
  EXPECT_EQ(GameConnections[3].id, 0);
  EXPECT_EQ(SlotsOf(3), 0);
  EXPECT_EQ(session->slotCount, 6);
  EXPECT_EQ(IPClientCount, 2);
  EXPECT_EQ(CountMessages("P3^8 disconnected"), 1);

  RemoveConnection(1);  // in the middle: connection 2 takes index 1
  EXPECT_EQ(ConnectionCount, 2);
  EXPECT_EQ(GameConnections[1].id, 12);
  EXPECT_EQ(session->slotCount, 4);
  EXPECT_EQ(SlotsOf(1), 2);
  // Player 104 came with connection 2 and is now found under index 1; 102 left with the old
  // connection 1.
  EXPECT_EQ(session->FindSlotByPlayerId(104)->info.connectionIndex, 1);
  EXPECT_EQ(session->FindSlotByPlayerId(102), nullptr);
  ASSERT_EQ(IPClientCount, 1);
  EXPECT_EQ(IPClientTable[0].connIndex, 1);

  RemoveConnection(5);  // none: nothing happens
  EXPECT_EQ(ConnectionCount, 2);
  RemoveAllConnections();
  EXPECT_EQ(ConnectionCount, 1);
  // The guest now at index 1 is still named P2, so an announced removal would be counted here.
  EXPECT_EQ(CountMessages("P2^8 disconnected"), 0);  // no word for each when all go
}

TEST_F(SessionTest, AGuestThatIsTheLastConnectionMovesWhenAnotherGoes) {
  SetUpSession(0, 3);
  RemoveConnection(1);
  // This machine was connection 3, the last, so filling the gap at 1 changes its own index too.
  // Player 106 (100 + 3 * 2) is one of its own.
  EXPECT_EQ(OwnConnectionIndex, 1);
  EXPECT_EQ(GameConnections[1].id, 13);
  EXPECT_EQ(SlotsOf(1), 2);
  EXPECT_EQ(session->FindSlotByPlayerId(106)->info.connectionIndex, 1);
  EXPECT_EQ(IPClientTable[0].connIndex, 0);  // the host's peer stays
  EXPECT_TRUE(IsOwnConnection(1));
}

TEST_F(SessionTest, HostStatusFileFollowsTheSession) {
  strcpy(Config.gamePort, "29999");
  MultiplayerActive = 0;
  MultiplayerHostFlag = 1;
  SetMultiplayerActive(1);
  EXPECT_TRUE(std::filesystem::exists("host29999.txt"));
  EXPECT_TRUE(IsMultiplayerHost());
  StopMultiplayer();
  EXPECT_FALSE(std::filesystem::exists("host29999.txt"));
  EXPECT_FALSE(MultiplayerActive);
}

TEST_F(SessionTest, ANewRaceObjectStartsWithThisMachineAlone) {
  SetUpSession(1, 0);
  strcpy(LocalPlayer.name, "Driver");
  ClearUsedIds();
  NewRaceObject(0, 1);
  EXPECT_NE(CurrentRaceSession, nullptr);
  EXPECT_EQ(CurrentRaceSession->slotCount, 0);
  EXPECT_EQ(ConnectionCount, 1);
  EXPECT_EQ(OwnConnectionIndex, 0);
  EXPECT_STREQ(GameConnections[0].name, "Driver");
  // StartSession gave this connection id 10; with the used ids cleared, the new race numbers from
  // 1 again.
  EXPECT_EQ(GameConnections[0].id, 1);
  EXPECT_EQ(FrameDelay, 0);
  EXPECT_EQ(PacketBundle[0], 6);
  EXPECT_FALSE(IsStartBlocked());
}

}  // namespace
