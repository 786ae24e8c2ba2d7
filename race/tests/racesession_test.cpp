/*
 * Checks the bookkeeping of a race session and its byte formats against values written out by
 * hand. The slot tests drive a RaceSession through adding, removing, finding, updating and
 * ordering drivers. The wire tests pin the player info, the setup block, packets 4 and 5, the
 * stored slot record and the race result. The Known helpers come in pairs, a struct and the bytes
 * it must equal, so a moved field fails here. Many tests set global state first, such as
 * OwnConnectionIndex, CurrentWorld or Config, because the session's methods read it. Tests that
 * hang stack cars on slots clear those pointers before they end.
 */
#include "state/racesession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/cartables.h"
#include "core/datafile.h"
#include "core/tea.h"
#include "net/admission.h"
#include "net/connection.h"
#include "race/ainames.h"
#include "race/tests/racetest.h"
#include "vehicle/carloader.h"
#include "world/world.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// The known driver whose records are pinned below.
PlayerInfo KnownInfo() {
  // Zeroed first because all 64 bytes are compared, including the tails of the strings and fields
  // not set here.
  PlayerInfo info = {};
  strcpy(info.name, "Ann");
  // The plate is an 8-byte field without a terminator of its own; the 3 bytes after "ANN 7" stay
  // 0.
  memcpy(info.plate, "ANN 7", 5);
  info.connectionIndex = 2;
  info.kind = PLAYER_REMOTE_HUMAN;
  info.flags = 0x020E;
  info.figure = 26;
  info.playerId = 9;
  info.gridPosition = 3;
  const uint8_t pit[4] = {50, 30, 70, 2};
  memcpy(info.pitOptions, pit, 4);
  info.helmetExists = 1;
  strcpy(info.helmetName, "RED");
  return info;
}

// The counterpart of KnownBlockBytes. The memset comes before any field so that every byte not set
// below is 0 when the 204 bytes are compared.
CarSetupBlock KnownBlock() {
  CarSetupBlock block;
  memset(&block, 0, sizeof block);
  block.skinExists = 1;
  strcpy(block.carName, "ABC Test");
  strcpy(block.colours.name, "blue");
  for (int i = 0; i < 4; ++i) {   // within the channel range a reader keeps
    block.colours.body[i] = {10, 20, 30, 1};
    block.colours.wheels[i] = {10, 20, 30, 1};
  }
  block.setup.Flags = 3;
  block.setup.BrakeTorque = 1500.0f;   // 0x44BB8000
  block.setup.RearWing = 5;
  block.setup.Axle[0].PressureLeft = 200;
  return block;
}

// Copies n characters without a terminator. The vector is not resized, so at + n must lie within
// it; the helpers start from zeros, which end the string.
void Put(Bytes* b, size_t at, const char* text, size_t n) { memcpy(b->data() + at, text, n); }

// Layout of the 64 bytes: name at 0, plate at 24, the small fields from 32, helmetExists at 44 and
// the helmet's name at 48.
Bytes KnownInfoBytes() {
  Bytes b(64, 0);
  Put(&b, 0, "Ann", 3);
  Put(&b, 24, "ANN 7", 5);
  // In order: connection 2, kind 1, flags 0x020E with the low byte first, figure 26, player id 9,
  // grid position 3, a zero byte, then the four pit options at 40 to 43.
  const uint8_t fields[12] = {2, 1, 0x0E, 0x02, 26, 9, 3, 0, 50, 30, 70, 2};
  memcpy(b.data() + 32, fields, 12);
  b[44] = 1;
  Put(&b, 48, "RED", 3);
  return b;
}

Bytes KnownSetupBytes() {   // the 120-byte CarSetup
  Bytes b(120, 0);
  b[0] = 3;
  // 1500.0f is 0x44BB8000, stored low byte first.
  const uint8_t torque[4] = {0x00, 0x80, 0xBB, 0x44};
  memcpy(b.data() + 4, torque, 4);
  b[8] = 5;
  // The left pressure of axle 0 lies at byte 76 of the setup: 40 for the axle and 36 within it.
  b[40 + 36] = 200;
  return b;
}

Bytes KnownColourBytes() {   // the 48-byte CarColours
  Bytes b(48, 0);
  Put(&b, 0, "blue", 4);
  const uint8_t colour[4] = {10, 20, 30, 1};
  // Four body colours and then four wheel colours, 4 bytes each, fill bytes 16 to 47 after the
  // 16-byte name.
  for (int i = 0; i < 8; ++i) memcpy(b.data() + 16 + 4 * i, colour, 4);
  return b;
}

// In memory and in packet 5 the block runs: skin mark at 0, car name at 4, colours at 36, setup at
// 84, 204 bytes in all. The stored record uses another order, with the setup before the colours.
Bytes KnownBlockBytes() {
  Bytes b(204, 0);
  b[0] = 1;
  Put(&b, 4, "ABC Test", 8);
  Bytes colours = KnownColourBytes(), setup = KnownSetupBytes();
  memcpy(b.data() + 36, colours.data(), 48);
  memcpy(b.data() + 84, setup.data(), 120);
  return b;
}

