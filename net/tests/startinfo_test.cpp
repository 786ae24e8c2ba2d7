// The start information, piece by piece, to a peer and into the replay.
#include "net/startinfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/connection.h"
#include "net/tests/dispatchtest.h"
#include "net/tests/nettest.h"
#include "net/transport.h"
#include "race/mpreplay.h"
#include "state/racesession.h"
#include "vehicle/car.h"
#include "world/world.h"
#include "tools/testing/observers.h"

namespace {

typedef std::vector<uint8_t> Bytes;

std::vector<Bytes>& Written() {
  static std::vector<Bytes> records;
  return records;
}
void Write(const uint8_t* bytes, int n) { Written().emplace_back(bytes, bytes + n); }

class StartInfoTest : public NetTest {
 protected:
  void SetUp() override {
    DispatchTest::StartSession(0, GAME_RACING, true);
    Written().clear();
    MprWrittenObserver = Write;
    ResetStartInfo();
  }
  void TearDown() override {
    MprWrittenObserver = nullptr;
    delete CurrentWorld;
    CurrentWorld = nullptr;
    NetTest::TearDown();
    DispatchTest::EndSession();
  }
  // A world whose layout has n objects (unplaced: their records are zero).
  void Layout(int n) {
    delete CurrentWorld;
    CurrentWorld = new World();
    CurrentWorld->objects = new TrackObject*[n + 1]{};
    CurrentWorld->objectCount = n + 1;   // one track object before the layout
    CurrentWorld->layoutObjectCount = n;
  }
  std::vector<int> Types() const {
    std::vector<int> types;
    for (const Bytes& r : Written()) types.push_back(r[0]);
    return types;
  }
};

TEST_F(StartInfoTest, AnEmptySessionSendsConnectionsAndTheRaceStateOnly) {
  CurrentRaceSession->ReleaseCars();
  CurrentRaceSession->slotCount = 0;
  StartInfoBegin();
  EXPECT_EQ(StartInfo.state, SI_CONNECTIONS);
  SendStartInfoStep(-1);
  EXPECT_EQ(StartInfo.state, SI_DONE);
  EXPECT_EQ(Types(), std::vector<int>({7, 7, 7, 19}));
  const Bytes& connection = Written()[1];
  ASSERT_EQ(connection.size(), 60u);
  EXPECT_EQ(connection[1], 11);
  EXPECT_STREQ((const char*)connection.data() + 4, "P1");
  EXPECT_STREQ((const char*)connection.data() + 28, "PL1");
  const Bytes& state = Written()[3];
  ASSERT_EQ(state.size(), 16u);
  EXPECT_NE(state[1], 0);            // a fresh id for the guest
  EXPECT_EQ(state[4], 5);            // the race length
  EXPECT_EQ(state[6], 1);            // SessionType
  EXPECT_EQ(state[7], 3);            // position packets a second
}

TEST_F(StartInfoTest, FortyLayoutObjectsTakeThreePieces) {
  CurrentRaceSession->ReleaseCars();
  CurrentRaceSession->slotCount = 0;
  Layout(40);
  StartInfoBegin();
  for (int step = 0; step < 3; ++step) {
    EXPECT_EQ(StartInfo.state, SI_LAYOUT);
    SendStartInfoStep(-1);
  }
  ASSERT_EQ(Written().size(), 3u);
  int counts[3] = {16, 16, 8};
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(Written()[(size_t)k].size(), 132u);
    EXPECT_EQ(Written()[(size_t)k][0], 46);
    EXPECT_EQ(Written()[(size_t)k][1], counts[k]);
    EXPECT_EQ(Written()[(size_t)k][2], k == 2);
  }
  EXPECT_EQ(StartInfo.state, SI_CONNECTIONS);
}

