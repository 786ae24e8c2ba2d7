// What an online host tells the master server while its session runs,
// through the packets every machine applies: laps and splits with the
// driver's user id (the host's own among them) and the track's
// configuration, and the skin queries of the cars that arrive. A fake
// master server on 127.0.0.1 reads the frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cartables.h"
#include "core/config.h"
#include "core/profile.h"
#include "net/admission.h"
#include "net/masterlink.h"
#include "net/tests/dispatchtest.h"
#include "net/tests/nettest.h"
#include "net/transport.h"
#include "platform/sockets.h"
#include "tools/testing/testutil.h"

using namespace DispatchTest;
using namespace GamePacket;

namespace {

const uint32_t HOST_USER = 0x01020304;
const uint32_t GUEST_USER = 101;

Bytes Frame(const char* tag, std::vector<uint8_t> rest) {
  Bytes b(tag, tag + 3);
  b.push_back(0);
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

class MasterReports : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTranslations();
    SetConfigDefaults();
    ResetPlayerProfile();
    ResetMessageLines();
    setenv("ZVR_MASTER_ADDRESS", master.address().c_str(), 1);
  }
  void TearDown() override {
    ResetMasterConnection();
    unsetenv("ZVR_MASTER_ADDRESS");
    EndSession();
  }
  // An online host (this machine, connection 0) linked to the master server,
  // on a track whose statistics are kept, in its third configuration.
  void Host(int gameState, bool cars) {
    StartSession(0, gameState, cars);
    MultiplayerFrame = 1000;
    SessionOnline = 1;
    snprintf(RaceTrackName, sizeof RaceTrackName, "%s", TrackNames[1]);
    RaceTrackConfig = 3;
    GameConnections[0].userId = HOST_USER;
    GameConnections[1].userId = GUEST_USER;
    for (int i = 0; i < CurrentRaceSession->slotCount; ++i)
      snprintf(CurrentRaceSession->slots[i].setup.carName, 32, "%s", CarNames[1]);
    ASSERT_EQ(ConnectToMaster(MR_HOST_LIST, 0), 1);
    ASSERT_TRUE(master.Accept());
    ASSERT_EQ(master.Read().size(), (size_t)MASTER_REQUEST_BYTES);
  }
  struct SocketUser {
    SocketUser() { SysSocketStartup(); }
    ~SocketUser() { SysSocketCleanup(); }
  } sockets;
  FakeMaster master;
  TempFolder folder;
};

TEST_F(MasterReports, LapsAndSplitsGoWithTheDriversUserIdAndTheConfiguration) {
  Host(GAME_RACING, true);
  Lap lap;
  lap.lap = 2;
  lap.lapTime = 6123;   // 1:01.23
  lap.raceTime = 12000;
  Split split;
  split.split = 3;
  split.time = 4550;    // 0:45.50
  struct Case {
    const char* what;
    int sender, n;      // the slot's connection and its n-th slot (0 human, 1 AI)
    uint32_t user;
  } cases[] = {
      {"the host's own driver", 0, 0, HOST_USER},
      {"a guest's driver", 1, 0, GUEST_USER},
      {"the host's AI driver", 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lap.playerId = (uint8_t)PlayerId(c.sender, c.n);
    DispatchPackets(c.sender, {Built(lap)});
    // Track 1, configuration 3 sent as 2, not reversed, car 1, the time.
    EXPECT_EQ(master.Read(), Frame("ZTQ", {1, (uint8_t)c.user, (uint8_t)(c.user >> 8), (uint8_t)(c.user >> 16),
                                           (uint8_t)(c.user >> 24), 1, 2, 0, 1, 1, 1, 23, 0}));
    split.playerId = lap.playerId;
    DispatchPackets(c.sender, {Built(split)});
    if (c.n == 0)   // a human's split
      EXPECT_EQ(master.Read(), Frame("ZTQ", {13, (uint8_t)c.user, (uint8_t)(c.user >> 8), (uint8_t)(c.user >> 16),
                                             (uint8_t)(c.user >> 24), 0, 45, 50, 0}));
  }
  // An AI driver's split is not reported, nor anything on a track whose
  // statistics are not kept.
  snprintf(RaceTrackName, sizeof RaceTrackName, "%s", TrackNames[0]);
  lap.playerId = (uint8_t)PlayerId(0, 0);
  DispatchPackets(0, {Built(lap)});
  EXPECT_TRUE(master.Read(300).empty());
}

TEST_F(MasterReports, ACarThatArrivesWithItsOwnSkinIsQueriedOnce) {
  Host(GAME_MENUS, false);
  CarAndSetup p;
  p.playerId = (uint8_t)PlayerId(1, 0);
  p.proof = CarDataProof(1, 0);
  snprintf(p.block.carName, sizeof p.block.carName, "%s", CarNames[1]);
  snprintf(p.block.colours.name, sizeof p.block.colours.name, "blue");
  DriverSlot* slot = CurrentRaceSession->FindSlotByPlayerId(PlayerId(1, 0));
  snprintf(slot->info.helmetName, sizeof slot->info.helmetName, "stripes");
  DispatchPackets(1, {Built(p)});
  Bytes car = Frame("QKV", Bytes(20, 0)), helmet = car;
  snprintf((char*)car.data() + 4, 20, "%s_blue", CarCodes[1]);
  snprintf((char*)helmet.data() + 4, 20, "HEL_stripes");
  EXPECT_EQ(master.Read(), car);
  EXPECT_EQ(master.Read(), helmet);
  // The same skins again: asked already.
  DispatchPackets(1, {Built(p)});
  EXPECT_TRUE(master.Read(300).empty());
  // The built-in skin is never asked about.
  snprintf(p.block.colours.name, sizeof p.block.colours.name, "DEFAULT");
  p.playerId = (uint8_t)PlayerId(2, 0);
  DispatchPackets(2, {Built(p)});
  EXPECT_TRUE(master.Read(300).empty());
}

// A position record for a car driven here is named by its player, shown,
// and logged on the master server as a typed "/m log" would.
TEST_F(MasterReports, APositionRecordForACarDrivenHereIsLoggedWithThePlayersName) {
  Host(GAME_RACING, true);
  CurrentRaceSession->stepClock = 200;
  uint8_t record[68] = {};
  record[2] = (uint8_t)PlayerId(0, 0);
  EXPECT_EQ(PositionPacketIn(record, 50, 0, "udp"), 0);
  bool shown = false;
  for (const MessageLine& line : CurrentLines) shown |= strcmp(line.text, "P0 : PosPacket for non-remote car") == 0;
  EXPECT_TRUE(shown);
  Bytes expected = Frame("UMP", Bytes(68, 0));
  expected[4] = (uint8_t)HOST_USER;
  expected[5] = (uint8_t)(HOST_USER >> 8);
  expected[6] = (uint8_t)(HOST_USER >> 16);
  expected[7] = (uint8_t)(HOST_USER >> 24);
  snprintf((char*)expected.data() + 8, 64, "log P0 : PosPacket for non-remote car");
  EXPECT_EQ(master.Read(), expected);
}

}  // namespace