class SlotTest : public RaceTest {};

// The limit of three counts per connection, not per session: connection 1 still gets its three
// after connection 0 is full. The ids are 1 to 3 and 11 to 13, and the refused ones 9 and 19, so
// no refusal can come from a repeated id.
TEST_F(SlotTest, AFourthDriverOfOneConnectionIsRefusedWithTheMessageOnlyForThisMachine) {
  MultiplayerActive = 1;
  ConnectionCount = 2;
  RaceSession session;
  for (int connection : {0, 1}) {
    for (int n = 0; n < 3; ++n)
      EXPECT_NE(session.AddSlot(Info("D", connection, PLAYER_LOCAL_AI, 10 * connection + n + 1)), nullptr);
    ResetMessageLines();
    EXPECT_EQ(session.AddSlot(Info("D", connection, PLAYER_LOCAL_AI, 10 * connection + 9)), nullptr);
    EXPECT_EQ(CountLines("Maximum 3 local players"), connection == OwnConnectionIndex ? 1 : 0) << connection;
  }
  EXPECT_EQ(session.slotCount, 6);
  EXPECT_EQ(session.slots[3].info.kind, PLAYER_REMOTE_AI);   // another machine's AI
  // Slots 0 to 2 belong to connection 0. The local index rests on the last of them, and connection
  // 1's later drivers did not move it.
  EXPECT_EQ(session.localSlot, 2);
}

TEST_F(SlotTest, RemovingSlotsMovesTheLocalIndexAndKeepsEachCarOnItsOwnSetup) {
  RaceSession session;
  for (int n = 0; n < 3; ++n) {
    // Two remote drivers come first and the local one last, at index 2, so that removing slot 0
    // has to shift it.
    session.AddSlot(Info("D", n == 2 ? 0 : 1, n == 2 ? PLAYER_LOCAL_HUMAN : PLAYER_REMOTE_HUMAN, n + 1));
    session.slots[n].car = new Car();
    // The values 10, 11 and 12 mark whose setup is whose; after slot 0 goes, slots 0 and 1 must
    // show 11 and 12.
    session.slots[n].setup.setup.RearWing = (uint8_t)(10 + n);
  }
  session.RelinkCars();
  ASSERT_EQ(session.localSlot, 2);

  EXPECT_EQ(session.RemoveSlot(0), 1);   // before the local slot: it moves down
  ASSERT_EQ(session.slotCount, 2);
  for (int n = 0; n < 2; ++n) {
    // A car points into its slot's setup and colours. When slots close up, these pointers have to
    // be aimed at the new places, or a car would drive on its neighbour's setup.
    EXPECT_EQ(session.slots[n].car->currentSetup, &session.slots[n].setup.setup);
    EXPECT_EQ(session.slots[n].car->currentColours, &session.slots[n].setup.colours);
    EXPECT_EQ(session.slots[n].car->currentSetup->RearWing, 11 + n);
  }
  EXPECT_EQ(session.RemoveSlot(5), 1);   // beyond the count: nothing
  EXPECT_EQ(session.slotCount, 2);

  // Both marks are set by hand, so the sum of 0 below shows that emptying the session cleared them
  // on every connection used here.
  GameConnections[0].lobbyReady = GameConnections[1].lobbyReady = 1;
  session.RemoveSlot(1);
  EXPECT_EQ(session.RemoveSlot(0), 0);   // the last slot
  EXPECT_EQ(session.slotCount, 0);
  EXPECT_EQ(GameConnections[0].lobbyReady + GameConnections[1].lobbyReady, 0);
}

TEST_F(SlotTest, FindersAndNameChecks) {
  ConnectionCount = 2;
  strcpy(GameConnections[1].name, "Bob");
  RaceSession session;
  // The colour code in "^1Ann" and the lower case of "bob" are deliberate: the lookups and name
  // checks below have to match in spite of them.
  session.AddSlot(Info("^1Ann", 0, PLAYER_LOCAL_HUMAN, 4));
  session.AddSlot(Info("bob", 1, PLAYER_REMOTE_HUMAN, 5));
  session.AddSlot(Info("Carl", 1, PLAYER_REMOTE_AI, 6));
  EXPECT_EQ(session.FindLocalHumanSlotIndex(), 0);
  EXPECT_TRUE(session.HasLocalHuman());
  EXPECT_TRUE(session.HasOwnSlot());
  EXPECT_EQ(session.SlotIndexByPlayerId(6), 2);
  EXPECT_EQ(session.FindSlotByPlayerId(7), nullptr);
  EXPECT_EQ(session.FindSlotByName("CARL"), &session.slots[2]);
  EXPECT_EQ(session.FindSlotByConnectionName(1), &session.slots[1]);
  // ConnectionCount is 2, so index 2 is the first one past the list; it and -1 must give null
  // rather than read a name.
  EXPECT_EQ(session.FindSlotByConnectionName(2), nullptr);
  EXPECT_EQ(session.FindSlotByConnectionName(-1), nullptr);
  EXPECT_TRUE(session.NameUsedElsewhere("ANN", 1));    // colour codes removed from both
  // The same name asked for by connection 0, which owns that slot, is not used elsewhere.
  EXPECT_FALSE(session.NameUsedElsewhere("Ann", 0));
  EXPECT_TRUE(session.NameInUse("carl", 1));           // the connection's own AI
  EXPECT_FALSE(session.NameInUse("Bob", 1));           // its player's own name
  session.FindLocalSlot();
  EXPECT_EQ(session.localSlot, 0);
  EXPECT_EQ(session.slotChangeTimer, 0);
}