// The replay's start and a live join carry the same records: only the
// fresh proof word of each car (and the setup enciphered under it) and the
// fresh id of the race state differ.
TEST_F(StartInfoTest, TheReplayGetsTheRecordsOfALiveJoin) {
  Layout(3);
  RaceSession* s = CurrentRaceSession;
  s->resultCount = 2;
  snprintf(s->results[0].name, sizeof s->results[0].name, "First");
  snprintf(s->results[1].name, sizeof s->results[1].name, "Second");
  s->slots[2].car->impactCount = 2;
  s->slots[2].car->impacts[1] = {3, 200, {0x12, 0x34}};
  s->slots[4].car->lapsConfirmed = 9;

  SendFullStartInfo();
  std::vector<Bytes> replay = Written();
  std::vector<int> expected = {46};
  for (int slot = 0; slot < 6; ++slot) {
    expected.insert(expected.end(), {4, 5, 2});
    if (slot == 2) expected.push_back(58);
  }
  expected.insert(expected.end(), {49, 49, 7, 7, 7, 59, 19});
  EXPECT_EQ(Types(), expected);
  EXPECT_EQ(replay[20][1], 0);   // the first result
  EXPECT_EQ(replay[21][1], 1);   // the last
  EXPECT_EQ(Bytes(replay[10].begin() + 8, replay[10].begin() + 12), Bytes({3, 200, 0x12, 0x34}));

  int port = StartTestHost();
  ASSERT_NE(port, 0);
  SysSocket guest = AdmittedClient(port, 3);
  ASSERT_NE(guest, SYS_NO_SOCKET);
  ResetStartInfo();
  StartInfoBegin();
  for (int guard = 0; guard < 64 && StartInfo.state != SI_DONE; ++guard) SendStartInfoStep(0);
  std::vector<Bytes> live = SplitFrames(ReadAvailable(guest, 300));
  ASSERT_EQ(live.size(), replay.size());
  for (size_t k = 0; k < live.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(live[k].size(), replay[k].size());
    Bytes a = live[k], b = replay[k];
    if (a[0] == 5) {
      a.resize(4), b.resize(4);
    } else if (a[0] == 19) {
      a[1] = b[1] = 0;
    }
    EXPECT_EQ(a, b);
  }
}

// A lobby's drivers have no cars yet: each still takes its car and setup
// record, which the guest's sync check covers (car name, colours, setup);
// the wheel and impact records need a car. The guest's appliers take them.
TEST_F(StartInfoTest, DriversWithoutCarsStillSendTheirSetup) {
  RaceSession* s = CurrentRaceSession;
  snprintf(s->slots[1].setup.carName, sizeof s->slots[1].setup.carName, "Lobby");
  s->ReleaseCars();
  SendFullStartInfo();
  std::vector<int> expected;
  for (int slot = 0; slot < 6; ++slot) expected.insert(expected.end(), {4, 5});
  expected.insert(expected.end(), {7, 7, 7, 59, 19});
  ASSERT_EQ(Types(), expected);

  // The guest's side: the records into a fresh session, before the connections.
  std::vector<Bytes> records = Written();
  delete CurrentRaceSession;
  CurrentRaceSession = new RaceSession();
  ResetMultiplayerState(0, 3);
  for (const Bytes& r : records) {
    if (r[0] == 4) EXPECT_EQ(ApplyStartPlayerInfo(r.data(), (int)r.size()), 1);
    if (r[0] == 5) EXPECT_EQ(ApplyCarInfo(r.data(), (int)r.size()), 1);
  }
  ASSERT_EQ(CurrentRaceSession->slotCount, 6);
  EXPECT_STREQ(CurrentRaceSession->slots[1].setup.carName, "Lobby");
}

TEST_F(StartInfoTest, PlayerStateBlocksReachOnlyTheSlotsThatExist) {
  RaceSession* s = CurrentRaceSession;
  s->slots[1].car->lapsConfirmed = 4;
  s->slots[5].car->bestLap = 6543;
  SendPlayerStateBlocks(-1, 0);
  ASSERT_EQ(Written().size(), 1u);
  Bytes block = Written()[0];
  ASSERT_EQ(block.size(), 132u);
  EXPECT_EQ(block[1], 0);
  EXPECT_EQ(block[4 + 16 + 4], 4);
  EXPECT_EQ(block[4 + 16 * 6], 0);   // no slot 6

  // Into the slots, then to the cars.
  s->slots[1].car->lapsConfirmed = 0;
  ApplyPlayerStateBlock(block.data(), 0);
  EXPECT_EQ(s->slots[1].playerState[4], 4);
  EXPECT_EQ(s->slots[1].car->lapsConfirmed, 0);
  ApplyPlayerStateBlock(block.data(), 1);
  EXPECT_EQ(s->slots[1].car->lapsConfirmed, 4);
  EXPECT_EQ(s->slots[5].car->bestLap, 6543);

  // A block from past the slots, or running past them, touches nothing more.
  struct Case {
    int first;
    int changed;
  } cases[] = {{4, 2}, {6, 0}, {200, 0}, {255, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    for (int i = 0; i < MAX_DRIVER_SLOTS; ++i) memset(s->slots[i].playerState, 0, 16);
    Bytes hostile(132, 0xEE);
    hostile[0] = 59;
    hostile[1] = (uint8_t)c.first;
    ApplyPlayerStateBlock(hostile.data(), 0);
    int changed = 0;
    for (int i = 0; i < MAX_DRIVER_SLOTS; ++i) changed += s->slots[i].playerState[0] == 0xEE;
    EXPECT_EQ(changed, c.changed);
  }
}

}  // namespace