// The player id decides what an info does: a known id updates its slot, an unknown one asks for a
// new slot and can be refused.
TEST_F(SlotTest, ApplyPlayerInfoUpdatesAddsAndRefuses) {
  ConnectionCount = 2;
  MultiplayerActive = 1;
  RaceSession session;
  // A new session already holds 4000 here; clearing it shows that the 4000 below comes from the
  // added slot.
  session.slotChangeTimer = 0;
  session.ApplyPlayerInfo(Info("Ann", 1, PLAYER_LOCAL_HUMAN, 4));
  ASSERT_EQ(session.slotCount, 1);
  EXPECT_EQ(session.slots[0].info.kind, PLAYER_REMOTE_HUMAN);
  EXPECT_EQ(session.slotChangeTimer, 4000);
  session.ApplyPlayerInfo(Info("Ann2", 1, PLAYER_LOCAL_HUMAN, 5));   // a second human of the connection
  session.ApplyPlayerInfo(Info("AI 1", 1, PLAYER_LOCAL_AI, 6));
  ResetMessageLines();
  session.ApplyPlayerInfo(Info("ai 1", 1, PLAYER_LOCAL_AI, 7));      // the same AI name
  // Ann and AI 1 remain. The second human was refused, and so was "ai 1", whose name differs only
  // in case.
  EXPECT_EQ(session.slotCount, 2);
  // Another machine's request: no word here; this machine's own: why.
  EXPECT_EQ(CountLines("Local drivers can't have the same name"), 0);
  OwnConnectionIndex = 1;
  session.ApplyPlayerInfo(Info("AI 1", 1, PLAYER_LOCAL_AI, 8));
  EXPECT_EQ(session.slotCount, 2);
  EXPECT_EQ(CountLines("Local drivers can't have the same name"), 1);
  // Connection 1 has to be another machine again, because the update below expects its AI to be
  // turned into PLAYER_REMOTE_AI.
  OwnConnectionIndex = 0;
  session.ApplyPlayerInfo(Info("Anna", 1, PLAYER_LOCAL_AI, 4));      // same id: an update
  EXPECT_EQ(session.slotCount, 2);
  EXPECT_STREQ(session.slots[0].info.name, "Anna");
  EXPECT_EQ(session.slots[0].info.kind, PLAYER_REMOTE_AI);

  // An info with a kind past 3 or a connection past the list changes nothing.
  RaceSession before = session;
  session.ApplyPlayerInfo(Info("X", 1, 4, 4));
  // Index 2 equals ConnectionCount, the first one out of range. Id 4 is in use and id 20 is not,
  // so both the update and the add are tried with it.
  session.ApplyPlayerInfo(Info("Y", 2, PLAYER_LOCAL_HUMAN, 4));
  session.ApplyPlayerInfo(Info("Z", 2, PLAYER_LOCAL_HUMAN, 20));
  // Comparing the whole session also catches a changed timer or local index, not just changed
  // slots.
  EXPECT_EQ(memcmp(&before, &session, sizeof session), 0);

  SlotLimit = 2;
  session.ApplyPlayerInfo(Info("Full", 0, PLAYER_LOCAL_HUMAN, 30));
  EXPECT_EQ(session.slotCount, 2);
}

TEST_F(SlotTest, RaceOrderTiesKeepTheEarlierCar) {
  World world;
  world.configs = new TrackConfig[1];
  world.configCount = 1;
  // The config number counts from 1, so 1 goes with configs[0], the entry filled here.
  world.config = 1;
  TrackPath& path = world.configs[0].path;
  path.nodeCount = 10;
  path.nodes = new PathNode[10];
  path.timingNodes[0] = 8;
  CurrentWorld = &world;
  RaceSession session;
  CurrentRaceSession = &session;
  Car cars[4];
  const int laps[4] = {1, 2, 2, 2};
  const int nodes[4] = {5, 9, 1, 9};   // progress from node 8: 7, 1, 3, 1
  for (int i = 0; i < 4; ++i) {
    session.AddSlot(Info("D", 0, PLAYER_LOCAL_AI, i + 1));
    session.slots[i].car = &cars[i];
    cars[i].lapsDone = (uint16_t)laps[i];
    cars[i].follower.node = nodes[i];
  }
  session.UpdateRaceOrder();
  ASSERT_EQ(session.orderCount, 4);
  // Laps count before progress, so car 0 is last in spite of its 7 nodes. Among the cars on 2
  // laps, car 2 leads with (1 - 8 + 10) % 10 = 3; cars 1 and 3 both have 1 and stay in slot order.
  EXPECT_EQ(Bytes(session.order, session.order + 4), (Bytes{2, 1, 3, 0}));
  session.raceLengthCode = 0;   // practice: no order
  session.UpdateRaceOrder();
  EXPECT_EQ(session.orderCount, 0);
  // The cars are declared after the session and so are destroyed before it; no slot may still
  // point at one by then.
  for (DriverSlot& slot : session.slots) slot.car = nullptr;
  CurrentWorld = nullptr;
}

// The grid and the run-up lie just before the finish line: after the green
// light a car still short of its first crossing is behind one that has
// crossed. A finished car keeps the place it finished in, whatever it drives
// after, ahead of the cars still racing on its lap count.
TEST_F(SlotTest, RaceOrderCountsTheRunUpAndKeepsFinishers) {
  World world;
  world.configs = new TrackConfig[1];
  world.configCount = 1;
  world.config = 1;
  world.timingLineCount = 2;
  TrackPath& path = world.configs[0].path;
  path.nodeCount = 100;
  path.nodes = new PathNode[100];
  // With the finish at node 10, node 14 is 4 past it, while node 8 is either 98 past it or 2
  // short. The next timing point tells which: with 3 the car is finishing a lap, with 2 it is
  // still on its run-up and ranks behind.
  path.timingNodes[0] = 10;
  path.timingNodes[1] = 40;
  path.timingNodes[2] = 70;
  CurrentWorld = &world;
  RaceSession session;
  CurrentRaceSession = &session;
  // One row of the table: the first count entries of cars take part, and order lists their slot
  // indices from first to last.
  struct Case {
    const char* what;
    int count;
    struct {
      int laps, node, next, finished, confirmed, resultTime;
    } cars[4];
    std::vector<uint8_t> order;
  };
  // In the last row car 0 has counted 5 laps but has 3 confirmed, so it ranks on 3 with its time
  // of 9500, behind car 1 with 9000. Car 2 is also on 3 laps, but it is still racing and follows
  // both.
  const Case cases[] = {
      {"a car on the grid is behind one that crossed the line",
       2, {{0, 14, 2, 0, 0, 0}, {0, 8, 2, 0, 0, 0}}, {0, 1}},
      {"the grid keeps its own order",
       3, {{0, 6, 2, 0, 0, 0}, {0, 9, 2, 0, 0, 0}, {0, 7, 2, 0, 0, 0}}, {1, 2, 0}},
      {"heading for the finish, the end of the lap is far along",
       2, {{0, 8, 3, 0, 0, 0}, {0, 20, 2, 0, 0, 0}}, {0, 1}},
      {"finishers by their finishing time, whatever they drove after",
       4, {{3, 60, 2, 1, 3, 9000}, {3, 12, 2, 1, 3, 9100}, {3, 11, 2, 1, 3, 8900}, {2, 80, 3, 0, 2, 0}},
       {2, 0, 1, 3}},
      {"a finisher whose copy counted laps after the finish keeps its finishing laps",
       3, {{5, 30, 2, 1, 3, 9500}, {3, 20, 2, 1, 3, 9000}, {3, 50, 2, 0, 3, 0}}, {1, 0, 2}},
  };
  Car cars[4];
  for (int i = 0; i < 4; ++i) {
    session.AddSlot(Info("D", 0, PLAYER_LOCAL_AI, i + 1));
    session.slots[i].car = &cars[i];
  }
  for (const Case& c : cases) {
    for (int i = 0; i < 4; ++i) {
      // A slot without a car is left out of the order, so the same four slots serve rows of two,
      // three and four cars.
      session.slots[i].car = i < c.count ? &cars[i] : nullptr;
      cars[i].lapsDone = (uint16_t)c.cars[i].laps;
      cars[i].follower.node = c.cars[i].node;
      cars[i].nextTimingPoint = c.cars[i].next;
      cars[i].finished = (uint8_t)c.cars[i].finished;
      cars[i].lapsConfirmed = (uint16_t)c.cars[i].confirmed;
      cars[i].resultTime = c.cars[i].resultTime;
    }
    session.UpdateRaceOrder();
    // The range ends at orderCount, so a missing or an extra car fails as well as a wrong order.
    EXPECT_EQ(Bytes(session.order, session.order + session.orderCount), Bytes(c.order)) << c.what;
  }
  for (DriverSlot& slot : session.slots) slot.car = nullptr;
  CurrentWorld = nullptr;
}

TEST_F(SlotTest, LapCountOfTheRaceLengthCode) {
  RaceSession session;
  // Up to 100 the code is the number of laps. The pinned values above that fit 100 + 10 * (code -
  // 100): 101 gives 110 and 190 gives 1000. Code 191, past the range, gives 1.
  const int cases[][2] = {{0, 0}, {1, 1}, {100, 100}, {101, 110}, {190, 1000}, {191, 1}};
  for (const auto& c : cases) {
    session.raceLengthCode = (uint8_t)c[0];
    EXPECT_EQ(session.LapCount(), c[1]) << c[0];
  }
}

TEST_F(SlotTest, TheConstructorsValues) {
  // Set before the session exists, because the constructor copies the skill level from Config.
  Config.skillLevel = 3;
  RaceSession session;
  EXPECT_EQ(session.stepClock, 0u);
  EXPECT_EQ(session.slotChangeTimer, 4000);
  EXPECT_EQ(session.raceLengthCode, 5);
  EXPECT_EQ(session.skillLevel, 3);
  EXPECT_EQ(session.windSetting, 1);
  EXPECT_EQ(session.qualifyMinutes, 0);
  EXPECT_EQ(session.slotCount, 0);
  session.slots[0].ResetRecordedControls();
  EXPECT_EQ(session.slots[0].recordedControls[0], 0x8000);
  EXPECT_EQ(session.slots[0].recordedControls[14], 255);
  EXPECT_EQ(session.slots[0].recordedControls[1], 0);
}

TEST_F(SlotTest, ASetupIndexBeyondTheCarsSetupsSelectsAndStoresSetupZero) {
  snprintf(SelectedCar, sizeof SelectedCar, "%s", CarNames[0]);
  Car reference;
  CarSetup scratch{};
  CarColours colours{};
  // Loaded only to learn how many setups and colour schemes the car has and what they hold.
  ASSERT_TRUE(LoadCar(&reference, CarNames[0], 0, -1, -1, &scratch, -1, &colours, 0, "", 1, "", 0));
  ASSERT_GT(reference.builtInSetupCount, 0);
  ASSERT_GT(reference.colourSchemeCount, 0);
  // Indices run from 0, so the count itself is the first index out of range.
  Config.setupIndex = reference.builtInSetupCount;
  Config.coloursIndex = reference.colourSchemeCount + 1;
  CarSetupBlock block;
  block.BuildOwn();
  EXPECT_EQ(Config.setupIndex, 0);
  EXPECT_EQ(memcmp(&block.setup, &reference.builtInSetups[0].Setup, sizeof block.setup), 0);
  // Unlike the setup index, the colour index wraps: (count + 1) % count is 1, or 0 for a car with
  // a single scheme.
  EXPECT_EQ(Config.coloursIndex, 1 % reference.colourSchemeCount);
  EXPECT_EQ(memcmp(&block.colours, &reference.colourSchemes[Config.coloursIndex], 48), 0);
  EXPECT_STREQ(block.carName, CarNames[0]);
  EXPECT_EQ(block.skinExists, 0);   // no skin file here
}

class WireTest : public RaceTest {};

TEST_F(WireTest, PlayerInfoSetupBlockAndPacketFourArePinned) {
  PlayerInfo info = KnownInfo();
  CarSetupBlock block = KnownBlock();
  EXPECT_EQ(Bytes((uint8_t*)&info, (uint8_t*)&info + 64), KnownInfoBytes());
  EXPECT_EQ(Bytes((uint8_t*)&block, (uint8_t*)&block + 204), KnownBlockBytes());
  uint8_t packet[PLAYER_INFO_PACKET_BYTES];
  // Packet 4 is a 4-byte head, with the type in byte 0, followed by the 64 info bytes
  // unenciphered: 68 bytes.
  BuildPlayerInfoPacket(info, packet);
  Bytes expected = {4, 0, 0, 0};
  Bytes body = KnownInfoBytes();
  expected.insert(expected.end(), body.begin(), body.end());
  EXPECT_EQ(Bytes(packet, packet + 68), expected);
}

TEST_F(WireTest, PacketFiveIsDecipheredByAReceiverWithTheSameInfo) {
  PlayerInfo info = KnownInfo();
  CarSetupBlock block = KnownBlock();
  uint32_t key[4];
  MakeSetupKey(info, 0x12345678u, key);
  // The four little-endian name words, each combined with proof, flags, id and figure.
  EXPECT_EQ(key[0], (0x006E6E41u ^ 0x12345678u));
  // Bytes 4 to 15 of the name "Ann" are 0, so the last three key words are the bare flags, player
  // id and figure.
  EXPECT_EQ(key[1], 0x020Eu);
  EXPECT_EQ(key[2], 9u);
  EXPECT_EQ(key[3], 26u);

  uint8_t packet[CAR_SETUP_PACKET_BYTES];
  BuildCarSetupPacket(info, block, 0x12345678u, packet);
  // The head holds the type, the player id, two zero bytes and the proof, low byte first.
  Bytes head = {5, 9, 0, 0, 0x78, 0x56, 0x34, 0x12};
  Bytes plain = KnownBlockBytes();
  // The first 84 bytes of the block, the skin mark, car name and colours, travel in the clear up
  // to byte 92. Only the 120 setup bytes from 92 to 211 are enciphered.
  head.insert(head.end(), plain.begin(), plain.begin() + 84);
  EXPECT_EQ(Bytes(packet, packet + 92), head);
  EXPECT_NE(Bytes(packet + 92, packet + 212), KnownSetupBytes());
  EXPECT_EQ(Crc32(packet, 212), 0x40ED3F6Bu);   // checked against a separate TEA

  DriverSlot receiver = {};
  receiver.info = info;
  // The receiver has just the player's info and the packet; the proof needed for the key travels
  // in bytes 4 to 7. Packet 4's info must therefore be in the slot before packet 5 is read.
  receiver.GetSetupBlock(packet);
  EXPECT_EQ(Bytes((uint8_t*)&receiver.setup, (uint8_t*)&receiver.setup + 204), KnownBlockBytes());

  DriverSlot stranger = {};   // another player's info builds another key
  stranger.info = info;
  stranger.info.playerId = 10;
  stranger.GetSetupBlock(packet);
  EXPECT_NE(memcmp(&stranger.setup.setup, &block.setup, sizeof block.setup), 0);

  // The start-info form: the same bytes from the slot.
  DriverSlot sender = {};
  sender.info = info;
  sender.setup = block;
  // The caller fills in the type and the proof. PutSetupBlock adds the rest, including player id 9
  // in byte 1, which is 0 here, since the whole record must equal the packet.
  uint8_t record[CAR_SETUP_PACKET_BYTES] = {5, 0, 0, 0, 0x78, 0x56, 0x34, 0x12};
  sender.PutSetupBlock(record);
  EXPECT_EQ(memcmp(record, packet, sizeof packet), 0);
}

TEST_F(WireTest, AReceivedCarNameOf32CharactersIsCutTo31) {
  PlayerInfo info = KnownInfo();
  CarSetupBlock block = KnownBlock();
  // All 32 bytes of the field are filled, which leaves no terminator; the reader has to put one in
  // the last byte.
  memset(block.carName, 'X', 32);
  uint8_t packet[CAR_SETUP_PACKET_BYTES];
  BuildCarSetupPacket(info, block, 0, packet);
  DriverSlot receiver = {};
  receiver.info = info;
  receiver.GetSetupBlock(packet);
  EXPECT_EQ(strlen(receiver.setup.carName), 31u);
}

TEST_F(WireTest, SlotRecordAndResultArePinnedAndTheRecordRoundTrips) {
  DriverSlot slot = {};
  slot.info = KnownInfo();
  slot.setup = KnownBlock();
  {
    DataFile file;
    ASSERT_TRUE(file.Create(nullptr, "slot.bin", "ZVRGSC", 0, 250));
    slot.WriteRecord(&file, 0, nullptr);
    ASSERT_TRUE(file.Close());
  }
  Bytes bytes = ReadWholeFile("slot.bin");
  // The file's own head takes 8 bytes, so the driver's record starts at byte 8.
  ASSERT_EQ(bytes.size(), 8u + DRIVER_RECORD_BYTES);
  Bytes record(bytes.begin() + 8, bytes.end());
  Bytes info = KnownInfoBytes();
  // The record is not a plain copy of the structs: 40 bytes of info, helmet name at 40, pit
  // options at 56, car name at 60, setup at 92, colours at 212. The helmetExists and skinExists
  // marks are left out.
  Bytes expected(260, 0);
  memcpy(expected.data(), info.data(), 40);   // name field to byte 39
  Put(&expected, 40, "RED", 3);
  const uint8_t pit[4] = {50, 30, 70, 2};
  memcpy(expected.data() + 56, pit, 4);
  Put(&expected, 60, "ABC Test", 8);
  Bytes setup = KnownSetupBytes(), colours = KnownColourBytes();
  memcpy(expected.data() + 92, setup.data(), 120);
  memcpy(expected.data() + 212, colours.data(), 48);
  EXPECT_EQ(record, expected);

  DriverSlot back = {};
  back.info.helmetExists = 7;   // not stored: kept as it was
  {
    DataFile file;
    int headerByte = 0, version = 0;
    ASSERT_TRUE(file.Open(nullptr, "slot.bin", "ZVRGSC", &headerByte, &version, 250));
    back.ReadRecord(&file, version, 0, nullptr);
    EXPECT_FALSE(file.overran);
  }
  EXPECT_EQ(back.info.helmetExists, 7);
  // The two marks the record does not hold are set by hand, so that the whole structs can be
  // compared.
  back.info.helmetExists = 1;
  back.setup.skinExists = 1;
  EXPECT_EQ(memcmp(&back.info, &slot.info, sizeof slot.info), 0);
  EXPECT_EQ(memcmp(&back.setup, &slot.setup, sizeof slot.setup), 0);

  // Enciphered, the setup bytes differ and come back under the same key.
  uint32_t key[4] = {1, 2, 3, 4};
  {
    DataFile file;
    ASSERT_TRUE(file.Create(nullptr, "slot2.bin", "ZVRGSC", 0, 250));
    slot.WriteRecord(&file, 1, key);
    ASSERT_TRUE(file.Close());
  }
  Bytes enciphered = ReadWholeFile("slot2.bin");
  // 8 bytes of file head and 92 bytes of record come before the setup, the part that is
  // enciphered.
  EXPECT_NE(Bytes(enciphered.begin() + 8 + 92, enciphered.begin() + 8 + 212), setup);
  {
    DataFile file;
    int headerByte = 0, version = 0;
    ASSERT_TRUE(file.Open(nullptr, "slot2.bin", "ZVRGSC", &headerByte, &version, 250));
    back.ReadRecord(&file, version, 1, key);
  }
  EXPECT_EQ(memcmp(&back.setup.setup, &slot.setup.setup, sizeof slot.setup.setup), 0);

  RaceResult result;
  slot.info.flags = 0x0100;
  result.Fill(&slot, 123456, 6543, RESULT_30S, 7, 2);
  Bytes r((uint8_t*)&result, (uint8_t*)&result + 52);
  Bytes want(52, 0);
  memcpy(want.data(), info.data(), 32);
  // "ABC Test" is no car type and the slot has no car: no car code.
  want[36] = 7;
  want[38] = 0x00;
  want[39] = 0x01;
  want[40] = 16;
  want[41] = 2;
  // 123456 is 0x0001E240 and 6543 is 0x198F, both stored low byte first.
  const uint8_t total[4] = {0x40, 0xE2, 0x01, 0x00}, best[4] = {0x8F, 0x19, 0, 0};
  memcpy(want.data() + 44, total, 4);
  memcpy(want.data() + 48, best, 4);
  EXPECT_EQ(r, want);
  // With the name of a known car type the code is taken from the same index in CarCodes.
  snprintf(slot.setup.carName, 32, "%s", CarNames[4]);
  result.Fill(&slot, 0, -1, 0, 0, 0);
  EXPECT_EQ(std::string(result.carCode), std::string(CarCodes[4]));
}

TEST_F(WireTest, MakeLocalAndMakeAiAndThePlate) {
  Config.controlType = 0;
  Config.steerKb = 1;
  Config.fuelStart = 40;
  PlayerProfile.driverFigure = 26;
  PlayerInfo info;
  info.MakeLocal();
  EXPECT_STREQ(info.name, "Driver");
  EXPECT_EQ(memcmp(info.plate, "DRV 1", 5), 0);
  EXPECT_EQ(info.kind, PLAYER_LOCAL_HUMAN);
  EXPECT_EQ(info.flags & 0x1C00, 0x0800);
  EXPECT_EQ(info.figure, 26);
  EXPECT_EQ(info.pitOptions[0], 40);
  EXPECT_STREQ(info.helmetName, "DEFAULT");
  EXPECT_EQ(info.helmetExists, 0);
  // A helmet of the player's own is announced with its picture's file time
  // (minutes), 0 while there is none.
  strcpy(PlayerProfile.helmetName, "Blue");
  info.MakeLocal();
  EXPECT_EQ(info.helmetExists, 0);
  std::filesystem::create_directories("data/skins");
  // The stream is a temporary, so the file is closed by the end of this statement, before
  // MakeLocal looks for it. Only its time matters, not that the contents are no real picture.
  std::ofstream("data/skins/HEL_Blue.jpg") << "picture";
  info.MakeLocal();
  EXPECT_NE(info.helmetExists, 0);
  EXPECT_EQ((uint32_t)info.helmetExists, GetFileMinutes("data\\skins\\HEL_Blue.jpg"));
  strcpy(PlayerProfile.helmetName, "DEFAULT");

  // The field is laid out like the start of a player info: 24 bytes of name, then the 8 of the
  // plate, which MakePlateFromName fills with the first 8 characters in capitals.
  char field[32] = {};
  strcpy(field, "Zed abcdefgh");
  MakePlateFromName(field);
  EXPECT_EQ(memcmp(field + 24, "ZED ABCD", 8), 0);
  strcpy(field, "x1");
  MakePlateFromName(field);
  // A shorter name must also clear what the longer plate left behind, so all 8 bytes are compared.
  EXPECT_EQ(memcmp(field + 24, "X1\0\0\0\0\0\0", 8), 0);
  info.MakeAi(field, 0);
  EXPECT_EQ(info.kind, PLAYER_LOCAL_AI);
  EXPECT_EQ(info.flags & 0x020E, 0x020E);
  EXPECT_STREQ(info.name, "x1");
}

TEST_F(WireTest, AGuestSendsItsCarWithTheCarDataProof) {
  MultiplayerActive = 1;
  OwnConnectionIndex = 1;
  ConnectionCount = 2;
  DriverSlot slot = {};
  slot.info.MakeLocal();
  slot.info.playerId = 12;
  SelectedCar[0] = 0;
  EXPECT_EQ(slot.SendCarAndSetup(0), -1);   // no car type selected: nothing sent
  EXPECT_EQ(slot.carAndSetupSent, 0);

  snprintf(SelectedCar, sizeof SelectedCar, "%s", CarNames[1]);
  CurrentProofValue = 0xABCD1234u;
  uint32_t words[4];
  DataCheckWords(words);
  EXPECT_EQ(words[1], CarDataProof(1, 0xABCD1234u));
  EXPECT_NE(words[1], CarDataProof(1, 0));
  EXPECT_EQ(words[3], 0u);
  EXPECT_EQ(CarDataProof(5, 0xABCD1234u), 0u);   // later car types are not checked

  EXPECT_EQ(slot.SendCarAndSetup(0), 0);
  EXPECT_EQ(slot.carAndSetupSent, 1);
  // The slot takes the car when packet 5 runs, as every other machine's does.
  EXPECT_EQ(slot.setup.carName[0], 0);
  // BuildOwn reads the same selected car and Config as the send did, so this rebuilds the block
  // that went out; words[1] is the proof it must carry.
  CarSetupBlock sent;
  sent.BuildOwn();
  EXPECT_STREQ(sent.carName, CarNames[1]);
  uint8_t expected[CAR_SETUP_PACKET_BYTES];
  BuildCarSetupPacket(slot.info, sent, words[1], expected);
  const uint8_t* ring = GameConnections[1].ring;   // this machine's own frames
  bool found = false;
  // The place of the frame in the ring is not fixed here, so each offset at which a whole packet
  // still fits is tried.
  for (int at = 0; at + CAR_SETUP_PACKET_BYTES <= RING_BUFFER_BYTES && !found; ++at)
    found = memcmp(ring + at, expected, sizeof expected) == 0;
  EXPECT_TRUE(found);

  // The host checks the same proof.
  DriverSlot host = {};
  host.info = slot.info;
  host.GetSetupBlock(expected);
  EXPECT_EQ(memcmp(&host.setup, &sent, sizeof sent), 0);
  // The proof value is global and would otherwise carry over into later tests.
  CurrentProofValue = 0;
}

TEST_F(WireTest, AnAiTakesItsOwnSchemeAndThePlayersChoicesStay) {
  snprintf(SelectedCar, sizeof SelectedCar, "%s", CarNames[0]);
  ResetAiNames();
  Config.setupIndex = -1;
  snprintf(Config.setupName, sizeof Config.setupName, "mine");
  Config.coloursIndex = 0;
  // With both switches at 0 the AI takes built-in setup 0 and a scheme chosen by its own number, 2
  // modulo the scheme count, not the player's choices.
  Config.aiUsePlySetup = 0;
  Config.aiUsePlyColours = 0;
  CarSetupBlock block;
  block.BuildForAi(2);
  EXPECT_EQ(Config.setupIndex, -1);
  EXPECT_STREQ(Config.setupName, "mine");
  EXPECT_EQ(Config.coloursIndex, 0);
  Car reference;
  CarSetup scratch{};
  CarColours colours{};
  ASSERT_TRUE(LoadCar(&reference, CarNames[0], 0, -1, -1, &scratch, -1, &colours, 0, "", 1, "", 0));
  EXPECT_EQ(memcmp(&block.setup, &reference.builtInSetups[0].Setup, sizeof block.setup), 0);
  EXPECT_EQ(memcmp(&block.colours, &reference.colourSchemes[2 % reference.colourSchemeCount], 48), 0);
}

TEST_F(WireTest, CheckValues) {
  DriverSlot a = {}, b = {};
  a.info = b.info = KnownInfo();
  a.setup = b.setup = KnownBlock();
  uint32_t fa[3] = {0, 0, 0}, fb[3] = {0, 0, 0};
  a.FoldCheck(&fa[0], &fa[1], &fa[2]);
  b.info.helmetExists = 0;   // not folded
  b.FoldCheck(&fb[0], &fb[1], &fb[2]);
  EXPECT_EQ(memcmp(fa, fb, sizeof fa), 0);
  // Only the third value may change: the setup is folded into that one alone, which narrows a
  // mismatch down to the setup.
  b.setup.setup.RearWing = 6;
  uint32_t fc[3] = {0, 0, 0};
  b.FoldCheck(&fc[0], &fc[1], &fc[2]);
  EXPECT_EQ(fc[0], fa[0]);
  EXPECT_EQ(fc[1], fa[1]);
  EXPECT_NE(fc[2], fa[2]);

  RaceSession session;
  Car cars[2];
  for (int i = 0; i < 2; ++i) {
    session.AddSlot(Info("D", 0, PLAYER_LOCAL_AI, i + 1));
    session.slots[i].car = &cars[i];
    cars[i].position = {65536 * (i + 1), 7, -3};
  }
  session.stepClock = 1234;
  uint32_t value = session.ReplayCheckValue();
  // The expected value is a CRC started with the step clock and carried on through each car's
  // position in slot order, so a different order of cars gives a different value.
  uint32_t crc = 1234;
  for (int i = 0; i < 2; ++i) {
    // The 12 bytes are x, y and z, low byte first: 65536 * (i + 1) has i + 1 in its third byte,
    // and -3 is 0xFFFFFFFD.
    const uint8_t bytes[12] = {0, 0, (uint8_t)(i + 1), 0, 7, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF};
    crc = CrcAddBytes(crc, bytes, 12);
  }
  EXPECT_EQ(value, crc);
  for (DriverSlot& slot : session.slots) slot.car = nullptr;
}

}  // namespace
